#pragma once
// Shared pieces of the bookmark tests: a log collector and a strict CSV reader.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <string>
#include <vector>

namespace bmtest {

// Collects the log lines with their kinds while it lives.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
      lines().push_back({type, msg});
    });
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  QStringList texts(QtMsgType kind) const {
    QStringList out;
    for (const auto& [type, text] : lines())
      if (type == kind) out << text;
    return out;
  }
  QStringList warnings() const { return texts(QtWarningMsg); }

 private:
  static std::vector<std::pair<QtMsgType, QString>>& lines() {
    static std::vector<std::pair<QtMsgType, QString>> l;
    return l;
  }
  QtMessageHandler previous_;
};

// Strict RFC 4180 reading: fields separated by ",", records by "\n"; a quoted field holds
// anything, with "" for a quote. Nothing when the text breaks the rules (a stray quote, an
// unterminated field, text after a closing quote).
inline std::optional<std::vector<std::vector<std::string>>> readCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= n) return std::nullopt;
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      if (i < n && text[i] != ',' && text[i] != '\n') return std::nullopt;
    } else {
      while (i < n && text[i] != ',' && text[i] != '\n') {
        if (text[i] == '"') return std::nullopt;
        field += text[i++];
      }
    }
    record.push_back(field);
    field.clear();
    if (i < n && text[i] == ',') {
      ++i;
      if (i == n) record.push_back(std::string());
      continue;
    }
    ++i;  // the record's line end (or the end of the text)
    records.push_back(record);
    record.clear();
  }
  return records;
}

}  // namespace bmtest
