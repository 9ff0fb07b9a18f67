/*
 * Keeps the report dialog's widgets and a ReportDialogModel in step. toGui fills the fields from a
 * model, and toModel reads them back, converting between yyyy-MM-dd text and UTC midnights in
 * milliseconds. The radio buttons enable one set of period fields. Every toggle and every edit of
 * a period field re-runs updateOkButton, which disables Ok, and shows periodProblem's reason as
 * its tooltip, while the active period does not read. The model-file chooser goes through a
 * WindowAsker, so a caller can answer it without a real dialog.
 */
#include "reports/ReportDialog.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QPushButton>
#include <QTimeZone>

#include <memory>

#include "app/WindowAsker.h"
#include "app/settings.h"
#include "ui_ReportDialog.h"

namespace {
constexpr int64_t kDayMs = 86400000;
// The dashes are quoted as literal text; one pattern serves parsing and printing, so a printed
// date reads back.
const QString kDatePattern = QStringLiteral("yyyy'-'MM'-'dd");

bool readsAsNonNegativeInt(const QString& text) {
  bool ok = false;
  // Trimmed and base 10 only: " 12 " passes, while an empty text, "1.5" and "-3" fail.
  const int n = text.trimmed().toInt(&ok, 10);
  return ok && n >= 0;
}
}  // namespace

QString ReportDialog::MillisToDate(int64_t millis) {
  return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).date().toString(kDatePattern);
}

int64_t ReportDialog::DateToMillis(const QString& date) {
  const QDate d = QDate::fromString(date, kDatePattern);
  if (!d.isValid()) return -1;
  // A valid date gives its UTC midnight; toModel adds a day minus 1 ms to turn an end date into
  // the end of that day.
  return QDateTime(d, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

ReportDialog::ReportDialog(QWidget* parent, WindowAsker* asker)
    : QDialog(parent), ui(new Ui_ReportDialog), asker_(asker) {
  ui->setupUi(this);
  // All period fields start disabled, and a radio toggle enables one set. The placeholder
  // "YYYY-MM-DD" does not read as a date, so with the absolute range chosen Ok stays disabled
  // until real dates are typed.
  ui->lineEdit_AbsoluteStartDate->setEnabled(false);
  ui->lineEdit_AbsoluteEndDate->setEnabled(false);
  ui->lineEdit_RelativeLastNDays->setEnabled(false);
  ui->lineEdit_AbsoluteStartDate->setText(QStringLiteral("YYYY-MM-DD"));
  ui->lineEdit_AbsoluteEndDate->setText(QStringLiteral("YYYY-MM-DD"));
  ui->lineEdit_RelativeLastNDays->setText(QStringLiteral("30"));
  ui->lineEdit_PendSomModelFilename->setText(QStringLiteral("Select a PendSOM model"));

  connect(ui->radioButton_RelativeRange, &QRadioButton::toggled, this, [this](bool) { enableRelativeRange(); });
  connect(ui->radioButton_AbsoluteRange, &QRadioButton::toggled, this, [this](bool) { enableAbsoluteRange(); });
  connect(ui->pushButton_loadPendSOMModel, &QPushButton::released, this,
          [this] { ui->lineEdit_PendSomModelFilename->setText(selectPendSomModelFile()); });
  // released comes from a click, not from setChecked, so setting the box elsewhere does not tick
  // or clear every report kind.
  connect(ui->checkBox_selectAll, &QCheckBox::released, this,
          [this] { selectAllReportItems(ui->checkBox_selectAll->isChecked()); });
  for (QLineEdit* e : {ui->lineEdit_AbsoluteStartDate, ui->lineEdit_AbsoluteEndDate, ui->lineEdit_RelativeLastNDays})
    connect(e, &QLineEdit::textChanged, this, [this] { updateOkButton(); });
  ui->checkBox_ReportBasicTrackStatistics->setChecked(true);
  // Sets Ok for the starting state; the button box exists once setupUi has run.
  updateOkButton();
}

ReportDialog::~ReportDialog() { delete ui; }

void ReportDialog::enableAbsoluteRange() {
  ui->lineEdit_RelativeLastNDays->setEnabled(false);
  ui->lineEdit_AbsoluteStartDate->setEnabled(true);
  ui->lineEdit_AbsoluteEndDate->setEnabled(true);
  updateOkButton();
}

void ReportDialog::enableRelativeRange() {
  ui->lineEdit_RelativeLastNDays->setEnabled(true);
  ui->lineEdit_AbsoluteStartDate->setEnabled(false);
  ui->lineEdit_AbsoluteEndDate->setEnabled(false);
  updateOkButton();
}

void ReportDialog::toGui(const ReportDialogModel& m) {
  // When the state changes, setChecked emits toggled, which enables the matching fields before
  // their texts are filled.
  ui->radioButton_AbsoluteRange->setChecked(m.dateRangeAbsolute);
  ui->lineEdit_AbsoluteStartDate->setText(MillisToDate(m.dateRangeAbsoluteStart));
  // An end stored as the day's last millisecond prints as that same day, so toGui after toModel
  // shows the end date that was typed.
  ui->lineEdit_AbsoluteEndDate->setText(MillisToDate(m.dateRangeAbsoluteEnd));
  ui->radioButton_RelativeRange->setChecked(m.dateRangeRelative);
  ui->lineEdit_RelativeLastNDays->setText(QString::number(m.dateRangeRelativeLastNDays));
  ui->checkBox_ReportBasicTrackStatistics->setChecked(m.reportBasicTrackStatistics);
  ui->checkBox_ReportScatterPlots->setChecked(m.reportScatterPlots);
  ui->checkBox_ReportTrackOnMap->setChecked(m.reportTrackOnMap);
  ui->checkBox_ReportActivityPlot->setChecked(m.reportActivityPlot);
  ui->checkBox_ReportMagneticFieldCalibration->setChecked(m.reportMagneticFieldCalibration);
  ui->checkBox_ReportApplyPendSomModel->setChecked(m.reportApplyPendSomModel);
  ui->checkBox_ReportTrackTrackDistances->setChecked(m.reportTrackTrackDistances);
  ui->lineEdit_PendSomModelFilename->setText(QString::fromStdString(m.pendSomModelFilename));
  updateOkButton();
}

void ReportDialog::toModel(ReportDialogModel& m) {
  m.dateRangeAbsolute = ui->radioButton_AbsoluteRange->isChecked();
  m.dateRangeAbsoluteStart = DateToMillis(ui->lineEdit_AbsoluteStartDate->text());
  // The end date is included: its last millisecond ends the period.
  const int64_t endDay = DateToMillis(ui->lineEdit_AbsoluteEndDate->text());
  // An unreadable end stays -1 instead of becoming the instant just before the following midnight.
  // A valid end at midnight D becomes D + 86,399,999.
  m.dateRangeAbsoluteEnd = endDay < 0 ? -1 : endDay + kDayMs - 1;
  m.dateRangeRelative = ui->radioButton_RelativeRange->isChecked();
  // Text that is not a number reads as 0; periodProblem keeps Ok disabled for it only while the
  // relative range is chosen.
  m.dateRangeRelativeLastNDays = ui->lineEdit_RelativeLastNDays->text().trimmed().toInt(nullptr, 10);
  m.reportBasicTrackStatistics = ui->checkBox_ReportBasicTrackStatistics->isChecked();
  m.reportScatterPlots = ui->checkBox_ReportScatterPlots->isChecked();
  m.reportTrackOnMap = ui->checkBox_ReportTrackOnMap->isChecked();
  m.reportActivityPlot = ui->checkBox_ReportActivityPlot->isChecked();
  m.reportMagneticFieldCalibration = ui->checkBox_ReportMagneticFieldCalibration->isChecked();
  m.reportApplyPendSomModel = ui->checkBox_ReportApplyPendSomModel->isChecked();
  m.reportTrackTrackDistances = ui->checkBox_ReportTrackTrackDistances->isChecked();
  m.pendSomModelFilename = ui->lineEdit_PendSomModelFilename->text().toStdString();
}

void ReportDialog::selectAllReportItems(bool state) {
  for (QCheckBox* b : {ui->checkBox_ReportBasicTrackStatistics, ui->checkBox_ReportScatterPlots,
                       ui->checkBox_ReportTrackOnMap, ui->checkBox_ReportMagneticFieldCalibration,
                       ui->checkBox_ReportApplyPendSomModel, ui->checkBox_ReportActivityPlot,
                       ui->checkBox_ReportTrackTrackDistances})
    b->setChecked(state);
}

QString ReportDialog::selectPendSomModelFile() {
  // Without a given asker, a real one is made here and freed on return.
  std::unique_ptr<WindowAsker> own;
  WindowAsker* asker = asker_;
  if (!asker) {
    own = std::make_unique<QtWindowAsker>();
    asker = own.get();
  }
  const QString name = asker->getOpenFileName(this, tr("Load PendSOM model"), settings().getLastDialogDirOrHome(),
                                              tr("Json (*.json)"));
  if (name.isEmpty()) {
    qDebug() << "no model was selected";
    // A cancelled choice returns an empty name, which the button's handler writes over the
    // previous file name.
    return QString();
  }
  return name;
}

QString ReportDialog::periodProblem() const {
  if (ui->radioButton_AbsoluteRange->isChecked()) {
    const int64_t start = DateToMillis(ui->lineEdit_AbsoluteStartDate->text());
    const int64_t end = DateToMillis(ui->lineEdit_AbsoluteEndDate->text());
    if (start < 0) return QStringLiteral("The start date is not a date of the form YYYY-MM-DD.");
    if (end < 0) return QStringLiteral("The end date is not a date of the form YYYY-MM-DD.");
    // Both values are midnights, so a start and end on the same day pass.
    if (start > end) return QStringLiteral("The start date lies after the end date.");
  } else if (ui->radioButton_RelativeRange->isChecked()) {
    if (!readsAsNonNegativeInt(ui->lineEdit_RelativeLastNDays->text()))
      return QStringLiteral("The number of days is not a whole number of 0 or more.");
  }
  // With neither range chosen there is nothing to check.
  return QString();
}

void ReportDialog::updateOkButton() {
  QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
  // A button box without an Ok button leaves nothing to update.
  if (!ok) return;
  const QString problem = periodProblem();
  ok->setEnabled(problem.isEmpty());
  // An empty problem clears the tooltip.
  ok->setToolTip(problem);
}
