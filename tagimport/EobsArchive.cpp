/*
 * Keeps an on-disk archive of e-obs logger imports, one folder per import whose name must equal
 * the SHA-256 in the folder's logger-bin.json. LoggerBinFile and ExtractedFile convert to and from
 * format-version 1 JSON, and fromJson checks names, hashes and types before they are used to build
 * paths. The constructor scans the base folder through prepare, which sorts folders into readable
 * imports and bad imports with a reason. mergeFrom copies imports this archive lacks from another
 * archive, through a hidden staging folder. materialize merges one tag's extracted CSV files of
 * one type into materialized/tag<id>/<type>.csv and writes a manifest of its sources, so a later
 * call with the same sources can reuse the output.
 */
#include "tagimport/EobsArchive.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "model/SaveFile.h"

namespace {

// The key that every record object carries; checkVersion accepts only the value 1.
const QString K_FORMAT = QStringLiteral("format-version");

// A missing or non-numeric value reads as 0, so a record without "format-version" fails
// checkVersion.
int readInt(const QJsonObject& o, const QString& key) { return o.value(key).toInt(0); }

// Any non-string value, a number included, yields an empty string, which isSha256 and
// isPlainFileName then reject where those checks apply.
QString readText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isString() ? v.toString() : QString();
}

// 64-bit values are stored as decimal text; anything else (a JSON number too) reads as 0.
int64_t readInt64(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isString()) return 0;
  bool ok = false;
  // Base 10 only; text such as "12a" or a value beyond 64 bits clears ok and gives 0, while
  // "1700000000000" gives 1700000000000.
  const qlonglong n = v.toString().toLongLong(&ok, 10);
  return ok ? n : 0;
}

// Counterpart of readInt64: values above 2^53 stay exact as text, which a JSON double could not
// hold.
QString int64Text(int64_t v) { return QString::number(static_cast<qlonglong>(v)); }

// The invalid_argument thrown here reaches prepare, which records the folder as a bad import.
void checkVersion(const QJsonObject& o) {
  if (readInt(o, K_FORMAT) != 1) throw std::invalid_argument("wrong 'format-version'");
}

// The indented text used both for logger-bin.json and for the materialisation manifest.
QByteArray jsonText(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Indented); }

// Base "/data/eobs" with id 42 gives "/data/eobs/materialized/tag42"; prepare skips the
// "materialized" folder so it is never read as an import.
QString materializedDir(const QString& base, int32_t id) {
  return base + QStringLiteral("/materialized/tag") + QString::number(id);
}

}  // namespace

namespace EobsRecord {

// Built once on first call; the only data types that records and materialize accept.
const QStringList& knownTypes() {
  static const QStringList types{QStringLiteral("info"), QStringLiteral("gps"),      QStringLiteral("acc"),
                                 QStringLiteral("ecg"),  QStringLiteral("magnetic"), QStringLiteral("quat")};
  return types;
}

// Only lowercase hex passes: exactly 64 characters from 0-9 and a-f, so an uppercase 'A' fails,
// while the toHex output of sha256OfFile passes.
bool isSha256(const QString& text) {
  if (text.size() != 64) return false;
  for (QChar c : text)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return false;
  return true;
}

// Compares the whole name with "." and "..", so "a..b" passes, while any slash, backslash or NUL
// fails.
bool isPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

}  // namespace EobsRecord

// 64-bit fields go out as decimal text for readInt64; lineCount stays a JSON number and is read
// back by readInt.
QJsonObject ExtractedFile::toJson() const {
  QJsonObject o;
  o.insert(K_FORMAT, 1);
  o.insert(QStringLiteral("file-name"), fileName);
  o.insert(QStringLiteral("file-sha256"), fileSha256);
  o.insert(QStringLiteral("file-size"), int64Text(fileSize));
  o.insert(QStringLiteral("tag-id"), tagId);
  o.insert(QStringLiteral("type"), type);
  o.insert(QStringLiteral("line-count"), lineCount);
  o.insert(QStringLiteral("start-timestamp"), int64Text(startTimestamp));
  o.insert(QStringLiteral("end-timestamp"), int64Text(endTimestamp));
  return o;
}

// Every field is read first and checked afterwards; a wrong version, an unsafe file name, a
// malformed hash or an unknown type throws invalid_argument.
ExtractedFile ExtractedFile::fromJson(const QJsonObject& o) {
  checkVersion(o);
  ExtractedFile f;
  f.fileName = readText(o, QStringLiteral("file-name"));
  f.fileSha256 = readText(o, QStringLiteral("file-sha256"));
  f.fileSize = readInt64(o, QStringLiteral("file-size"));
  f.tagId = readText(o, QStringLiteral("tag-id"));
  f.type = readText(o, QStringLiteral("type"));
  f.lineCount = readInt(o, QStringLiteral("line-count"));
  f.startTimestamp = readInt64(o, QStringLiteral("start-timestamp"));
  f.endTimestamp = readInt64(o, QStringLiteral("end-timestamp"));
  // These values become paths (the file below "output", the merged file's name): a record
  // must not lead anywhere else.
  if (!EobsRecord::isPlainFileName(f.fileName)) throw std::invalid_argument("invalid 'file-name'");
  if (!EobsRecord::isSha256(f.fileSha256)) throw std::invalid_argument("invalid 'file-sha256'");
  if (!EobsRecord::knownTypes().contains(f.type)) throw std::invalid_argument("invalid 'type'");
  return f;
}

QJsonObject LoggerBinFile::toJson() const {
  QJsonObject o;
  o.insert(K_FORMAT, 1);
  o.insert(QStringLiteral("logger-bin-sha256"), loggerBinSha256);
  o.insert(QStringLiteral("logger-bin-size"), int64Text(loggerBinSize));
  o.insert(QStringLiteral("logger-bin-timestamp"), int64Text(loggerBinTimestamp));
  o.insert(QStringLiteral("decoder"), decoder);
  o.insert(QStringLiteral("comment"), comment);
  o.insert(QStringLiteral("extracted-by"), extractedBy);
  o.insert(QStringLiteral("extracted-at"), int64Text(extractedAt));
  QJsonArray files;
  for (const ExtractedFile& f : extractedFiles) files.append(f.toJson());
  o.insert(QStringLiteral("extracted-files"), files);
  return o;
}

QByteArray LoggerBinFile::toJsonText() const { return jsonText(toJson()); }

// The logger binary's hash is checked before the file list, so a bad hash is reported in place of
// any file error.
LoggerBinFile LoggerBinFile::fromJson(const QJsonObject& o) {
  checkVersion(o);
  LoggerBinFile r;
  r.loggerBinSha256 = readText(o, QStringLiteral("logger-bin-sha256"));
  r.loggerBinSize = readInt64(o, QStringLiteral("logger-bin-size"));
  r.loggerBinTimestamp = readInt64(o, QStringLiteral("logger-bin-timestamp"));
  r.decoder = readText(o, QStringLiteral("decoder"));
  r.comment = readText(o, QStringLiteral("comment"));
  r.extractedBy = readText(o, QStringLiteral("extracted-by"));
  r.extractedAt = readInt64(o, QStringLiteral("extracted-at"));
  if (!EobsRecord::isSha256(r.loggerBinSha256)) throw std::invalid_argument("invalid 'logger-bin-sha256'");
  // A single bad entry throws from ExtractedFile::fromJson and rejects the whole record; a missing
  // "extracted-files" key gives an empty array and no files.
  for (const QJsonValue& v : o.value(QStringLiteral("extracted-files")).toArray())
    r.extractedFiles.append(ExtractedFile::fromJson(v.toObject()));
  return r;
}

// The base folder is created when absent, so prepare always scans a folder, even an empty one.
EobsArchive::EobsArchive(const QString& basePath_) : basePath(basePath_) {
  if (!QFileInfo::exists(basePath)) {
    qDebug() << "create eobs archive base dir: " << basePath;
    QDir().mkpath(basePath);
  }
  prepare();
}

// Only directories are listed, so plain files are ignored; links are excluded, and without
// QDir::Hidden dot-named folders such as the ".incoming-" staging folders of mergeFrom are too.
// With NoSort, the order of imports follows the file system.
void EobsArchive::prepare() {
  const QFileInfoList dirs =
      QDir(basePath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
  for (const QFileInfo& dir : dirs) {
    const QString name = dir.fileName();
    if (name == QLatin1String("materialized")) continue;
    const QString path = dir.absoluteFilePath();
    qDebug() << "loadImportDir: " << path;
    QFile file(path + QStringLiteral("/logger-bin.json"));
    try {
      // A record that is missing or no JSON is named as such, not as a wrong version.
      if (!file.open(QIODevice::ReadOnly))
        throw std::invalid_argument("'logger-bin.json' cannot be read: " + file.errorString().toStdString());
      QJsonParseError error;
      const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
      if (error.error != QJsonParseError::NoError)
        throw std::invalid_argument("'logger-bin.json' is not JSON: " + error.errorString().toStdString() +
                                    " at offset " + std::to_string(error.offset));
      if (!document.isObject()) throw std::invalid_argument("'logger-bin.json' holds no JSON object");
      LoggerBinFile record = LoggerBinFile::fromJson(document.object());
      // The record must describe the folder it lies in: its SHA-256 names the folder.
      if (record.loggerBinSha256 != name) throw std::invalid_argument("'logger-bin-sha256' differs from the folder name");
      // A record is added only once every check above has passed.
      imports.push_back({std::move(record)});
    } catch (const std::invalid_argument& e) {
      qWarning() << "e-obs archive: not a readable import, left out:" << path << e.what();
      // Only invalid_argument is caught here; other exceptions leave the constructor. The path and
      // reason are kept for badImportsText.
      badImports.push_back({path, QString::fromUtf8(e.what())});
    }
  }
}

// A linear scan; mergeFrom calls it once per incoming import.
bool EobsArchive::contains(const QString& sha256) const {
  for (const Import& i : imports)
    if (i.loggerBinFile.loggerBinSha256 == sha256) return true;
  return false;
}

// One "path: reason" line per bad import; an empty string when there are none.
QString EobsArchive::badImportsText() const {
  QStringList lines;
  for (const BadImport& b : badImports) lines << b.path + QStringLiteral(": ") + b.reason;
  return lines.join(QLatin1Char('\n'));
}

// Stops at the first failure and returns false, leaving any partial copy behind; in mergeFrom that
// copy lies in the staging folder, which is then removed. An existing target folder is reused.
bool EobsArchive::copyDirRecursively(const QString& source, const QString& target) {
  if (!QFileInfo(target).isDir() && !QDir().mkpath(target)) return false;
  // Links are not followed: a link could lead the copy anywhere on the disk.
  const QFileInfoList entries =
      QDir(source).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
  for (const QFileInfo& entry : entries) {
    const QString to = target + QLatin1Char('/') + entry.fileName();
    if (entry.isDir()) {
      if (!copyDirRecursively(entry.absoluteFilePath(), to)) return false;
    } else if (!QFile::copy(entry.absoluteFilePath(), to)) {
      return false;
    }
  }
  return true;
}

// Each import of other ends up counted in exactly one of skipped, added or failed. Because imports
// grows during the loop, a hash listed twice in other is added once and skipped the second time.
EobsArchive::MergeResult EobsArchive::mergeFrom(const EobsArchive& other) {
  if (!QFileInfo::exists(basePath)) QDir().mkpath(basePath);
  MergeResult result;
  for (const Import& import : other.imports) {
    const QString sha = import.loggerBinFile.loggerBinSha256;
    if (contains(sha)) {
      qDebug() << "already in archive, skipping: " << sha;
      ++result.skipped;
      continue;
    }
    qDebug() << "adding to archive: " << sha;
    const QString finalPath = importPath(sha);
    bool ok = false;
    {
      // A hidden folder is never taken for an import, so a copy that breaks off (or a crash)
      // leaves nothing that a later opening would trip over.
      QTemporaryDir staging(basePath + QStringLiteral("/.incoming-XXXXXX"));
      // The conditions short-circuit in order: an existing finalPath, such as a folder prepare
      // left out as bad, stops the copy instead of being overwritten.
      if (staging.isValid() && !QFileInfo::exists(finalPath) &&
          copyDirRecursively(other.importPath(sha), staging.path()) && QDir().rename(staging.path(), finalPath)) {
        // The staging path has been renamed away; turning off auto-removal keeps the destructor
        // from acting on it. On any failure above, auto-removal deletes the partial copy.
        staging.setAutoRemove(false);
        ok = true;
      }
    }
    if (ok) {
      // The in-memory list grows only after the rename succeeded, so it matches the folders on
      // disk.
      imports.push_back(import);
      ++result.added;
    } else {
      qDebug() << "failed to copy into archive: " << sha;
      result.failed << sha;
    }
  }
  return result;
}

// Matches by decimal text, so id 42 matches tagId "42" but not "042"; files with a lineCount of 0
// or less are left out. Each pair holds its own copy of the import record.
std::vector<std::pair<LoggerBinFile, ExtractedFile>> EobsArchive::getAllExtractedFilesByTagId(const TagId& tag) const {
  const QString text = QString::number(tag.id);
  std::vector<std::pair<LoggerBinFile, ExtractedFile>> out;
  for (const Import& import : imports)
    for (const ExtractedFile& f : import.loggerBinFile.extractedFiles)
      if (f.tagId == text && f.lineCount > 0) out.emplace_back(import.loggerBinFile, f);
  return out;
}

// Per-tag counts use toInt, so a non-numeric tagId is counted under 0.
void EobsArchive::dump() const {
  std::map<int, int> perTag;
  int n = 0;
  for (const Import& import : imports) {
    qDebug() << "import: " << n++ << import.loggerBinFile.loggerBinSha256;
    for (const ExtractedFile& f : import.loggerBinFile.extractedFiles) {
      qDebug() << f.fileName;
      ++perTag[f.tagId.toInt()];
    }
  }
  for (const auto& [tag, count] : perTag) qDebug() << " tagId: " << tag << ", files: " << count;
}

namespace EobsRecord {
// Streams the file through OpenSSL's SHA-256 in 1 MiB chunks and returns lowercase hex of 64
// characters, or an empty string if opening, reading or any digest step fails; the unique_ptr
// frees the context on every return.
QString sha256OfFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return QString();
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const qint64 n = f.read(buffer.data(), static_cast<qint64>(buffer.size()));
    if (n < 0) return QString();
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) != 1) return QString();
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return QString();
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}
}  // namespace EobsRecord

// Writes formatVersion as the field holds it, unlike the record types, which always write 1.
QJsonObject EobsArchive::MaterializeManifest::toJson() const {
  QJsonObject o;
  o.insert(K_FORMAT, formatVersion);
  o.insert(QStringLiteral("tag-id"), tagId);
  o.insert(QStringLiteral("type"), type);
  o.insert(QStringLiteral("materialized-at"), int64Text(materializedAt));
  o.insert(QStringLiteral("materialized-by"), materializedBy);
  o.insert(QStringLiteral("output-file"), outputFile);
  o.insert(QStringLiteral("output-sha256"), outputSha256);
  o.insert(QStringLiteral("union-header"), QJsonArray::fromStringList(unionHeader));
  o.insert(QStringLiteral("rows-written"), int64Text(rowsWritten));
  o.insert(QStringLiteral("duplicates-removed"), int64Text(duplicatesRemoved));
  o.insert(QStringLiteral("conflicts"), conflicts);
  o.insert(QStringLiteral("skipped-no-timestamp"), int64Text(skippedNoTimestamp));
  QJsonArray list;
  for (const Source& s : sources) {
    QJsonObject so;
    so.insert(QStringLiteral("logger-bin-sha256"), s.loggerBinSha256);
    so.insert(QStringLiteral("file-name"), s.fileName);
    so.insert(QStringLiteral("file-sha256"), s.fileSha256);
    so.insert(QStringLiteral("line-count"), s.lineCount);
    list.append(so);
  }
  o.insert(QStringLiteral("sources"), list);
  return o;
}

// Checks neither the version nor any value; missing keys read as 0 or empty, and materialize only
// compares the source hashes.
void EobsArchive::MaterializeManifest::fromJson(const QJsonObject& o) {
  formatVersion = readInt(o, K_FORMAT);
  tagId = readInt(o, QStringLiteral("tag-id"));
  type = readText(o, QStringLiteral("type"));
  materializedAt = readInt64(o, QStringLiteral("materialized-at"));
  materializedBy = readText(o, QStringLiteral("materialized-by"));
  outputFile = readText(o, QStringLiteral("output-file"));
  outputSha256 = readText(o, QStringLiteral("output-sha256"));
  unionHeader.clear();
  for (const QJsonValue& v : o.value(QStringLiteral("union-header")).toArray()) unionHeader << v.toString();
  rowsWritten = readInt64(o, QStringLiteral("rows-written"));
  duplicatesRemoved = readInt64(o, QStringLiteral("duplicates-removed"));
  conflicts = readInt(o, QStringLiteral("conflicts"));
  skippedNoTimestamp = readInt64(o, QStringLiteral("skipped-no-timestamp"));
  sources.clear();
  for (const QJsonValue& v : o.value(QStringLiteral("sources")).toArray()) {
    const QJsonObject so = v.toObject();
    sources.push_back({readText(so, QStringLiteral("logger-bin-sha256")), readText(so, QStringLiteral("file-name")),
                       readText(so, QStringLiteral("file-sha256")), readInt(so, QStringLiteral("line-count"))});
  }
}

// Rejects an unknown type before touching the disk. Tag 42 with type "gps" gives
// materialized/tag42/gps.csv and gps.manifest.json.
EobsArchive::MaterializeResult EobsArchive::materialize(const TagId& tag, const QString& type, bool force) {
  if (!EobsRecord::knownTypes().contains(type)) throw std::invalid_argument("unknown e-obs data type");
  MaterializeResult result;
  result.tagId = tag.id;
  result.type = type;
  const QString dir = materializedDir(basePath, tag.id);
  result.outputPath = dir + QLatin1Char('/') + type + QStringLiteral(".csv");
  const QString manifestPath = dir + QLatin1Char('/') + type + QStringLiteral(".manifest.json");

  std::vector<std::pair<LoggerBinFile, ExtractedFile>> candidates;
  for (auto& pair : getAllExtractedFilesByTagId(tag))
    if (pair.second.type == type) candidates.push_back(std::move(pair));

  // Reuse needs both files present and force off. The sets hold "loggerSha|fileSha" keys, so order
  // and repeats do not matter; with no candidates and a manifest without sources both sets are
  // empty and count as equal. An unreadable manifest or one that is not a JSON object falls
  // through to a rebuild.
  if (!force && QFileInfo::exists(result.outputPath) && QFileInfo::exists(manifestPath)) {
    QFile file(manifestPath);
    QJsonDocument doc;
    if (file.open(QIODevice::ReadOnly)) doc = QJsonDocument::fromJson(file.readAll());
    if (doc.isObject()) {
      MaterializeManifest manifest;
      manifest.fromJson(doc.object());
      std::set<QString> want, have;
      for (const auto& [record, f] : candidates) want.insert(record.loggerBinSha256 + QLatin1Char('|') + f.fileSha256);
      for (const auto& s : manifest.sources) have.insert(s.loggerBinSha256 + QLatin1Char('|') + s.fileSha256);
      if (want == have) {
        result.upToDate = true;
        result.unionHeader = manifest.unionHeader;
        result.rowsWritten = manifest.rowsWritten;
        result.duplicatesRemoved = manifest.duplicatesRemoved;
        result.skippedNoTimestamp = manifest.skippedNoTimestamp;
        result.sourceCount = static_cast<int32_t>(manifest.sources.size());
        return result;
      }
    }
  }

  // Candidates skipped here as links still go into the manifest sources, so they still count in
  // the next up-to-date comparison.
  QStringList inputs, links;
  for (const auto& [record, f] : candidates) {
    const QString import = importPath(record.loggerBinSha256);
    const QString input = import + QStringLiteral("/output/") + f.fileName;
    // The archive holds no links (its copies leave them out): one placed there later is not
    // followed, wherever it points.
    if (QFileInfo(import).isSymLink() || QFileInfo(import + QStringLiteral("/output")).isSymLink() ||
        QFileInfo(input).isSymLink()) {
      qWarning() << "e-obs materialisation: a symbolic link in the archive is not followed, skipping:" << input;
      links << input;
      continue;
    }
    inputs << input;
  }
  EobsCsvMerger merger(inputs, result.outputPath);
  const EobsCsvMerger::Result merged = merger.merge();
  result.sourceCount = merged.inputsUsed;
  result.rowsWritten = merged.rowsWritten;
  result.duplicatesRemoved = merged.duplicatesRemoved;
  result.skippedNoTimestamp = merged.skippedNoTimestamp;
  result.unionHeader = merged.unionHeader;
  // Link skips are listed first, then the inputs the merger reports as skipped.
  result.skippedInputs = links + merged.skippedInputs;
  result.conflicts = merged.conflicts;

  // The manifest follows the merged file, which is complete by now: an interrupted rebuild
  // never leaves a manifest that calls a partial file up to date.
  MaterializeManifest manifest;
  manifest.tagId = tag.id;
  manifest.type = type;
  // Milliseconds since the epoch; materializedBy is empty when USER is unset.
  manifest.materializedAt = QDateTime::currentMSecsSinceEpoch();
  manifest.materializedBy = QString::fromLocal8Bit(qgetenv("USER"));
  manifest.outputFile = type + QStringLiteral(".csv");
  // Hashes the finished output; empty when it cannot be read.
  manifest.outputSha256 = EobsRecord::sha256OfFile(result.outputPath);
  manifest.unionHeader = result.unionHeader;
  manifest.rowsWritten = result.rowsWritten;
  manifest.duplicatesRemoved = result.duplicatesRemoved;
  // Only the number of conflicts is stored, not the list.
  manifest.conflicts = static_cast<int32_t>(result.conflicts.size());
  manifest.skippedNoTimestamp = result.skippedNoTimestamp;
  for (const auto& [record, f] : candidates)
    manifest.sources.push_back({record.loggerBinSha256, f.fileName, f.fileSha256, f.lineCount});
  QDir().mkpath(dir);
  QString error;
  // A failed write only logs a warning and the result is still returned; the next call without
  // force then finds no matching manifest and rebuilds.
  if (!SaveFile::writeFile(manifestPath, jsonText(manifest.toJson()), &error))
    qWarning() << "e-obs materialisation: manifest not written:" << manifestPath << error;
  return result;
}
