/*
 * Decodes a batch of e-obs logger files into an archive folder and records what each decode
 * produced. getResult walks the logger files in order and skips any whose SHA-256 is already among
 * the archive's imports. Each remaining file is copied into an import folder named after its
 * digest, the external decoder runs through runDecoder, and ImportContext::scanExtractedFiles
 * types, hashes and time-spans each output file before a logger-bin.json record is written. A
 * failed decode leaves no folder and is listed in failedFiles, while a missing or unreadable
 * logger file, or a missing decoder, throws and ends the batch. EobsImporterRunnable wraps
 * getResult so that a thrown error becomes a result with error set, and onFinished emits that
 * result.
 */
#include "tagimport/EobsImporterRunnable.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <future>
#include <limits>
#include <stdexcept>

#include "model/SaveFile.h"
#include "model/Timestamp.h"
#include "tabular/CsvReader.h"
#include "tabular/StringSplitter.h"

namespace {

// Logs each non-blank line on its own, so a chunk read mid-run that ends inside a line gets that
// fragment as a separate log line.
void logDecoderOutput(const QByteArray& bytes) {
  for (const QByteArray& line : bytes.split('\n'))
    if (!line.trimmed().isEmpty()) qInfo().noquote() << "e-obs decoder:" << QString::fromLocal8Bit(line).trimmed();
}

// Runs the decoder on one logger file; the reason when the run does not count, else empty.
QString runDecoder(const ImportContext& ctx, int timeoutMs) {
  const QStringList args{QStringLiteral("-f"), ctx.loggerBinPath, QStringLiteral("-d"), ctx.outputDir,
                         QStringLiteral("-c"), QStringLiteral("m")};
  qInfo() << "e-obs decoder:" << ctx.decoderPath << args;
  QProcess process;
  // Merged channels let the same readAll calls collect stderr together with stdout.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setProgram(ctx.decoderPath);
  process.setArguments(args);
  process.start(QIODevice::ReadOnly);
  // The same timeoutMs bounds the start; after a failed start the process is killed and waited for
  // before the reason is returned.
  if (!process.waitForStarted(timeoutMs)) {
    qWarning() << "Process failed to start" << process.errorString();
    process.kill();
    process.waitForFinished(-1);
    return QStringLiteral("the decoder did not start (%1)").arg(process.errorString());
  }
  // The output is drained while the decoder runs, so a talkative decoder never blocks.
  QElapsedTimer clock;
  clock.start();
  // Waits in 100 ms slices so output is drained between them, while the overall budget is measured
  // by clock: with timeoutMs 30000 the decoder is killed after about 30 s of running, on top of
  // its start time.
  while (!process.waitForFinished(100)) {
    logDecoderOutput(process.readAll());
    // waitForFinished also returns false when no process is running, so this break ends the loop
    // instead of spinning until the timeout.
    if (process.state() == QProcess::NotRunning) break;
    if (clock.elapsed() > timeoutMs) {
      qWarning() << "Process failed to finish within" << timeoutMs << "ms; killed";
      process.kill();
      process.waitForFinished(-1);
      logDecoderOutput(process.readAll());
      return QStringLiteral("the decoder did not finish within %1 ms").arg(timeoutMs);
    }
  }
  logDecoderOutput(process.readAll());
  // A crash is tested first because the exit code carries no meaning after an abnormal exit.
  if (process.exitStatus() != QProcess::NormalExit) return QStringLiteral("the decoder crashed");
  if (process.exitCode() != 0) return QStringLiteral("the decoder ended with exit code %1").arg(process.exitCode());
  // An empty string means success; getResult tests failure.isEmpty().
  return QString();
}

}  // namespace

namespace EobsImportNames {

// Example: "x_tag1234_gps.csv" finds "tag" at 2 and the digits from 5 to 9, giving "1234". "tagX"
// gives an empty id, and only the first "tag" is looked at, even when a later one is followed by
// digits.
QString tagIdOf(const QString& fileName) {
  const int at = fileName.indexOf(QLatin1String("tag"));
  if (at < 0) return QString();
  int end = at + 3;
  while (end < fileName.size() && fileName[end] >= QLatin1Char('0') && fileName[end] <= QLatin1Char('9')) ++end;
  return fileName.mid(at + 3, end - at - 3);
}

QString typeOf(const QString& fileName) {
  // The first marker found wins, so the order matters: a name holding both "info_" and "_gps" is
  // typed info.
  static const std::pair<const char*, const char*> markers[] = {{"info_", "info"}, {"_gps", "gps"},
                                                                {"_acc", "acc"},   {"_ecg", "ecg"},
                                                                {"_magnetic", "magnetic"}, {"_quat", "quat"}};
  for (const auto& [marker, type] : markers)
    if (fileName.contains(QLatin1String(marker))) return QString::fromLatin1(type);
  return QString();
}

}  // namespace EobsImportNames

// Appends one ExtractedFile per regular file of outputDir whose type is known. Unknown types are
// logged and skipped, and an empty digest throws, which getResult turns into a failure of this
// logger file.
void ImportContext::scanExtractedFiles() {
  // Links are left alone: the decoder's folder may only contribute its own files.
  const QFileInfoList entries = QDir(outputDir).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::NoSort);
  QStringList names;
  for (const QFileInfo& e : entries) names << e.fileName();
  qDebug() << "extracted files:" << names;
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    qDebug().noquote() << name << ", size=" << entry.size();
    ExtractedFile f;
    f.fileName = name;
    f.tagId = EobsImportNames::tagIdOf(name);
    f.type = EobsImportNames::typeOf(name);
    if (f.type.isEmpty()) {
      qWarning() << "unknown type" << name << "(not recorded)";
      continue;
    }
    // The digest is taken on a second thread while the lines are counted: both passes read
    // the same file, and together they take no longer than the slower one.
    const QString filePath = entry.absoluteFilePath();
    // The future is joined at digest.get() below; if the CSV reader throws first, the destructor
    // of a std::async future still waits for the hash thread to end.
    std::future<QString> digest = std::async(std::launch::async, [filePath] { return EobsRecord::sha256OfFile(filePath); });
    f.fileSize = entry.size();
    // Info files get only their size and digest, and their count and span stay at ExtractedFile's
    // defaults.
    if (f.type != QLatin1String("info")) {
      CsvReader reader(entry.absoluteFilePath().toStdString());
      const int column = reader.getHeaderField("start-timestamp");
      // Without a start-timestamp column nothing is counted and the span is not set.
      if (column >= 0) {
        // When no line has a readable time, these starting values stay and are stored as they are:
        // first at the int64 maximum, last at the minimum.
        int64_t first = std::numeric_limits<int64_t>::max();
        int64_t last = std::numeric_limits<int64_t>::min();
        int64_t lines = 0;
        std::string scratch;
        while (reader.nextLine()) {
          // Lines are counted before the field check, so rows with an empty or unreadable time
          // still count.
          ++lines;
          const std::string_view field = reader.getCurrentSplitter()->getView(reader.getCurrentLine(), column, scratch);
          if (field.empty()) continue;
          const int64_t t = Timestamp::parseTimestampToMillisUTCStd(field);
          // An unreadable time says nothing about the file's span.
          if (t == -1) continue;
          if (t < first) first = t;
          if (t > last) last = t;
        }
        // Clamped to the int32 range: a count above 2147483647 is stored as 2147483647.
        f.lineCount = static_cast<int32_t>(std::min<int64_t>(lines, std::numeric_limits<int32_t>::max()));
        f.startTimestamp = first;
        f.endTimestamp = last;
      }
    }
    f.fileSha256 = digest.get();
    if (f.fileSha256.isEmpty()) throw std::runtime_error("cannot read decoded file: " + filePath.toStdString());
    qDebug().noquote() << "tagID: " << f.tagId << ", type: " << f.type << ", sha256: " << f.fileSha256
                       << ", lines: " << f.lineCount << ", timeRange: " << f.startTimestamp << f.endTimestamp;
    extractedFiles.append(f);
  }
}

// Works on a local EobsArchive loaded from archivePath. Each success is pushed into its imports,
// so a file with the same digest later in the same batch is skipped as known. A cancel stops
// before the next file, and files decoded so far stay in the archive.
std::unique_ptr<EobsImporterResult> EobsImporterRequest::getResult(ILoaderProgress& progress) const {
  EobsArchive archive(archivePath);
  int totalExtracted = 0;
  auto result = std::make_unique<EobsImporterResult>();
  result->loggerBinFiles = loggerBinFiles;
  result->archivePath = archivePath;
  const int n = loggerBinFiles.size();
  for (int j = 0; j < n; ++j) {
    if (progress.loaderProgressCancelled()) break;
    const QString path = loggerBinFiles[j];
    qInfo() << "background import: " << path;
    // Progress is the index of the file about to be handled, so n files report 0 to n-1.
    progress.loaderProgressSetProgress(j);
    progress.loaderProgressSetText(QStringLiteral("Processing file (%1 of %2):\n%3\nTotal extracted files: %4")
                                       .arg(j + 1)
                                       .arg(n)
                                       .arg(path)
                                       .arg(totalExtracted)
                                       .toStdString());
    const QFileInfo info(path);
    if (!info.isFile()) throw std::invalid_argument("logger.bin file does not exist");
    const QString sha = EobsRecord::sha256OfFile(path);
    // Missing or unreadable logger files throw and end the whole batch, unlike decode failures,
    // which only add to failedFiles.
    if (sha.isEmpty()) throw std::invalid_argument("logger.bin file cannot be read");

    const EobsArchive::Import* known = nullptr;
    for (const EobsArchive::Import& i : archive.imports)
      if (i.loggerBinFile.loggerBinSha256 == sha) {
        known = &i;
        break;
      }
    if (known) {
      qInfo() << "logger.bin already in archive, skipping decode: " << sha;
      // A known file still adds its recorded outputs to the total shown in the progress text.
      totalExtracted += known->loggerBinFile.extractedFiles.size();
      continue;
    }

    // Checked before any folder is made: without a decoder nothing can be imported.
    if (!QFileInfo(decoderPath).isFile()) {
      qWarning() << "decoder does not exist: " << decoderPath;
      throw std::invalid_argument("decoder does not exist");
    }
    const QString importDir = archive.importPath(sha);
    // A folder already at this digest's path is left untouched and only reported, so the cleanup
    // below never removes it.
    if (QFileInfo::exists(importDir)) {
      result->failedFiles << path + QStringLiteral(": its import folder exists already: ") + importDir;
      continue;
    }
    // The decoder writes into the output subfolder, and the copy of the logger file sits beside it
    // as logger.bin.
    ImportContext ctx{path, decoderPath, importDir + QStringLiteral("/output"), {}};
    QString failure;
    // Each step runs only while failure is empty, so the first reason found is the one reported.
    if (!QDir().mkpath(ctx.outputDir))
      failure = QStringLiteral("cannot create the folder ") + ctx.outputDir;
    else if (!QFile::copy(path, importDir + QStringLiteral("/logger.bin")))
      failure = QStringLiteral("cannot copy the file into the archive");
    if (failure.isEmpty()) failure = runDecoder(ctx, decoderTimeoutMs);
    LoggerBinFile record;
    if (failure.isEmpty()) {
      try {
        ctx.scanExtractedFiles();
        record.loggerBinSha256 = sha;
        record.loggerBinSize = info.size();
        record.loggerBinTimestamp = info.lastModified().toMSecsSinceEpoch();
        record.decoder = QFileInfo(decoderPath).fileName();
        record.extractedFiles = ctx.extractedFiles;
        record.extractedAt = QDateTime::currentMSecsSinceEpoch();
        QString error;
        if (!SaveFile::writeFile(importDir + QStringLiteral("/logger-bin.json"), record.toJsonText(), &error))
          failure = QStringLiteral("cannot write the import record: ") + error;
      } catch (const std::exception& e) {
        failure = QStringLiteral("cannot read the decoded files: ") + QString::fromUtf8(e.what());
      }
    }
    if (!failure.isEmpty()) {
      // Nothing of a failed decode stays: its digest must not block a later import.
      qWarning() << "e-obs import failed:" << path << failure;
      QDir(importDir).removeRecursively();
      result->failedFiles << path + QStringLiteral(": ") + failure;
      continue;
    }
    // Recorded in the local archive so a later file of this batch with the same digest is skipped
    // rather than decoded again.
    archive.imports.push_back({record});
    totalExtracted += record.extractedFiles.size();
  }
  return result;
}

EobsImporterRunnable::EobsImporterRunnable(const EobsImporterRequest* request) : request_(request) {
  qDebug() << "EobsImporterRunnable";
}

EobsImporterRunnable::~EobsImporterRunnable() { qDebug() << "~EobsImporterRunnable"; }

namespace {
// Carries the request's files and path with no failedFiles; it is used for thrown errors and for a
// job that set no result.
std::unique_ptr<EobsImporterResult> failedResult(const EobsImporterRequest& request, const QString& error) {
  auto result = std::make_unique<EobsImporterResult>();
  result->loggerBinFiles = request.loggerBinFiles;
  result->archivePath = request.archivePath;
  result->error = error;
  return result;
}
}  // namespace

void EobsImporterRunnable::work() {
  try {
    // getResult receives this runnable as its ILoaderProgress, so cancel requests reach its
    // per-file check.
    result_ = request_->getResult(*this);
  } catch (const std::exception& e) {
    qWarning() << "e-obs import failed:" << e.what();
    result_ = failedResult(*request_, QString::fromUtf8(e.what()));
  } catch (...) {
    result_ = failedResult(*request_, QStringLiteral("unknown error"));
  }
}

void EobsImporterRunnable::onFinished(bool wasCancelled) {
  // If work never set a result, a failed one is made, so the receiver gets a non-null result in
  // every case.
  if (!result_) result_ = failedResult(*request_, QStringLiteral("the import did not run"));
  // Counted as cancelled when the caller reports it or when a cancel was requested through this
  // job's progress.
  const bool cancelled = wasCancelled || loaderProgressCancelled();
  // release passes ownership to the signal's receiver.
  emit finished_with_result(result_.release(), cancelled);
}

void EobsImporterRunnable::cancel() {
  qDebug() << "EobsImporterRunnable::cancel ";
  requestCancel();
}
