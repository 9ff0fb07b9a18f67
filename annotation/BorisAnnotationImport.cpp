#include "annotation/BorisAnnotationImport.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <iostream>
#include <map>
#include <memory>

#include "annotation/BorisExportReader.h"
#include "model/Timestamp.h"

int64_t BorisAnnotationImport::secondsToMillis(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t whole = 0;
  int fracDigits = 0;
  int64_t frac = 0;
  bool digits = false, dot = false, plain = true;
  for (; i < text.size() && plain; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (!dot) {
        if (whole > (INT64_MAX / 1000 - 9) / 10) plain = false;
        else whole = whole * 10 + (c - '0');
      } else if (fracDigits < 3) {
        frac = frac * 10 + (c - '0');
        ++fracDigits;
      }
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      plain = false;
    }
  }
  if (plain && digits) {
    while (fracDigits < 3) {
      frac *= 10;
      ++fracDigits;
    }
    const int64_t ms = whole * 1000 + frac;
    return negative ? -ms : ms;
  }
  // Exponents and the like: the nearest double, truncated.
  bool ok = false;
  const double v = QLocale::c().toDouble(QString::fromStdString(text), &ok);
  if (!ok || !std::isfinite(v) || std::fabs(v) > 9.0e12) return 0;
  return static_cast<int64_t>(v * 1000.0);
}

namespace {

struct ImportState {
  std::vector<BurstAnnotation> annotations;
  std::map<std::string, int64_t> open;  // item key -> start time
};

void traceInterval(const std::string& key, int64_t start, int64_t end) {
  std::cerr << "annotation '" << key << "': " << Timestamp::printMillisToTimestampUTCQt(start) << " to "
            << Timestamp::printMillisToTimestampUTCQt(end) << std::endl;
}

void handleRow(AbstractBorisReader& reader, int64_t baseTime, ImportState& state) {
  const std::string modifier = reader.getField("Modifier #1");
  std::string category = reader.getField("Behavior");
  if (!modifier.empty() && modifier != AbstractBorisReader::NA) category += "[" + modifier + "]";
  std::string group = reader.getField("Behavioral category");
  // Layouts without the column (the short one) have no group either.
  if (group.empty() || group == AbstractBorisReader::NA) group = "default";
  const std::string layer = reader.getField("Subject") + "_" + group;
  const std::string key = layer + "_" + category;

  int64_t t = baseTime;
  if (reader.hasField("Observation date"))
    t = Timestamp::parseTimestampToMillisUTCStd(reader.getField("Observation date"));
  int64_t s = t, e = t;
  if (reader.hasField("Time")) {
    t += BorisAnnotationImport::secondsToMillis(reader.getField("Time"));
  } else if (reader.hasField("Start (s)") && reader.hasField("Stop (s)")) {
    s += BorisAnnotationImport::secondsToMillis(reader.getField("Start (s)"));
    e += BorisAnnotationImport::secondsToMillis(reader.getField("Stop (s)"));
    // Without a "Time" column an event happens at its start, not at the observation's.
    t = s;
  }

  std::string type = reader.getField("Behavior type");
  if (type == AbstractBorisReader::NA) type = reader.getField("Status");

  auto it = state.open.find(key);
  const auto add = [&](int64_t start, int64_t end) {
    state.annotations.emplace_back(layer, category, start, end, BurstAnnotation::GRANULARITY_TIMESTAMP);
  };
  if (it != state.open.end()) {
    if (type == "STOP") {
      add(it->second, t);
      traceInterval(key, it->second, t);
      state.open.erase(it);
    } else if (type == "START") {
      std::cerr << "ignoring " << type << " event on open item: " << key << std::endl;
    } else {
      std::cerr << "unhandled event: " << reader.getField("Behavior type") << std::endl;
    }
    return;
  }
  if (type == "START") {
    state.open.emplace(key, t);
  } else if (type == "STOP") {
    std::cerr << "ignoring " << type << " event on closed item: " << key << std::endl;
  } else if (type == "POINT") {
    add(t, t + 500);
  } else if (type == "STATE") {
    add(s, e);
    traceInterval(key, s, e);
  } else {
    std::cerr << "unhandled event: " << reader.getField("Behavior type") << std::endl;
  }
}

}  // namespace

BorisAnnotationImport BorisAnnotationImport::read(const std::string& path) {
  std::cerr << "BorisAnnotationImport::read: " << path << std::endl;
  BorisAnnotationImport result;
  std::string p = path;
  const BorisFormat format = BorisFormat::detect(p);
  std::unique_ptr<AbstractBorisReader> reader(AbstractBorisReader::createReader(p, format));
  if (!reader) return result;
  result.recognised = true;
  reader->detectHeader();

  int64_t baseTime = 0;
  if (format.version == BorisFormat::BORIS7) {
    const std::string date = static_cast<BorisV7Reader&>(*reader).getObservationDate();
    std::cerr << "global obs date: " << date << std::endl;
    baseTime = Timestamp::parseTimestampToMillisUTCStd(date);
  }
  ImportState state;
  while (reader->readNextLine()) handleRow(*reader, baseTime, state);
  std::cerr << "total annotations: " << state.annotations.size() << std::endl;
  if (!state.open.empty()) std::cerr << "items never stopped: " << state.open.size() << std::endl;
  result.annotations = std::move(state.annotations);
  return result;
}
