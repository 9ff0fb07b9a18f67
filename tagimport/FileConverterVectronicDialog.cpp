/*
 * Converts a folder of Vectronic data, either Inventa csv exports or MDM files, into one
 * acceleration-burst CSV. The dialog fills the sample and frequency fields from a preset, checks
 * every field after each edit, checks the folder against the chosen mode, completes the result
 * name and asks before overwriting. It then runs FileConverterVectronicRunnable under a modal
 * progress dialog and reports the job's message. The runnable writes through QSaveFile, so the
 * target is replaced only after processing and the commit both succeed.
 */
#include "tagimport/FileConverterVectronicDialog.h"

#include <QDebug>
#include <QDir>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QIntValidator>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>

#include <iostream>

#include "app/BackgroundProgressDialog.h"
#include "app/WindowAsker.h"
#include "model/SaveFile.h"
#include "tagimport/InventaProcessor.h"
#include "tagimport/MDMProcessor.h"
#include "ui_FileConverterVectronicDialog.h"

FileConverterVectronicRunnable::FileConverterVectronicRunnable(std::string inputFolder, std::string individual,
                                                               std::string tag, std::string resultFile,
                                                               int minSamples, int maxSamples, double minFrequency,
                                                               std::string extension, bool inventa)
    : inputFolder_(std::move(inputFolder)),
      individual_(std::move(individual)),
      tag_(std::move(tag)),
      resultFile_(std::move(resultFile)),
      minSamples_(minSamples),
      maxSamples_(maxSamples),
      minFrequency_(minFrequency),
      extension_(std::move(extension)),
      inventa_(inventa) {}

// Slot for the progress dialog's cancel; process_all receives this runnable as its last argument.
void FileConverterVectronicRunnable::conversion_canceled() { requestCancel(); }

void FileConverterVectronicRunnable::work() {
  const QString path = QString::fromStdString(resultFile_);
  std::unique_ptr<VectronicConverter> converter;
  // Inventa processing gets fixed "Collar" and "Sensor range" arguments and no tag or individual,
  // while MDM processing uses both.
  if (inventa_)
    converter = std::make_unique<InventaProcessor>(inputFolder_, "Collar", "Sensor range");
  else
    converter = std::make_unique<MDMProcessor>(inputFolder_, tag_, individual_);
  // QSaveFile writes elsewhere until committed; cancelWriting discards the attempt and leaves an
  // existing target as it was.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) {
    success_ = false;
    message_ = QStringLiteral("Could not open result file");
    return;
  }
  try {
    const ConversionOutcome outcome =
        converter->process_all(out, 0.05, minSamples_, maxSamples_, minFrequency_, extension_, this);
    // cancelledRun_ marks the run as cancelled without setting success_, and the message names the
    // file that was not written.
    if (outcome == ConversionOutcome::Cancelled) {
      out.cancelWriting();
      cancelledRun_ = true;
      message_ = QStringLiteral("Conversion cancelled: ") + path + QStringLiteral(" was not written.");
      return;
    }
    if (outcome == ConversionOutcome::NoInput) {
      out.cancelWriting();
      message_ = QStringLiteral("Conversion failed: ") + path + QStringLiteral("\nError: ") +
                 QString::fromStdString(converter->noInputReason());
      return;
    }
    QString error;
    if (!SaveFile::commit(out, &error)) {
      message_ = QStringLiteral("Conversion failed: ") + path + QStringLiteral("\nError: ") + error;
      return;
    }
    success_ = true;
    message_ = QStringLiteral("Converted: ") + path;
  } catch (const std::exception& e) {
    out.cancelWriting();
    message_ = QStringLiteral("Conversion failed: ") + path + QStringLiteral("\nError: ") + QString::fromUtf8(e.what());
  }
}

void FileConverterVectronicRunnable::onFinished(bool wasCancelled) {
  // A cancel that ended the job before work set a message gets a generic one; a message work
  // already set is kept.
  if (wasCancelled && !success_ && message_.isEmpty()) {
    cancelledRun_ = true;
    message_ = QStringLiteral("Conversion cancelled.");
  }
  emit conversion_finished(success_, message_);
}

const char* const FileConverterVectronicDialog::DEFAULT_PRESET = "24 samples (3s@8Hz) [default]";

// Built fresh on each call. std::map sorts the labels, so the combo box lists "120 samples
// (3s@40Hz)" before "20 samples (1s@20Hz)" rather than in written order.
std::map<QString, FileConverterVectronicDialog::Preset> FileConverterVectronicDialog::presets() {
  // Only the flex entry has two different sample counts, 16 and 40.
  return {
      {QStringLiteral("24 samples (3s@8Hz) [default]"), {24, 24, 8.0}},
      {QStringLiteral("8 samples (1s@8Hz)"), {8, 8, 8.0}},
      {QStringLiteral("20 samples (1s@20Hz)"), {20, 20, 20.0}},
      {QStringLiteral("60 samples (3s@20Hz)"), {60, 60, 20.0}},
      {QStringLiteral("40 samples (5s@8Hz, 1s@40Hz)"), {40, 40, 8.0}},
      {QStringLiteral("32 samples (1s@32Hz)"), {32, 32, 32.0}},
      {QStringLiteral("96 samples (3s@32Hz)"), {96, 96, 32.0}},
      {QStringLiteral("120 samples (3s@40Hz)"), {120, 120, 40.0}},
      {QStringLiteral("flex: 16 to 40 samples (2s@8Hz to 5s@8Hz/1s@40Hz)"), {16, 40, 8.0}},
  };
}

FileConverterVectronicDialog::FileConverterVectronicDialog(QWidget* parent, WindowAsker* asker)
    : QDialog(parent), ui(new Ui_FileConverterVectronicDialog) {
  // Without an asker the dialog makes and owns a QtWindowAsker, so asker_ is never null.
  if (!asker) {
    ownAsker_ = std::make_unique<QtWindowAsker>();
    asker = ownAsker_.get();
  }
  asker_ = asker;
  ui->setupUi(this);
  // OK stays disabled until checkPreconditions finds every field filled.
  ui->buttonBox_cancel_ok->setEnabled(false);
  connect(ui->buttonBox_cancel_ok, &QDialogButtonBox::rejected, this, &QWidget::close);
  for (QLineEdit* e : {ui->lineEdit_individual_identifier, ui->lineEdit_tag_identifier, ui->lineEdit_min_samples,
                       ui->lineEdit_max_samples, ui->lineEdit_min_frequency})
    connect(e, &QLineEdit::editingFinished, this, &FileConverterVectronicDialog::checkPreconditions);
  // Typing is limited to 3 to 1200 samples and 1.0 to 200.0 Hz with up to three decimals.
  ui->lineEdit_min_samples->setValidator(new QIntValidator(3, 1200, this));
  ui->lineEdit_max_samples->setValidator(new QIntValidator(3, 1200, this));
  auto* frequency = new QDoubleValidator(1.0, 200.0, 3, this);
  // Frequencies are typed with "." whatever the user's locale.
  frequency->setLocale(QLocale::c());
  ui->lineEdit_min_frequency->setValidator(frequency);

  ui->comboBox_presets->clear();
  for (const auto& entry : presets()) ui->comboBox_presets->addItem(entry.first);
  connect(ui->comboBox_presets, &QComboBox::currentTextChanged, this, &FileConverterVectronicDialog::onPresetChanged);
  // The default label must match a key of presets() exactly; otherwise findText gives -1 and no
  // preset is selected.
  const int standard = ui->comboBox_presets->findText(QString::fromLatin1(DEFAULT_PRESET), Qt::MatchExactly);
  ui->comboBox_presets->setCurrentIndex(standard);
  // Called directly so the fields are filled even when setting the index emits no change signal,
  // such as when the default is already current.
  onPresetChanged();

  connect(ui->pushButton_mdm_folder_select, &QPushButton::clicked, this, &FileConverterVectronicDialog::chooseFolder);
  connect(ui->pushButton_burst_result_file_select, &QPushButton::clicked, this,
          &FileConverterVectronicDialog::chooseResultFile);
  connect(ui->buttonBox_cancel_ok, &QDialogButtonBox::accepted, this, &FileConverterVectronicDialog::onOk);
}

FileConverterVectronicDialog::~FileConverterVectronicDialog() { delete ui; }

void FileConverterVectronicDialog::onPresetChanged() {
  const auto all = presets();
  // A label that is not in the map, for example with no selection, leaves the typed values as they
  // are.
  const auto it = all.find(ui->comboBox_presets->currentText());
  if (it == all.end()) return;
  ui->lineEdit_min_samples->setText(QString::number(it->second.minSamples));
  ui->lineEdit_max_samples->setText(QString::number(it->second.maxSamples));
  // The 'g' format prints 8.0 as "8", a form the C-locale validator accepts.
  ui->lineEdit_min_frequency->setText(QString::number(it->second.minFrequency, 'g', 6));
  checkPreconditions();
}

void FileConverterVectronicDialog::markInvalid(QLineEdit* edit) {
  QPalette p = edit->palette();
  // Window and Base are both set for all colour groups, so the red mark also shows when the field
  // has focus or the window is inactive.
  p.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::red));
  // The field's own background, so the mark shows in every style.
  p.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::red));
  edit->setPalette(p);
}

// Every field's palette is reset first, so marks from an earlier check clear once a field is
// corrected.
bool FileConverterVectronicDialog::checkPreconditions() {
  ui->buttonBox_cancel_ok->setEnabled(false);
  for (QLineEdit* e : {ui->lineEdit_burst_result_file, ui->lineEdit_mdm_folder, ui->lineEdit_tag_identifier,
                       ui->lineEdit_individual_identifier, ui->lineEdit_min_samples, ui->lineEdit_max_samples,
                       ui->lineEdit_min_frequency})
    e->setPalette(QPalette());
  bool valid = true;
  const int minSamples = ui->lineEdit_min_samples->text().toInt();
  const int maxSamples = ui->lineEdit_max_samples->text().toInt();
  // A maximum below the minimum is raised to it and marked: min 24 and max 8 turn max into 24, yet
  // this call still reports invalid and OK stays off until the next check.
  if (maxSamples < minSamples) {
    ui->lineEdit_max_samples->setText(QString::number(minSamples));
    markInvalid(ui->lineEdit_max_samples);
    valid = false;
  }
  // Each of these must be non-empty; their values are bounded only by the validators.
  for (QLineEdit* e : {ui->lineEdit_individual_identifier, ui->lineEdit_tag_identifier, ui->lineEdit_mdm_folder,
                       ui->lineEdit_burst_result_file, ui->lineEdit_min_samples, ui->lineEdit_max_samples,
                       ui->lineEdit_min_frequency})
    if (e->text().isEmpty()) {
      markInvalid(e);
      valid = false;
    }
  ui->buttonBox_cancel_ok->setEnabled(valid);
  return valid;
}

// Probes the folder for Inventa .csv records. In MDM mode it only offers to switch when such
// records are found, and the run may go on in either case; in Inventa mode a folder without them
// is refused with a warning.
bool FileConverterVectronicDialog::checkDataMatchesResource(QString& folder, bool mdm) {
  InventaProcessor probe(folder.toStdString(), "Collar", "Sensor range");
  const bool found = !probe.sorted_records(".csv").empty();
  if (mdm) {
    if (found && asker_->message(this, QMessageBox::Question, QStringLiteral("Folder contains Inventa data"),
                                 QStringLiteral("The folder seems to contain Inventa csv exports, but MDM processing is "
                                                "active.\nWould you like to switch to Inventa mode?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) == QMessageBox::Yes)
      ui->checkBox_mdm->setChecked(false);
    return true;
  }
  if (found) return true;
  asker_->message(this, QMessageBox::Warning, QStringLiteral("No valid Inventa data found"),
                  QStringLiteral("The folder seems to contain no valid Inventa csv exports.\nPlease check the 'MDM' "
                                 "checkbox if the folder contains Motion Data Monitor files."),
                  QMessageBox::Ok, QMessageBox::Ok);
  return false;
}

void FileConverterVectronicDialog::chooseFolder() {
  const QString folder = asker_->getExistingDirectory(this, QStringLiteral("Choose MDM folder"), QDir::homePath());
  if (folder.isEmpty()) return;
  ui->lineEdit_mdm_folder->setText(folder);
  checkPreconditions();
  QString chosen = folder;
  // Checked at once so a mode mismatch is reported on choosing, not only on OK; the result is not
  // used here.
  checkDataMatchesResource(chosen, ui->checkBox_mdm->isChecked());
}

void FileConverterVectronicDialog::chooseResultFile() {
  const QString file = asker_->getSaveFileName(this, QStringLiteral("Choose target file"),
                                               QDir::homePath() + QStringLiteral("/sample-acc.csv"), QString());
  if (file.isEmpty()) return;
  ui->lineEdit_burst_result_file->setText(file);
  checkPreconditions();
}

void FileConverterVectronicDialog::onOk() {
  // The fields and the folder are checked again, since the mode may have changed after the folder
  // was chosen.
  if (!checkPreconditions()) return;
  QString folder = ui->lineEdit_mdm_folder->text();
  if (!checkDataMatchesResource(folder, ui->checkBox_mdm->isChecked())) return;
  std::string input = folder.toStdString();
  std::string individual = ui->lineEdit_individual_identifier->text().toStdString();
  std::string tag = ui->lineEdit_tag_identifier->text().toStdString();
  // The study reader takes a file for acceleration bursts by its name only: a result under
  // any other name would be written and then fail to open.
  QString resultPath = ui->lineEdit_burst_result_file->text();
  if (!resultPath.endsWith(QLatin1String("acc.csv"), Qt::CaseInsensitive)) {
    // Example: "bursts.csv" and "bursts" both become "bursts-acc.csv", while "data.ACC.CSV" is
    // kept because the test ignores case.
    const QString completed =
        (resultPath.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? resultPath.chopped(4) : resultPath) +
        QStringLiteral("-acc.csv");
    asker_->message(this, QMessageBox::Information, QStringLiteral("Target file"),
                    QStringLiteral("The converted bursts are written to\n") + completed +
                        QStringLiteral("\nOnly a file whose name ends in \"acc.csv\" opens as acceleration data."),
                    QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    resultPath = completed;
    // The field is updated as well, so a later run uses the same name without another notice.
    ui->lineEdit_burst_result_file->setText(completed);
  }
  std::string result = resultPath.toStdString();
  std::string extension = ".csv";
  convertFile(input, individual, tag, result, ui->lineEdit_min_samples->text().toInt(),
              ui->lineEdit_max_samples->text().toInt(), ui->lineEdit_min_frequency->text().toDouble(), extension);
}

void FileConverterVectronicDialog::convertFile(std::string& inputFolder, std::string& individual, std::string& tag,
                                               std::string& resultFile, int minSamples, int maxSamples,
                                               double minFrequency, std::string& extension) {
  // The checkbox is read here, so a switch accepted in checkDataMatchesResource takes effect;
  // unchecked means Inventa processing.
  FileConverterVectronicRunnable job(inputFolder, individual, tag, resultFile, minSamples, maxSamples, minFrequency,
                                     extension, !ui->checkBox_mdm->isChecked());
  const QString path = QString::fromStdString(resultFile);
  // Declining the overwrite question returns before any progress dialog is made or the job runs.
  if (QFileInfo::exists(path) &&
      asker_->message(this, QMessageBox::Warning, QStringLiteral("Target file exists"),
                      QStringLiteral("Warning:\n") + path + QStringLiteral("\nexits. Overwrite?"),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Qt::PlainText) != QMessageBox::Yes)
    return;
  // Parented to the dialog, which deletes it along with itself. With autoReset off it does not
  // reset itself when the value reaches the maximum.
  auto* dialog = new QProgressDialog(this);
  dialog->setWindowTitle(QStringLiteral("MDM Conversion"));
  dialog->setModal(true);
  dialog->setAutoReset(false);
  dialog->setRange(0, 100);
  dialog->setValue(0);
  // OK is disabled during the run and enabled again afterwards without running checkPreconditions
  // again.
  ui->buttonBox_cancel_ok->setEnabled(false);
  // Returns when the run has ended, whatever value the progress reached.
  BackgroundProgressDialog::startWithDialog(this, &job, dialog);
  ui->buttonBox_cancel_ok->setEnabled(true);
  qInfo().noquote() << "Vectronic conversion:" << job.message();
  // Success gets an information box; a cancel and a failure differ only in icon and title, and
  // each shows the job's message.
  if (job.succeeded())
    asker_->message(this, QMessageBox::Information, QStringLiteral("Conversion done"), job.message(), QMessageBox::Ok,
                    QMessageBox::Ok, Qt::PlainText);
  else
    asker_->message(this, job.wasCancelled() ? QMessageBox::Information : QMessageBox::Warning,
                    job.wasCancelled() ? QStringLiteral("Conversion cancelled") : QStringLiteral("Conversion failed"),
                    job.message(), QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
}
