#pragma once
// The e-obs archive: one folder per imported logger file, named by the SHA-256 of its bytes,
// holding a copy of the logger file, the decoder's output and the record "logger-bin.json".
// Merged per-tag files lie below "materialized". EobsArchive is the in-memory view of one such
// tree as it was when the object was built, plus what it added itself.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tagimport/EobsCsvMerger.h"

// One decoder output file of an import.
struct ExtractedFile {
  QString fileName;
  QString fileSha256;
  int64_t fileSize = 0;
  QString tagId;
  QString type;
  int32_t lineCount = 0;
  int64_t startTimestamp = 0;
  int64_t endTimestamp = 0;

  QJsonObject toJson() const;
  // Throws std::invalid_argument "wrong 'format-version'" for a version other than the number
  // 1, and for a value that would lead out of the import folder or names an unknown type.
  static ExtractedFile fromJson(const QJsonObject& object);
};

// The record of one imported logger file.
struct LoggerBinFile {
  QString loggerBinSha256;
  int64_t loggerBinSize = 0;
  int64_t loggerBinTimestamp = 0;
  QString decoder;
  QList<ExtractedFile> extractedFiles;
  QString comment;
  QString extractedBy;
  int64_t extractedAt = 0;

  QJsonObject toJson() const;
  // The record file's text: indented JSON, members in key order.
  QByteArray toJsonText() const;
  // Throws std::invalid_argument as ExtractedFile::fromJson does, for itself and every file.
  static LoggerBinFile fromJson(const QJsonObject& object);
};

namespace EobsRecord {
// The kinds of data the decoder writes.
const QStringList& knownTypes();
// 64 lower-case hexadecimal digits.
bool isSha256(const QString& text);
// A name of one folder entry: not empty, no "/" or "\", neither "." nor "..", no NUL.
bool isPlainFileName(const QString& name);
// SHA-256 of the file's bytes as lower-case hexadecimal text; empty when it cannot be read.
QString sha256OfFile(const QString& path);
}  // namespace EobsRecord

class EobsArchive {
 public:
  struct Import {
    LoggerBinFile loggerBinFile;
  };
  struct TagId {
    int32_t id = 0;
  };
  struct MergeResult {
    int added = 0;
    int skipped = 0;
    QStringList failed;
  };
  // A sub-folder that is not a readable import: its path and why.
  struct BadImport {
    QString path;
    QString reason;
  };

  struct MaterializeManifest {
    struct Source {
      QString loggerBinSha256;
      QString fileName;
      QString fileSha256;
      int32_t lineCount = 0;
    };
    int32_t formatVersion = 1;
    int32_t tagId = 0;
    QString type;
    int64_t materializedAt = 0;
    QString materializedBy;
    QString outputFile;
    QString outputSha256;
    QStringList unionHeader;
    int64_t rowsWritten = 0;
    int64_t duplicatesRemoved = 0;
    int32_t conflicts = 0;
    int64_t skippedNoTimestamp = 0;
    std::vector<Source> sources;

    QJsonObject toJson() const;
    void fromJson(const QJsonObject& object);
  };

  struct MaterializeResult {
    int32_t tagId = 0;
    QString type;
    QString outputPath;
    bool upToDate = false;
    int32_t sourceCount = 0;
    int64_t rowsWritten = 0;
    int64_t duplicatesRemoved = 0;
    int64_t skippedNoTimestamp = 0;
    QStringList unionHeader;
    QStringList skippedInputs;
    std::vector<EobsCsvMerger::Conflict> conflicts;
  };

  // Opens (and creates when missing) the archive at the folder. Sub-folders without a valid
  // record do not stop the opening: they are left out and listed in badImports.
  explicit EobsArchive(const QString& basePath);

  void prepare();
  // Copies the tree below source into target (created when missing). Hidden entries and
  // symbolic links are left out; a target file that exists already fails the copy.
  static bool copyDirRecursively(const QString& source, const QString& target);
  // Adds the imports of other that this archive lacks. Each import is copied under a hidden
  // temporary name and renamed into place at the end, so a failed copy leaves nothing.
  MergeResult mergeFrom(const EobsArchive& other);
  std::vector<std::pair<LoggerBinFile, ExtractedFile>> getAllExtractedFilesByTagId(const TagId& tag) const;
  void dump() const;
  // Merges the tag's files of the type into base/materialized/tag<id>/<type>.csv, or reuses
  // the earlier result while its inputs are the same. Throws the merge's std::runtime_error,
  // and std::invalid_argument for an unknown type.
  MaterializeResult materialize(const TagId& tag, const QString& type, bool force);

  // The folder of an import.
  QString importPath(const QString& sha256) const { return basePath + QLatin1Char('/') + sha256; }
  bool contains(const QString& sha256) const;
  // One line per bad folder ("<path>: <reason>"), for the boxes that report them.
  QString badImportsText() const;

  QString basePath;
  std::vector<Import> imports;
  std::vector<BadImport> badImports;
};
