#pragma once
// Archive trees written by the tests: import folders with their records and decoded files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tagimport/EobsArchive.h"

namespace eobstest {

// A valid SHA-256 text made of one repeated hexadecimal digit.
inline QString sha(char c) { return QString(64, QLatin1Char(c)); }

inline void writeText(const QString& path, const std::string& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

inline std::string readText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

inline ExtractedFile file(const QString& name, const QString& type, const QString& tag, int lines, char shaDigit,
                          int64_t start = 1, int64_t end = 2) {
  ExtractedFile f;
  f.fileName = name;
  f.fileSha256 = sha(shaDigit);
  f.fileSize = 10;
  f.tagId = tag;
  f.type = type;
  f.lineCount = lines;
  f.startTimestamp = start;
  f.endTimestamp = end;
  return f;
}

inline LoggerBinFile record(char shaDigit, std::initializer_list<ExtractedFile> files, int64_t timestamp = 0) {
  LoggerBinFile r;
  r.loggerBinSha256 = sha(shaDigit);
  r.loggerBinSize = 1234;
  r.loggerBinTimestamp = timestamp;
  r.decoder = QStringLiteral("decoder");
  for (const ExtractedFile& f : files) r.extractedFiles.append(f);
  return r;
}

// Writes the import folder of the record below base: the record, a logger.bin and each
// decoded file of `outputs` (name to content) in "output".
inline void writeImport(const QString& base, const LoggerBinFile& r,
                        const std::map<QString, std::string>& outputs = {}) {
  const QString dir = base + QLatin1Char('/') + r.loggerBinSha256;
  writeText(dir + QStringLiteral("/logger-bin.json"), r.toJsonText().toStdString());
  writeText(dir + QStringLiteral("/logger.bin"), "bin " + r.loggerBinSha256.toStdString());
  QDir().mkpath(dir + QStringLiteral("/output"));
  for (const auto& [name, content] : outputs) writeText(dir + QStringLiteral("/output/") + name, content);
}

}  // namespace eobstest
