/*
 * Shared helpers: merging millisecond ranges, splitting paths, copying a file so a failed copy
 * never replaces the destination, a fast great-circle distance, loading resources, splitting
 * fields with and without double quotes, cached fixed fonts, a stopwatch and the named colours.
 * Copies go through QSaveFile and SaveFile, so the destination changes only when the whole file
 * has been written. The string copies are built from their view forms, so both share one rule for
 * empty and trailing fields. Fonts are made on their first call and reused from then on.
 */
#include "model/utils.h"

#include "model/log.h"
#include "model/SaveFile.h"
#include "model/Timestamp.h"

#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <iostream>

// ---------------------------------------------------------------------------
// time_range

void time_range::mergeInPlace(std::vector<time_range>& ranges) {
  // Each pass merges at most one pair and then starts over, because the new union at the front can
  // now overlap ranges already checked; [0,5],[10,20],[4,11] becomes [0,11],[10,20] and then
  // [0,20]. The loop ends after a full pass finds no overlap.
  for (;;) {
    bool merged = false;
    for (size_t i = 0; i < ranges.size() && !merged; ++i) {
      for (size_t j = i + 1; j < ranges.size(); ++j) {
        const time_range& a = ranges[i];
        const time_range& b = ranges[j];
        if (b.max >= a.min && a.max >= b.min) {
          // The union is built before the erases, because they invalidate the references a and b.
          const time_range u{std::min(a.min, b.min), std::max(a.max, b.max)};
          // j is erased before i because j > i, so the first erase does not shift position i.
          ranges.erase(ranges.begin() + j);
          ranges.erase(ranges.begin() + i);
          ranges.insert(ranges.begin(), u);
          merged = true;
          break;
        }
      }
    }
    if (!merged) return;
  }
}

std::ostream& operator<<(std::ostream& os, const time_range& r) {
  // Each end is printed twice: as UTC time text and as raw milliseconds.
  if (r.isEmpty()) return os << "[time_range, empty]";
  return os << "[time_range, min=" << Timestamp::printMillisToTimestampUTCQt(r.min) << " (" << r.min
            << "), max=" << Timestamp::printMillisToTimestampUTCQt(r.max) << " (" << r.max << ")]";
}

// ---------------------------------------------------------------------------
// Paths and files

std::string U_GetFileNameFromFilePath(const std::string& path) {
  // A path ending in a slash gives an empty name.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return path.substr(slash + 1);
}

std::string U_GetPathFromFilePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return path.substr(0, slash);
}

bool U_CopyFile(const std::string& source, const std::string& destination, QString* error) {
  QFile in(QFile::decodeName(source.c_str()));
  QSaveFile out(QFile::decodeName(destination.c_str()));
  // Logs the failing file and its reason, fills *error when one is given, and returns false, so
  // every failure path can return its result directly.
  const auto fail = [&](const QString& file, const QString& reason) {
    qWarning().noquote() << "Copy of" << in.fileName() << "to" << out.fileName() << "failed:" << file << reason;
    if (error) *error = file + ": " + reason;
    return false;
  };
  if (!in.open(QIODevice::ReadOnly)) return fail(in.fileName(), in.errorString());
  // Written beside the destination and renamed over it at the end, so a failed copy
  // never leaves a truncated destination behind.
  if (!out.open(QIODevice::WriteOnly)) return fail(out.fileName(), out.errorString());
  QString reason;
  char buffer[64 * 1024];
  for (;;) {
    const qint64 n = in.read(buffer, sizeof buffer);
    if (n < 0) {
      // Cancelling and then committing discards the temporary file and leaves the destination
      // untouched.
      out.cancelWriting();
      out.commit();
      return fail(in.fileName(), in.errorString());
    }
    // A read of zero bytes marks the end of the source.
    if (n == 0) break;
    // On a write or commit failure the QSaveFile is destroyed without a commit, which discards its
    // temporary file.
    if (!SaveFile::writeAll(out, buffer, n, &reason)) return fail(out.fileName(), reason);
  }
  if (!SaveFile::commit(out, &reason)) return fail(out.fileName(), reason);
  return true;
}

bool U_MoveFile(const std::string& source, const std::string& destination) {
  return std::rename(source.c_str(), destination.c_str()) == 0;
}

// ---------------------------------------------------------------------------

double U_LonLatCalculateDistanceKmFast(double lon1, double lat1, double lon2, double lat2) {
  constexpr double pi = 3.14159265358979323846;
  const double r = pi / 180.0;
  // h is the haversine term, since (1 - cos x) / 2 equals sin²(x/2) for both differences. From
  // (0°, 0°) to (90°, 0°), h is 0.5, asin(√0.5) is π/4, and the result is about 10007 km.
  const double h = 0.5 - std::cos((lat2 - lat1) * r) / 2 +
                   std::cos(lat1 * r) * std::cos(lat2 * r) * (1 - std::cos((lon2 - lon1) * r)) / 2;
  return 12742.0 * std::asin(std::sqrt(h));
}

std::string U_LoadQResourceAsStdString(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) die("can not load resource");
  const QByteArray bytes = file.readAll();
  // Everything after the first NUL byte is cut off, so a resource that ends with a terminator
  // loads without it.
  const int nul = bytes.indexOf('\0');
  const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
  return QString::fromUtf8(text).toStdString();
}

void U_SplitStringViews(std::string_view text, char separator, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t pos = 0;
  // The loop stops once pos reaches the end, so a trailing separator adds no field and an empty
  // text gives none; ",a" yields "" at pos 0 and then "a".
  while (pos < text.size()) {
    const size_t at = text.find(separator, pos);
    if (at == std::string_view::npos) {
      fields.push_back(text.substr(pos));
      break;
    }
    fields.push_back(text.substr(pos, at - pos));
    pos = at + 1;
  }
}

std::vector<std::string> U_SplitString(const std::string& text, char separator) {
  std::vector<std::string_view> views;
  U_SplitStringViews(text, separator, views);
  return std::vector<std::string>(views.begin(), views.end());
}

std::string_view U_StringTrimView(std::string_view text, std::string_view chars) {
  // Looking for the last kept character first handles an empty text and one made only of trimmed
  // characters; after that a first kept character always exists, so the substr bounds are valid.
  const size_t last = text.find_last_not_of(chars);
  if (last == std::string_view::npos) return {};
  const size_t first = text.find_first_not_of(chars);
  return text.substr(first, last - first + 1);
}

std::string U_StringTrim(const std::string& text, const std::string& chars) {
  return std::string(U_StringTrimView(text, chars));
}

std::vector<std::string> U_SplitString_JoinDoubleQuotes(const std::string& line, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < line.size()) {
    const size_t sep = line.find(separator, start);
    if (sep == std::string::npos) {
      pieces.push_back(line.substr(start));
      break;
    }
    pieces.push_back(line.substr(start, sep - start));
    start = sep + 1;
  }

  std::vector<std::string> result;
  std::vector<std::string> parts;
  bool open = false;
  for (const std::string& piece : pieces) {
    const bool startsQuote = !piece.empty() && piece.front() == '"';
    const bool endsQuote = !piece.empty() && piece.back() == '"';
    // A piece with quotes at both ends is a whole field; with fewer than three characters it has
    // no inner text and gives an empty field.
    if (startsQuote && endsQuote) {
      result.push_back(piece.size() < 3 ? std::string() : piece.substr(1, piece.size() - 2));
    } else if (startsQuote) {
      parts.push_back(piece.substr(1));
      open = true;
    } else if (endsQuote) {
      parts.push_back(piece.substr(0, piece.size() - 1));
      std::string joined;
      for (size_t k = 0; k < parts.size(); ++k) {
        if (k) joined += separator;
        joined += parts[k];
      }
      result.push_back(joined);
      parts.clear();
      open = false;
    } else if (open) {
      parts.push_back(piece);
    } else {
      result.push_back(piece);
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Fonts

QFont* Fonts::monospaceSystem_ = nullptr;
QFont* Fonts::monospace_ = nullptr;

const QFont& Fonts::monospaceSystem() {
  // monospace() builds on this font, so either function may be called first.
  if (!monospaceSystem_) monospaceSystem_ = new QFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return *monospaceSystem_;
}

const QFont& Fonts::monospace() {
  if (!monospace_) monospace_ = new QFont(monospaceSystem().family(), 8);
  return *monospace_;
}

// ---------------------------------------------------------------------------
// LogTimer

LogTimer::LogTimer() : start_(nowSeconds()) {}

double LogTimer::nowSeconds() {
  // steady_clock cannot jump with the wall clock; only differences between these values are
  // meaningful.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void LogTimer::reset() { start_ = nowSeconds(); }

double LogTimer::sec_since_reset() const { return nowSeconds() - start_; }

void LogTimer::log_and_reset(const std::string& label) {
  std::cerr << label << " took " << sec_since_reset() << " seconds" << std::endl;
  reset();
}

// ---------------------------------------------------------------------------
// Colors

namespace Colors {
// These are namespace-scope objects built during static initialisation, so static initialisers in
// other files must not read them.
const QColor red("#ff0000");
const QColor green("#00ff00");
const QColor blue("#0000ff");
const QColor dark_red("#800000");
const QColor dark_green("#008000");
const QColor dark_blue("#000080");
const QColor light_red("#ff8080");
const QColor light_green("#80ff80");
const QColor light_blue("#8080ff");
const QColor dark_gray(63, 63, 63);
const QColor gray(127, 127, 127);
const QColor light_gray(192, 192, 192);
const QColor black(0, 0, 0);
const QColor white(255, 255, 255);
const QColor brown(128, 64, 0);
const QColor lightbrown(192, 128, 64);
const QColor orange("#ff8000");
const QColor light_orange("#ffe0c0");
const QColor colorCursor(64, 100, 100);
const QColor colorBookmark("#00FF2F");
}  // namespace Colors
