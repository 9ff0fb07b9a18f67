/*
 * Implements the download-parameter dialog. The constructor links each radio button to the enabled
 * state of its sub-widget, the quick-range buttons to both date fields, and every edit of a date
 * field to validation. Validated text is kept in startText_ and endText_ and is turned into
 * midnight-UTC milliseconds only when toModel reads the dialog. fromModel goes the other way and
 * writes dates as text; setText fires textChanged, so the validation slots also fill the stored
 * texts.
 */
#include "movebank/DownloadParameterDialog.h"

#include <QLineEdit>

#include <iostream>

#include "ui_DownloadParameterDialog.h"

namespace {
// Used both to parse typed text and to format dates written back, so text produced by fromModel
// and quickRange always passes validation.
const char* const kDateFormat = "yyyy-MM-dd";
}

DownloadParameterDialog::DownloadParameterDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DownloadParameterDialog>()) {
  ui->setupUi(this);
  // toggled carries the new checked state, so each sub-widget is enabled exactly while its radio
  // button is checked.
  connect(ui->radioButtonDownloadCompleteData, &QRadioButton::toggled, ui->widgetChunkDownload, &QWidget::setEnabled);
  connect(ui->radioButtonDownloadRestrictedByDateRange, &QRadioButton::toggled, ui->gridWidget,
          &QWidget::setEnabled);
  connect(ui->pushButtonLast30Days, &QPushButton::clicked, this, [this] { quickRange(30, "pushButtonLast30Days"); });
  connect(ui->pushButtonLast7Days, &QPushButton::clicked, this, [this] { quickRange(7, "pushButtonLast7Days"); });
  connect(ui->lineEditStartDate, &QLineEdit::textChanged, this, &DownloadParameterDialog::checkAndAssignStartDate);
  connect(ui->lineEditEndDate, &QLineEdit::textChanged, this, &DownloadParameterDialog::checkAndAssignEndDate);
}

DownloadParameterDialog::~DownloadParameterDialog() { std::cerr << "removing DownloadParameterDialog ui" << std::endl; }

void DownloadParameterDialog::checkAndAssign(QLineEdit* field, QString& stored) {
  const QString text = field->text();
  if (text.isEmpty()) {
    // The label promises that a date may be left empty: that bound is gone.
    field->setStyleSheet(validStyle_);
    stored.clear();
    return;
  }
  // A format mismatch and an impossible day both fail isValid here. In that case `stored` is left
  // untouched.
  if (QDateTime::fromString(text, QLatin1String(kDateFormat)).isValid()) {
    field->setStyleSheet(validStyle_);
    stored = text;
  } else {
    field->setStyleSheet(invalidStyle_);
  }
}

void DownloadParameterDialog::checkAndAssignStartDate() { checkAndAssign(ui->lineEditStartDate, startText_); }
void DownloadParameterDialog::checkAndAssignEndDate() { checkAndAssign(ui->lineEditEndDate, endText_); }

void DownloadParameterDialog::quickRange(int days, const char* name) {
  std::cerr << name << std::endl;
  const QDateTime now = clock_();
  // The start is `days` days before now and the end is the day after. With 7, the range runs from
  // seven days back to the start of tomorrow, so all of today lies inside it. Both dates come from
  // the local clock, but toModel reads them as UTC days.
  ui->lineEditStartDate->setText(now.addDays(-days).toString(QLatin1String(kDateFormat)));
  ui->lineEditEndDate->setText(now.addDays(1).toString(QLatin1String(kDateFormat)));
}

void DownloadParameterDialog::fromModel(const DownloadParameters& m) {
  ui->radioButtonDownloadCompleteData->setChecked(m.downloadCompleteData);
  ui->checkBoxEnableChunkDownload->setChecked(m.enableChunkDownload);
  ui->radioButtonDownloadUpdates->setChecked(m.downloadUpdates);
  ui->radioButtonDownloadRestrictedByDateRange->setChecked(m.downloadRestrictedByDateRange);
  ui->checkBoxOverwriteExisting->setChecked(m.overwriteExisting);
  // A negative timestamp means no bound and becomes an empty field. Any other value becomes the
  // UTC calendar day of that instant, so the time of day is dropped.
  auto dateText = [](long long t) {
    return t < 0 ? QString()
                 : QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).date().toString(QLatin1String(kDateFormat));
  };
  ui->lineEditStartDate->setText(dateText(m.startTimestamp));
  ui->lineEditEndDate->setText(dateText(m.endTimestamp));
}

long long DownloadParameterDialog::dayStartUtc(const QString& text) {
  const QDate date = QDateTime::fromString(text, QLatin1String(kDateFormat)).date();
  // Both empty and unparsable text give -1, the value for no bound.
  if (text.isEmpty() || !date.isValid()) return -1;
  // Midnight UTC of the parsed day: the epoch's own day gives 0, and each later day adds 86400000.
  return QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

DownloadParameters DownloadParameterDialog::toModel() const {
  DownloadParameters m;
  m.downloadCompleteData = ui->radioButtonDownloadCompleteData->isChecked();
  m.enableChunkDownload = ui->checkBoxEnableChunkDownload->isChecked();
  m.downloadUpdates = ui->radioButtonDownloadUpdates->isChecked();
  m.downloadRestrictedByDateRange = ui->radioButtonDownloadRestrictedByDateRange->isChecked();
  m.overwriteExisting = ui->checkBoxOverwriteExisting->isChecked();
  // Reads the stored texts rather than the fields, so a field showing red text contributes its
  // last valid date. The bounds are converted whichever radio button is checked.
  m.startTimestamp = dayStartUtc(startText_);
  m.endTimestamp = dayStartUtc(endText_);
  return m;
}
