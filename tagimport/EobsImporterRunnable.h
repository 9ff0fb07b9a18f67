#pragma once
// The import job: decodes a batch of e-obs logger files with the tag maker's decoder into a
// (staging) archive. A logger file already in the archive, known by its SHA-256, is not
// decoded again. A decode counts only when the decoder ran to a normal end with exit code 0
// and the record was written; otherwise its import folder is removed again and the file is
// reported, so it can be imported later.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

#include "loading/ILoaderProgress.h"
#include "tagimport/EobsArchive.h"
#include "tagimport/LoaderProgressJob.h"

struct EobsImporterResult {
  QStringList loggerBinFiles;
  QString archivePath;
  // Set when the job ended early on an error; the workflow then adds nothing.
  QString error;
  // "<path>: <reason>" for each logger file that could not be decoded.
  QStringList failedFiles;
};

struct EobsImporterRequest {
  QStringList loggerBinFiles;
  QString archivePath;
  QString decoderPath;
  // The decoder's time to start, and then to finish.
  int decoderTimeoutMs = 30000;

  // Runs the whole batch on the calling thread. Throws std::invalid_argument for a logger file
  // or decoder that does not exist.
  std::unique_ptr<EobsImporterResult> getResult(ILoaderProgress& progress) const;
};

// One decoded logger file.
struct ImportContext {
  QString loggerBinPath;
  QString decoderPath;
  QString outputDir;
  QList<ExtractedFile> extractedFiles;

  // Records every file of outputDir whose name tells a known type. Throws the CSV reader's
  // errors for a decoded file that cannot be read.
  void scanExtractedFiles();
};

namespace EobsImportNames {
// The tag id of a decoded file's name: the digits right after its first "tag"; empty without.
QString tagIdOf(const QString& fileName);
// The type its name marks ("info_", "_gps", "_acc", "_ecg", "_magnetic", "_quat", first
// match wins); empty for none.
QString typeOf(const QString& fileName);
}  // namespace EobsImportNames

// The runnable of the import. It is run as a BackgroundJob (BackgroundProgressDialog puts it
// on the global thread pool): no exception leaves it, and onFinished hands the result over on
// the GUI thread, also after an error (carried in the result) or a cancel.
class EobsImporterRunnable : public LoaderProgressJob {
  Q_OBJECT
 public:
  // The request must outlive the runnable.
  explicit EobsImporterRunnable(const EobsImporterRequest* request);
  ~EobsImporterRunnable() override;

  void onFinished(bool wasCancelled) override;

 public slots:
  void cancel();

 signals:
  // The receiver takes the result.
  void finished_with_result(EobsImporterResult* res, bool was_canceled);

 protected:
  void work() override;

 private:
  const EobsImporterRequest* request_;
  std::unique_ptr<EobsImporterResult> result_;
};
