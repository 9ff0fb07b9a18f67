/*
 * Turns chosen paths into typed loader files by asking three file-group guessers, and reports the
 * first path that is missing, unreadable or not recognised. It also adds a default annotation file
 * to a load context and parses the ids of a downloaded data set. The guesser list and the decimal
 * parser stay in an unnamed namespace, so only the functions declared in the header are visible
 * outside.
 */
#include "mainwindow/PrepareLoaderFiles.h"

#include <QFile>

#include <charconv>
#include <exception>
#include <memory>
#include <ostream>
#include <string>

#include "loading/MbStudyRequest.h"
#include "model/utils.h"

namespace {

// Pairs a guesser with the name written to the log, so each trace line shows which guesser gave
// which result.
struct NamedGuesser {
  const char* name;
  std::unique_ptr<ILoaderGuessFileGroup> guesser;
};

// In the order in which they are asked; on equal counts the earlier one wins.
std::vector<NamedGuesser> makeGuessers() {
  std::vector<NamedGuesser> g;
  g.push_back({"LoaderGuessFileGroupEobs", std::make_unique<LoaderGuessFileGroupEobs>()});
  g.push_back({"LoaderGuessFileGroupVectronic", std::make_unique<LoaderGuessFileGroupVectronic>()});
  g.push_back({"LoaderGuessFileGroupMisc", std::make_unique<LoaderGuessFileGroupMisc>()});
  return g;
}

// Accepts only a whole base-10 integer that fits in qint64: "42" and "-7" pass, while "", "+5", "
// 42", "4x" and overflowing text fail, because from_chars takes no plus sign or spaces and reports
// overflow as an error.
std::optional<qint64> parseDecimal(const QString& text) {
  // Works on the UTF-8 bytes; any non-ASCII character stops from_chars early, so the ptr != end
  // test rejects it.
  const QByteArray bytes = text.toUtf8();
  qint64 value = 0;
  const char* begin = bytes.constData();
  const char* end = begin + bytes.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value, 10);
  if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
  return value;
}

}  // namespace

// NotRecognized breaks out to the return after the switch, so every path returns a headline; an
// out-of-range kind also gets the not-recognised text.
QString PrepareLoaderFilesProblem::headline() const {
  switch (kind) {
    case Kind::Missing: return QStringLiteral("File does not exist.");
    case Kind::Unreadable: return QStringLiteral("File cannot be read.");
    case Kind::NotRecognized: break;
  }
  return QStringLiteral("File format not recognized.");
}

QString PrepareLoaderFilesProblem::message() const {
  // The headline and the details are separated by a blank line; Missing and NotRecognized problems
  // made in this file carry an empty reason.
  return headline() + QStringLiteral("\n\n") +
         QString::fromStdString(failureDetails(path.toStdString(), reason.toStdString()));
}

std::optional<PrepareLoaderFilesProblem> prepareLoaderFiles(const QList<QString>& paths,
                                                            std::vector<LoaderFile>& out, std::ostream& log) {
  using Kind = PrepareLoaderFilesProblem::Kind;
  log << "===== PrepareLoaderFiles =====" << std::endl;
  // Every path is checked before any guesser runs, so a bad second path stops the load before the
  // first path is guessed; each probe closes when it leaves scope.
  for (const QString& path : paths) {
    if (!QFile::exists(path)) return PrepareLoaderFilesProblem{Kind::Missing, path, QString()};
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) return PrepareLoaderFilesProblem{Kind::Unreadable, path, probe.errorString()};
  }

  std::vector<NamedGuesser> guessers = makeGuessers();

  if (paths.size() == 1) {
    const std::string path = paths.front().toStdString();
    std::vector<LoaderFile> best;
    for (size_t i = 0; i < guessers.size(); ++i) {
      std::vector<LoaderFile> candidates;
      try {
        candidates = guessers[i].guesser->findFilesInGroup(path);
      } catch (const std::exception& e) {
        // The file went away after the check above.
        log << "guesser[" << i << "] (" << guessers[i].name << "): " << e.what() << std::endl;
        // Any exception is reported as Missing, whatever its cause; the guessers after it are not
        // asked, and the best list found so far is dropped.
        return PrepareLoaderFilesProblem{Kind::Missing, paths.front(), QString()};
      }
      log << "guesser[" << i << "] (" << guessers[i].name << "): " << candidates.size() << " candidates"
          << std::endl;
      // Strictly greater: with counts 2, 2, 3 the third guesser wins, and with 3, 3, 1 the first
      // one keeps the lead.
      if (candidates.size() > best.size()) best = std::move(candidates);
    }
    if (best.empty()) {
      log << "Warning: can not guess file type of file " << path << std::endl;
      return PrepareLoaderFilesProblem{Kind::NotRecognized, paths.front(), QString()};
    }
    // Appends rather than assigns, so any files already in out stay in front.
    out.insert(out.end(), best.begin(), best.end());
    return std::nullopt;
  }

  std::vector<LoaderFile> typed;
  for (const QString& qpath : paths) {
    const std::string path = qpath.toStdString();
    LoaderFileType type = LoaderFileType::NoType;
    for (const NamedGuesser& g : guessers) {
      type = g.guesser->recognizeFile(path);
      // Stops at the first guesser that names a type, so later guessers are not asked about this
      // file.
      if (type != LoaderFileType::NoType) break;
    }
    if (type == LoaderFileType::NoType) {
      log << "Warning: can not guess file type of file " << path << std::endl;
      return PrepareLoaderFilesProblem{Kind::NotRecognized, qpath, QString()};
    }
    typed.push_back(LoaderFile{type, path});
  }
  // Appended only after every path has a type, so a failure partway through leaves out untouched.
  out.insert(out.end(), typed.begin(), typed.end());
  return std::nullopt;
}

void applyPotentialAnnotationFile(LoadProjectContext& context) {
  // With no existing files there is no folder to put the default file in, so nothing is added.
  if (context.existingFiles.empty()) return;
  for (const LoaderFile& f : context.existingFiles)
    if (f.type == LoaderFileType::Annotations) return;
  // The folder comes from the first existing file only, and nothing here checks whether the file
  // already exists on disk.
  context.potentialFiles.push_back(
      LoaderFile{LoaderFileType::Annotations, U_GetPathFromFilePath(context.existingFiles.front().path) + "/annotation2.csv"});
}

std::optional<DownloadUpdateIds> parseDownloadUpdateIds(const QString& typeText, const QString& idText,
                                                        const QString& studyIdText, QString* error) {
  DownloadUpdateIds ids;
  // error may be null; the caller then gets only the empty result.
  auto fail = [error](const QString& what, const QString& text) -> std::optional<DownloadUpdateIds> {
    if (error) *error = QStringLiteral("The %1 '%2' of the downloaded data is not a number.").arg(what, text);
    return std::nullopt;
  };
  qint64* target = nullptr;
  QString what;
  // The type text is compared exactly, case included; for any other text, such as "Tag", every
  // per-type id stays -1 and idText is skipped, so only the study id has to parse.
  if (typeText == QLatin1String("tag")) {
    target = &ids.tagId;
    what = QStringLiteral("tag id");
  } else if (typeText == QLatin1String("deployment")) {
    target = &ids.deploymentId;
    what = QStringLiteral("deployment id");
  } else if (typeText == QLatin1String("individual")) {
    target = &ids.individualId;
    what = QStringLiteral("individual id");
  }
  if (target) {
    const std::optional<qint64> id = parseDecimal(idText);
    // The per-type id is parsed before the study id, so when both are bad the message names the
    // per-type id.
    if (!id) return fail(what, idText);
    *target = *id;
  }
  const std::optional<qint64> study = parseDecimal(studyIdText);
  if (!study) return fail(QStringLiteral("study id"), studyIdText);
  ids.studyId = *study;
  return ids;
}
