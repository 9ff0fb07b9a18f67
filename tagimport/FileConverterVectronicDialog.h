#pragma once
// "Vectronic Motion Data Converter": the user picks an Inventa export folder (or a legacy Motion
// Data Monitor folder), the result file, the identifiers and the burst limits; the conversion
// runs on the global thread pool behind a modal progress dialog.
#include <QDialog>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>

#include "tagimport/LoaderProgressJob.h"

class Ui_FileConverterVectronicDialog;
class QLineEdit;
class WindowAsker;

// One conversion. Run as a BackgroundJob (BackgroundProgressDialog puts it on the global pool).
// The result file is written to a temporary file beside it and renamed only when the run
// completed; a cancel, a run without usable input or a failure leaves the old file as it was.
class FileConverterVectronicRunnable : public LoaderProgressJob {
  Q_OBJECT
 public:
  FileConverterVectronicRunnable(std::string inputFolder, std::string individual, std::string tag,
                                 std::string resultFile, int minSamples, int maxSamples, double minFrequency,
                                 std::string extension, bool inventa);

  void onFinished(bool wasCancelled) override;

  bool succeeded() const { return success_; }
  bool wasCancelled() const { return cancelledRun_; }
  const QString& message() const { return message_; }

 signals:
  void conversion_finished(bool success, const QString& message);

 public slots:
  void conversion_canceled();

 protected:
  void work() override;

 private:
  std::string inputFolder_;
  std::string individual_;
  std::string tag_;
  std::string resultFile_;
  int minSamples_;
  int maxSamples_;
  double minFrequency_;
  std::string extension_;
  bool inventa_;
  bool success_ = false;
  bool cancelledRun_ = false;
  QString message_;
};

class FileConverterVectronicDialog : public QDialog {
  Q_OBJECT
 public:
  // Boxes and file choosers go through the asker (the real dialogs when none is given).
  explicit FileConverterVectronicDialog(QWidget* parent = nullptr, WindowAsker* asker = nullptr);
  ~FileConverterVectronicDialog() override;

  struct Preset {
    int minSamples;
    int maxSamples;
    double minFrequency;
  };
  static std::map<QString, Preset> presets();
  static const char* const DEFAULT_PRESET;

  bool checkPreconditions();
  bool checkDataMatchesResource(QString& folder, bool mdm);
  void convertFile(std::string& inputFolder, std::string& individual, std::string& tag, std::string& resultFile,
                   int minSamples, int maxSamples, double minFrequency, std::string& extension);

  Ui_FileConverterVectronicDialog* ui;

 private:
  void onPresetChanged();
  void chooseFolder();
  void chooseResultFile();
  void onOk();
  void markInvalid(QLineEdit* edit);

  std::unique_ptr<WindowAsker> ownAsker_;
  WindowAsker* asker_;
};
