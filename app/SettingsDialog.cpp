/*
 * A modal settings dialog. Ui_SettingsDialog builds six tab pages of controls in code, the
 * constructor fills them from a settings object and wires the buttons, and OK writes the values
 * back. All number fields share one plain-digit locale, both for their validators and for reading
 * them. The two burst-length fields correct each other when editing finishes. OK first runs
 * validate. A refusal shows the reason above the buttons, switches to the tab of the failing field
 * and keeps the dialog open. Only an accepted OK stores anything and emits settingsChanged; Cancel
 * rejects without writing.
 */
#include "app/SettingsDialog.h"

#include "app/settings.h"

#include <QCheckBox>
#include <QDebug>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

// The form: every control of the dialog, owned by the dialog through Qt's parent chain.
class Ui_SettingsDialog {
public:
  // The pages hang off this tab widget; addTab makes it their parent.
  QTabWidget* tabWidget = nullptr;
  QPushButton* settings_cancel = nullptr;
  QPushButton* settings_ok = nullptr;
  // Hidden until onSettingsOK refuses. validationError reads its text only while it is shown.
  QLabel* settings_error = nullptr;

  QWidget* paths = nullptr;
  QLabel* working_directory_label = nullptr;
  // Filled by the constructor with the app data location; onSettingsOK does not store it.
  QLineEdit* working_directory_value = nullptr;

  QWidget* visuals = nullptr;
  QLabel* label_7 = nullptr;
  QLabel* label = nullptr;
  // The two radio buttons share the visuals page, so Qt's auto-exclusive behaviour lets at most
  // one be checked. Neither is checked when the stored type matches neither.
  QRadioButton* renderIMUAsTag = nullptr;
  QRadioButton* renderIMUAsBird = nullptr;
  QCheckBox* showIMUGround = nullptr;
  QLabel* label_6 = nullptr;
  QLabel* label_8 = nullptr;
  // Disabled in setupUi. OK writes it back only when it parses as a non-negative whole number.
  QLineEdit* lineEdit_track_interpolation_delta_minutes = nullptr;

  QWidget* map = nullptr;
  QLabel* label_4 = nullptr;
  QCheckBox* map_show_coordinates = nullptr;
  QCheckBox* map_show_ind_ids = nullptr;
  QCheckBox* map_use_individual_color = nullptr;
  QLabel* label_11 = nullptr;
  QPushButton* pushButton_selectWatermark = nullptr;
  // Holds the chosen watermark path. When it is empty, the placeholder shows.
  QLineEdit* lineEdit_watermark = nullptr;

  QWidget* import = nullptr;
  QLabel* label_9 = nullptr;
  QLabel* label_3 = nullptr;
  // Validated to the LIMIT burst range, and corrected against the maximum when editing finishes.
  QLineEdit* editMinBurstSamples = nullptr;
  QLabel* label_2 = nullptr;
  // Validated to the LIMIT burst range, and corrected against the minimum when editing finishes.
  QLineEdit* editMaxBurstSamples = nullptr;
  QPushButton* pushButton_resetSampleRange = nullptr;
  QPushButton* pushButton_freeSampleRange = nullptr;
  QLabel* label_10 = nullptr;
  QLabel* label_filter_outliers_by_annotation = nullptr;
  QCheckBox* checkBox_outlierFilter = nullptr;
  QLabel* label_filter_outliers_by_status = nullptr;
  QCheckBox* checkBox_outlierFilter_by_status_type = nullptr;
  QLabel* label_outliers_by_speed_threshold = nullptr;
  QCheckBox* checkBox_outlierFilter_by_speed = nullptr;
  // Metres per second, validated to the LIMIT speed range. Every text change refreshes the km/h
  // field next to it.
  QLineEdit* lineEdit_outlier_speed_threshold = nullptr;
  QLabel* label_15 = nullptr;
  // Disabled: a km/h view of the m/s field, written only by updateSpeedKmh.
  QLineEdit* lineEdit_outlier_speed_threshold_kmh = nullptr;
  QLabel* label_16 = nullptr;

  QWidget* downloads = nullptr;
  QLabel* label_14 = nullptr;
  QCheckBox* checkBox_confirmOpeningDownloads = nullptr;

  QWidget* eobsdm = nullptr;
  QLabel* label_12 = nullptr;
  // Filled from settings or from the folder picker, and stored as typed on OK.
  QLineEdit* lineEdit_eobs_archive_path = nullptr;
  QPushButton* pushButton_choose_eobs_archive_path = nullptr;
  QLabel* label_13 = nullptr;
  QLineEdit* lineEdit_eobs_decoder_path = nullptr;
  // Like the archive row: the field is filled from settings or from the file picker, and stored as
  // typed.
  QPushButton* pushButton_choose_eobs_decoder_path = nullptr;

  // Creates every control with its page as parent and lays them out. It must run before any
  // pointer here is used, since they all start null.
  void setupUi(QDialog* dlg);

private:
  template <class W>
  static W* make(QWidget* parent, const char* name) {
    // Each widget gets an object name equal to its field name, so it can be found by that name.
    W* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
  }
  template <class W>
  static W* make(QWidget* parent, const char* name, const QString& text) {
    // Only for widget types that have setText, such as labels, buttons, check boxes and line
    // edits; any other type fails to compile.
    W* w = make<W>(parent, name);
    w->setText(text);
    return w;
  }
  // A section heading: a greyed label followed by a horizontal line.
  static QLabel* heading(QWidget* page, QGridLayout* grid, int row, const char* name,
                         const QString& text) {
    // A heading takes two grid rows, row and row + 1, both spanning four columns, so each page
    // puts its next controls at row + 2.
    QLabel* l = make<QLabel>(page, name, text);
    l->setEnabled(false);
    grid->addWidget(l, row, 0, 1, 4);
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, row + 1, 0, 1, 4);
    return l;
  }
};

void Ui_SettingsDialog::setupUi(QDialog* dlg) {
  dlg->setObjectName(QStringLiteral("SettingsDialog"));
  dlg->setWindowTitle(QStringLiteral("Settings"));
  // Application modal: while the dialog is open, it blocks input to every other window of the
  // application.
  dlg->setWindowModality(Qt::ApplicationModal);
  dlg->resize(666, 403);
  dlg->setMinimumSize(570, 280);

  // The outer column holds the tabs, then the error label, then the button row, in the order they
  // are added.
  auto* outer = new QVBoxLayout(dlg);
  tabWidget = make<QTabWidget>(dlg, "tabWidget");
  outer->addWidget(tabWidget);

  // Paths
  paths = make<QWidget>(tabWidget, "paths");
  {
    auto* g = new QGridLayout(paths);
    working_directory_label =
        make<QLabel>(paths, "working_directory_label", QStringLiteral("working directory\n(cannot be changed)"));
    working_directory_value = make<QLineEdit>(paths, "working_directory_value");
    working_directory_value->setToolTip(QStringLiteral("(cannot be changed)"));
    g->addWidget(working_directory_label, 0, 0);
    g->addWidget(working_directory_value, 0, 1);
    // Row 1 takes the spare height, so the path row stays at the top when the page grows.
    g->setRowStretch(1, 1);
  }
  tabWidget->addTab(paths, QStringLiteral("Paths"));

  // Visuals
  visuals = make<QWidget>(tabWidget, "visuals");
  {
    auto* g = new QGridLayout(visuals);
    // The heading fills rows 0 and 1, so the IMU controls start at row 2.
    label_7 = heading(visuals, g, 0, "label_7", QStringLiteral("IMU Visuals"));
    label = make<QLabel>(visuals, "label", QStringLiteral("show IMU as"));
    renderIMUAsTag = make<QRadioButton>(visuals, "renderIMUAsTag", QStringLiteral("tag"));
    renderIMUAsBird = make<QRadioButton>(visuals, "renderIMUAsBird", QStringLiteral("bird"));
    g->addWidget(label, 2, 0);
    g->addWidget(renderIMUAsTag, 2, 1);
    g->addWidget(renderIMUAsBird, 2, 2);
    showIMUGround = make<QCheckBox>(visuals, "showIMUGround", QStringLiteral("show base grid"));
    g->addWidget(showIMUGround, 3, 1, 1, 2);
    label_6 = heading(visuals, g, 4, "label_6", QStringLiteral("Path Visuals"));
    label_8 = make<QLabel>(visuals, "label_8", QStringLiteral("Track Interpolation\nInterval (minutes)"));
    // The interval label and field are disabled: the stored value shows but cannot be edited here.
    label_8->setEnabled(false);
    lineEdit_track_interpolation_delta_minutes =
        make<QLineEdit>(visuals, "lineEdit_track_interpolation_delta_minutes");
    lineEdit_track_interpolation_delta_minutes->setEnabled(false);
    lineEdit_track_interpolation_delta_minutes->setToolTip(
        QStringLiteral("do not interpolate gps fixes that are further apart than x minutes"));
    g->addWidget(label_8, 6, 0);
    g->addWidget(lineEdit_track_interpolation_delta_minutes, 6, 1, 1, 2);
    // The empty row 7 absorbs spare height so the controls stay packed at the top.
    g->setRowStretch(7, 1);
  }
  tabWidget->addTab(visuals, QStringLiteral("Visuals"));

  // Map
  map = make<QWidget>(tabWidget, "map");
  {
    auto* g = new QGridLayout(map);
    label_4 = heading(map, g, 0, "label_4", QStringLiteral("Entity Labels"));
    map_show_coordinates = make<QCheckBox>(
        map, "map_show_coordinates",
        QStringLiteral("show coordinates next to individual (shortcut: 'c' on map)"));
    map_show_coordinates->setToolTip(QStringLiteral("show coordinates next to an entity"));
    map_show_ind_ids = make<QCheckBox>(
        map, "map_show_ind_ids", QStringLiteral("show name/id next to individual (shortcut 'l' on map)"));
    map_show_ind_ids->setToolTip(QStringLiteral("show name and id next to an entity"));
    map_use_individual_color = make<QCheckBox>(
        map, "map_use_individual_color",
        QStringLiteral("use individual color for point, coordinate and name"));
    g->addWidget(map_show_coordinates, 2, 0, 1, 4);
    g->addWidget(map_show_ind_ids, 3, 0, 1, 4);
    g->addWidget(map_use_individual_color, 4, 0, 1, 4);
    // The watermark heading takes rows 5 and 6, so the Choose row is row 7.
    label_11 = heading(map, g, 5, "label_11", QStringLiteral("Watermark"));
    pushButton_selectWatermark = make<QPushButton>(map, "pushButton_selectWatermark", QStringLiteral("Choose"));
    lineEdit_watermark = make<QLineEdit>(map, "lineEdit_watermark");
    // A placeholder, not a text, so it can never be stored as a path.
    lineEdit_watermark->setPlaceholderText(QStringLiteral("choose a custom watermark"));
    g->addWidget(pushButton_selectWatermark, 7, 0);
    g->addWidget(lineEdit_watermark, 7, 1, 1, 3);
    g->setRowStretch(8, 1);
  }
  tabWidget->addTab(map, QStringLiteral("Map"));

  // Import
  import = make<QWidget>(tabWidget, "import");
  {
    // Rows 0 and 1 hold the burst heading, rows 2 and 3 the sample fields with their buttons, rows
    // 4 and 5 the outlier heading, and rows 6 to 8 the filters.
    auto* g = new QGridLayout(import);
    label_9 = heading(import, g, 0, "label_9",
                      QStringLiteral("Continuous Burst Data (Vectronic, Ornitela, Milsar, Technosmart)"));
    label_3 = make<QLabel>(import, "label_3", QStringLiteral("minimum number of samples\nfor detected bursts"));
    editMinBurstSamples = make<QLineEdit>(import, "editMinBurstSamples");
    label_2 = make<QLabel>(import, "label_2", QStringLiteral("maximum number of samples\nfor detected bursts"));
    editMaxBurstSamples = make<QLineEdit>(import, "editMaxBurstSamples");
    pushButton_resetSampleRange =
        make<QPushButton>(import, "pushButton_resetSampleRange", QStringLiteral("Defaults"));
    pushButton_resetSampleRange->setToolTip(QStringLiteral("reset burst length constraints"));
    pushButton_freeSampleRange = make<QPushButton>(import, "pushButton_freeSampleRange", QStringLiteral("Free"));
    pushButton_freeSampleRange->setToolTip(QStringLiteral("detect arbitrary burst lengths"));
    g->addWidget(label_3, 2, 0);
    g->addWidget(editMinBurstSamples, 2, 1);
    g->addWidget(pushButton_resetSampleRange, 2, 2);
    g->addWidget(label_2, 3, 0);
    g->addWidget(editMaxBurstSamples, 3, 1);
    g->addWidget(pushButton_freeSampleRange, 3, 2);

    label_10 = heading(import, g, 4, "label_10", QStringLiteral("Outlier Handling"));
    label_filter_outliers_by_annotation = make<QLabel>(
        import, "label_filter_outliers_by_annotation",
        QStringLiteral("filter outliers by annotation\n(manual/import)"));
    const QString annotTip = QStringLiteral(
        "filter outliers marked 'true' in movebank columns 'manually-marked-outlier' or "
        "'import-marked-outlier'");
    label_filter_outliers_by_annotation->setToolTip(annotTip);
    label_filter_outliers_by_annotation->setStatusTip(annotTip);
    checkBox_outlierFilter = make<QCheckBox>(import, "checkBox_outlierFilter");
    label_filter_outliers_by_status = make<QLabel>(import, "label_filter_outliers_by_status",
                                                   QStringLiteral("filter outliers by status/type"));
    checkBox_outlierFilter_by_status_type = make<QCheckBox>(import, "checkBox_outlierFilter_by_status_type");
    label_outliers_by_speed_threshold = make<QLabel>(
        import, "label_outliers_by_speed_threshold", QStringLiteral("filter outliers by speed threshold"));
    checkBox_outlierFilter_by_speed = make<QCheckBox>(import, "checkBox_outlierFilter_by_speed");
    lineEdit_outlier_speed_threshold = make<QLineEdit>(import, "lineEdit_outlier_speed_threshold");
    label_15 = make<QLabel>(import, "label_15", QStringLiteral("m/s"));
    lineEdit_outlier_speed_threshold_kmh = make<QLineEdit>(import, "lineEdit_outlier_speed_threshold_kmh");
    lineEdit_outlier_speed_threshold_kmh->setEnabled(false);
    label_16 = make<QLabel>(import, "label_16", QStringLiteral("km/h"));
    g->addWidget(label_filter_outliers_by_annotation, 6, 0);
    g->addWidget(checkBox_outlierFilter, 6, 1);
    g->addWidget(label_filter_outliers_by_status, 7, 0);
    g->addWidget(checkBox_outlierFilter_by_status_type, 7, 1);
    g->addWidget(label_outliers_by_speed_threshold, 8, 0);
    // The speed row is a nested layout spanning columns 1 to 3 of grid row 8: check box, m/s
    // field, unit, km/h field, unit. addLayout hands it to the grid, which then owns it.
    auto* speedRow = new QHBoxLayout();
    speedRow->addWidget(checkBox_outlierFilter_by_speed);
    speedRow->addWidget(lineEdit_outlier_speed_threshold);
    speedRow->addWidget(label_15);
    speedRow->addWidget(lineEdit_outlier_speed_threshold_kmh);
    speedRow->addWidget(label_16);
    g->addLayout(speedRow, 8, 1, 1, 3);
    g->setRowStretch(9, 1);
  }
  tabWidget->addTab(import, QStringLiteral("Import"));

  // Downloads
  downloads = make<QWidget>(tabWidget, "downloads");
  {
    // A single row with the confirmation switch; the stretch below keeps it at the top.
    auto* g = new QGridLayout(downloads);
    label_14 = make<QLabel>(downloads, "label_14", QStringLiteral("Confirm opening of downloaded projects"));
    checkBox_confirmOpeningDownloads =
        make<QCheckBox>(downloads, "checkBox_confirmOpeningDownloads", QStringLiteral("Always confirm"));
    g->addWidget(label_14, 0, 0);
    g->addWidget(checkBox_confirmOpeningDownloads, 0, 1);
    g->setRowStretch(1, 1);
  }
  tabWidget->addTab(downloads, QStringLiteral("Downloads"));

  // e-obs Data Management
  eobsdm = make<QWidget>(tabWidget, "eobsdm");
  {
    // Each row is a label, a path field and a Choose button, in columns 0 to 2.
    auto* g = new QGridLayout(eobsdm);
    label_12 = make<QLabel>(eobsdm, "label_12", QStringLiteral("e-obs Archive Path"));
    lineEdit_eobs_archive_path = make<QLineEdit>(eobsdm, "lineEdit_eobs_archive_path");
    pushButton_choose_eobs_archive_path =
        make<QPushButton>(eobsdm, "pushButton_choose_eobs_archive_path", QStringLiteral("Choose"));
    label_13 = make<QLabel>(eobsdm, "label_13", QStringLiteral("e-obs Decoder Path"));
    lineEdit_eobs_decoder_path = make<QLineEdit>(eobsdm, "lineEdit_eobs_decoder_path");
    pushButton_choose_eobs_decoder_path =
        make<QPushButton>(eobsdm, "pushButton_choose_eobs_decoder_path", QStringLiteral("Choose"));
    g->addWidget(label_12, 0, 0);
    g->addWidget(lineEdit_eobs_archive_path, 0, 1);
    g->addWidget(pushButton_choose_eobs_archive_path, 0, 2);
    g->addWidget(label_13, 1, 0);
    g->addWidget(lineEdit_eobs_decoder_path, 1, 1);
    g->addWidget(pushButton_choose_eobs_decoder_path, 1, 2);
    g->setRowStretch(2, 1);
  }
  tabWidget->addTab(eobsdm, QStringLiteral("e-obs Data Management"));

  // Why OK was refused, shown above the buttons.
  settings_error = make<QLabel>(dlg, "settings_error");
  // A fixed red colour and word wrap, since the messages from validate are full sentences.
  settings_error->setStyleSheet(QStringLiteral("color: #b00020;"));
  settings_error->setWordWrap(true);
  // Starts hidden, so the dialog opens without space for it; onSettingsOK shows it on a refusal.
  settings_error->hide();
  outer->addWidget(settings_error);

  auto* buttons = new QHBoxLayout();
  // The stretch pushes Cancel and OK to the right end of the row.
  buttons->addStretch(1);
  settings_cancel = make<QPushButton>(dlg, "settings_cancel", QStringLiteral("Cancel"));
  settings_ok = make<QPushButton>(dlg, "settings_ok", QStringLiteral("OK"));
  buttons->addWidget(settings_cancel);
  buttons->addWidget(settings_ok);
  outer->addLayout(buttons);

  // The Map page is the one shown first, not the first tab.
  tabWidget->setCurrentWidget(map);
}

namespace {

// The one locale of the number fields, for their validators and for reading them: plain
// digits. A validator of the user's locale would accept "2,000", which the reader then could
// not read, so the value stored would differ from the one shown.
QLocale numberLocale() {
  QLocale c = QLocale::c();
  // OmitGroupSeparator keeps the numbers written into fields free of separators;
  // RejectGroupSeparator makes the validator and toInt refuse them in input.
  c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return c;
}

QIntValidator* numberValidator(int lo, int hi, QLineEdit* field) {
  // The validator is parented to its field and goes with it. Only values from lo to hi are
  // Acceptable; partial input such as an empty text is only Intermediate, so the field keeps
  // accepting keystrokes.
  auto* v = new QIntValidator(lo, hi, field);
  v->setLocale(numberLocale());
  return v;
}

// A field's text as an integer; a text that is no number counts as 0.
int fieldInt(const QLineEdit* e) {
  bool ok = false;
  // Example: an empty text or "abc" gives 0, which the burst handlers then raise to the lower
  // limit.
  const int v = numberLocale().toInt(e->text(), &ok);
  return ok ? v : 0;
}

bool acceptable(const QLineEdit* e) {
  // A field without a validator always passes. validate needs a modifiable text and cursor
  // position, hence the copies. Only Acceptable passes, so empty or out-of-range text fails.
  if (!e->validator()) return true;
  QString t = e->text();
  int pos = 0;
  return e->validator()->validate(t, pos) == QValidator::Acceptable;
}

// Tooltips of the two burst-length fields, set in the constructor.
const QString kMinTip = QStringLiteral(
    "Non-burst data is subject to autodetection of (pseudo) burst boundaries.\n"
    "Pendrova filters bursts shorter than the given amount of samples while loading the data.\n"
    "Effective when data is reloaded.");

const QString kMaxTip = QStringLiteral(
    "Non-burst data is subject to auto-detection of (pseudo) burst boundaries.\n"
    "PendSOM and annotation tools work on the level of bursts.\n"
    "The burst length corresponds to the minimum annotation length.\n"
    "For example, at 40Hz sampling, setting the limit to 80 samples resolution implies a minimal "
    "annotation length\nof 2 seconds. Similarly, 80 samples for 1Hz data would set the granularity "
    "to roughly 80 seconds.");

}  // namespace

// ui is created in the initialiser list and filled by setupUi before any line below touches a
// control.
SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent), ui(new Ui_SettingsDialog) {
  ui->setupUi(this);
  // The path is computed each time the dialog is built, not read from settings.
  ui->working_directory_value->setText(
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

  ui->editMinBurstSamples->setToolTip(kMinTip);
  ui->editMaxBurstSamples->setToolTip(kMaxTip);
  // Both burst fields get the full LIMIT range. The rule min <= max is kept by the editingFinished
  // handlers and checked again by validate.
  ui->editMinBurstSamples->setValidator(numberValidator(
      settings::LIMIT_MIN_BURST_SAMPLES, settings::LIMIT_MAX_BURST_SAMPLES, ui->editMinBurstSamples));
  ui->editMaxBurstSamples->setValidator(numberValidator(
      settings::LIMIT_MIN_BURST_SAMPLES, settings::LIMIT_MAX_BURST_SAMPLES, ui->editMaxBurstSamples));
  // editingFinished fires when Return is pressed or focus leaves the field, so each correction
  // happens after the user is done typing.
  connect(ui->editMinBurstSamples, &QLineEdit::editingFinished, this,
          &SettingsDialog::onEditMinBurstLength);
  connect(ui->editMaxBurstSamples, &QLineEdit::editingFinished, this,
          &SettingsDialog::onEditMaxBurstLength);

  connect(ui->pushButton_selectWatermark, &QPushButton::clicked, this,
          [this] { ui->lineEdit_watermark->setText(selectCustomWatermark()); });
  connect(ui->pushButton_resetSampleRange, &QPushButton::clicked, this,
          &SettingsDialog::burst_sample_defaults);
  // Free sets both fields to the widest allowed range, while Defaults uses the import defaults.
  // Neither button stores anything until OK.
  connect(ui->pushButton_freeSampleRange, &QPushButton::clicked, this, [this] {
    ui->editMinBurstSamples->setText(QString::number(settings::LIMIT_MIN_BURST_SAMPLES));
    ui->editMaxBurstSamples->setText(QString::number(settings::LIMIT_MAX_BURST_SAMPLES));
  });
  connect(ui->pushButton_choose_eobs_archive_path, &QPushButton::clicked, this, [this] {
    // An empty result means the picker was cancelled, and the field keeps its old path.
    const QString p = chooseEobsDMArchivePath();
    if (!p.isEmpty()) ui->lineEdit_eobs_archive_path->setText(p);
  });
  connect(ui->pushButton_choose_eobs_decoder_path, &QPushButton::clicked, this, [this] {
    // As for the archive path, a cancelled picker leaves the field unchanged.
    const QString p = chooseEobsDMDecoderPath();
    if (!p.isEmpty()) ui->lineEdit_eobs_decoder_path->setText(p);
  });

  ui->showIMUGround->setToolTip(QStringLiteral("show the grid below the visualisation"));
  ui->checkBox_outlierFilter->setToolTip(QStringLiteral("Remove outliers marked in Movebank"));
  ui->checkBox_outlierFilter_by_status_type->setToolTip(
      QStringLiteral("Filter outliers by tag status, e.g. type-of-fix header"));
  ui->lineEdit_outlier_speed_threshold->setToolTip(QStringLiteral(
      "Filter gps fixes that exceed locations reachable at the defined speed (m/s).\n"
      "Applied when loading the data."));

  {
    // One settings object, in its own block, reads every stored value shown by the controls below.
    settings s;
    const settings::IMUTYPE t = s.getIMURenderType();
    // When the stored type is neither value, no radio button is checked; OK then logs a warning
    // and stores no type.
    if (t == settings::IMU_TAG) ui->renderIMUAsTag->setChecked(true);
    if (t == settings::IMU_BIRD) ui->renderIMUAsBird->setChecked(true);
    ui->showIMUGround->setChecked(s.getIMUShowGround());
    ui->lineEdit_track_interpolation_delta_minutes->setText(
        QString::number(s.getTrackInterpolationMinutes()));
    ui->map_show_coordinates->setChecked(s.getShowCoordinates());
    ui->map_show_ind_ids->setChecked(s.getShowIndividualIds());
    ui->map_use_individual_color->setChecked(s.getUseIndividualColor());
    ui->checkBox_outlierFilter->setChecked(s.getFilterOutliersByAnnotation());
    ui->checkBox_outlierFilter_by_status_type->setChecked(s.getFilterOutliersByTypeStatus());
    ui->checkBox_outlierFilter_by_speed->setChecked(s.getFilterOutliersBySpeed());
    ui->checkBox_confirmOpeningDownloads->setChecked(s.getConfirmOpeningDownloads());

    // The speed validator is set before the stored value is written into the field.
    ui->lineEdit_outlier_speed_threshold->setValidator(
        numberValidator(settings::LIMIT_MIN_SPEED_THRESHOLD, settings::LIMIT_MAX_SPEED_THRESHOLD,
                        ui->lineEdit_outlier_speed_threshold));
    ui->lineEdit_outlier_speed_threshold->setText(
        QString::number(s.getFilterOutliersBySpeedThreshold()));
    // Called by hand because the textChanged connection comes after setText; without this call the
    // km/h field would start empty.
    updateSpeedKmh(ui->lineEdit_outlier_speed_threshold->text());
    connect(ui->lineEdit_outlier_speed_threshold, &QLineEdit::textChanged, this,
            &SettingsDialog::updateSpeedKmh);

    ui->lineEdit_watermark->setText(s.getCustomLogo());
    // Loads the stored min and max into the burst fields, after their validators were set.
    loadBurstSampleSettings(s);
    ui->lineEdit_eobs_archive_path->setText(s.getEobsDMArchivePath());
    ui->lineEdit_eobs_decoder_path->setText(s.getEobsDMDecoderPath());
  }

  connect(ui->settings_ok, &QPushButton::clicked, this, &SettingsDialog::onSettingsOK);
  connect(ui->settings_cancel, &QPushButton::clicked, this, &SettingsDialog::onSettingsCancel);
  // As the default button, OK is pressed by Return in the dialog and goes through validate like a
  // click.
  ui->settings_ok->setDefault(true);
}

// The form only holds pointers. The widgets are children of the dialog and are deleted with it
// afterwards.
SettingsDialog::~SettingsDialog() { delete ui; }

void SettingsDialog::burst_sample_defaults() {
  // Only the fields change; the values reach settings on OK.
  ui->editMinBurstSamples->setText(QString::number(settings::IMPORT_DEFAULT_MIN_BURST_SAMPLES));
  ui->editMaxBurstSamples->setText(QString::number(settings::IMPORT_DEFAULT_MAX_BURST_SAMPLES));
}

void SettingsDialog::loadBurstSampleSettings(settings& s) {
  // Writes the stored min and max into the fields as plain numbers.
  ui->editMinBurstSamples->setText(QString::number(s.getMinBurstSamples()));
  ui->editMaxBurstSamples->setText(QString::number(s.getMaxBurstSamples()));
}

QString SettingsDialog::validationError() const {
  // Empty while no refusal is shown; after a refused OK, it holds the reason.
  return ui->settings_error->isHidden() ? QString() : ui->settings_error->text();
}

void SettingsDialog::updateSpeedKmh(const QString& text) {
  bool ok = false;
  const int v = numberLocale().toInt(text, &ok);
  // A text that is no number leaves the km/h field as it was. Example: 10 m/s gives 36 km/h;
  // format 'g' with six significant digits drops trailing zeros.
  if (ok) ui->lineEdit_outlier_speed_threshold_kmh->setText(QString::number(v * 3.6, 'g', 6));
}

// Raises the minimum to at least LIMIT_MIN_BURST_SAMPLES and, when the maximum field is
// Acceptable, lowers it to the maximum. Example: min 500 and max 200 give 200. An emptied minimum
// reads as 0 and becomes LIMIT_MIN_BURST_SAMPLES, because an Acceptable maximum is never below
// that. The result is always written back, even when unchanged.
void SettingsDialog::onEditMinBurstLength() {
  const int mn = fieldInt(ui->editMinBurstSamples);
  const int mx = fieldInt(ui->editMaxBurstSamples);
  std::cerr << "SettingsDialog::onEditMinBurstLength" << std::endl;
  std::cerr << mn << "," << mx << std::endl;
  int v = std::max(mn, settings::LIMIT_MIN_BURST_SAMPLES);
  // Compare with the other bound only when it holds a valid number: an emptied
  // maximum must not drag the minimum down to 0.
  if (acceptable(ui->editMaxBurstSamples)) v = std::min(v, mx);
  ui->editMinBurstSamples->setText(QString::number(v));
}

// The mirror of onEditMinBurstLength: raises the maximum to at least LIMIT_MIN_BURST_SAMPLES, and
// to the minimum when that field is Acceptable. Example: min 100 and max 50 give 100.
void SettingsDialog::onEditMaxBurstLength() {
  const int mn = fieldInt(ui->editMinBurstSamples);
  const int mx = fieldInt(ui->editMaxBurstSamples);
  std::cerr << "SettingsDialog::onEditMaxBurstLength" << std::endl;
  std::cerr << mn << "," << mx << std::endl;
  int v = std::max(mx, settings::LIMIT_MIN_BURST_SAMPLES);
  if (acceptable(ui->editMinBurstSamples)) v = std::max(v, mn);
  ui->editMaxBurstSamples->setText(QString::number(v));
}

// Checks the fields in a fixed order and returns the message of the first failure, with *field set
// to that field. When everything passes it returns an empty string and leaves *field untouched.
// field must point to a writable pointer.
QString SettingsDialog::validate(QLineEdit** field) const {
  const auto range = [](int lo, int hi) {
    return QStringLiteral("a whole number from %1 to %2").arg(lo).arg(hi);
  };
  if (!acceptable(ui->editMinBurstSamples)) {
    *field = ui->editMinBurstSamples;
    return QStringLiteral("The minimum number of samples for detected bursts must be ") +
           range(settings::LIMIT_MIN_BURST_SAMPLES, settings::LIMIT_MAX_BURST_SAMPLES) + ".";
  }
  if (!acceptable(ui->editMaxBurstSamples)) {
    *field = ui->editMaxBurstSamples;
    return QStringLiteral("The maximum number of samples for detected bursts must be ") +
           range(settings::LIMIT_MIN_BURST_SAMPLES, settings::LIMIT_MAX_BURST_SAMPLES) + ".";
  }
  // Reached only when both burst fields are Acceptable, so both reads are real numbers, not the 0
  // that fieldInt gives for bad text.
  if (fieldInt(ui->editMinBurstSamples) > fieldInt(ui->editMaxBurstSamples)) {
    *field = ui->editMinBurstSamples;
    return QStringLiteral(
        "The minimum number of samples for detected bursts must not exceed the maximum.");
  }
  // The speed field is checked last, so burst errors are reported first.
  if (!acceptable(ui->lineEdit_outlier_speed_threshold)) {
    *field = ui->lineEdit_outlier_speed_threshold;
    return QStringLiteral("The speed threshold must be ") +
           range(settings::LIMIT_MIN_SPEED_THRESHOLD, settings::LIMIT_MAX_SPEED_THRESHOLD) +
           " (m/s).";
  }
  return QString();
}

void SettingsDialog::onSettingsOK() {
  QLineEdit* bad = nullptr;
  // Every failing branch of validate sets bad, so bad is non-null whenever error is not empty.
  const QString error = validate(&bad);
  if (!error.isEmpty()) {
    // Refuse: store nothing, keep the dialog open and point at the field.
    ui->settings_error->setText(error);
    ui->settings_error->show();
    // Each checked field was created with its tab page as parent, so that parent is the page to
    // show.
    if (QWidget* page = bad->parentWidget()) ui->tabWidget->setCurrentWidget(page);
    bad->setFocus();
    bad->selectAll();
    return;
  }
  // Clears any earlier refusal before the values are stored.
  ui->settings_error->clear();
  ui->settings_error->hide();

  settings s;
  // With neither button checked, the stored type is left as it was and a warning is logged.
  if (ui->renderIMUAsBird->isChecked())
    s.setIMURenderType(settings::IMU_BIRD);
  else if (ui->renderIMUAsTag->isChecked())
    s.setIMURenderType(settings::IMU_TAG);
  else
    qWarning("check settings for renderIMUAs");

  s.setIMUShowGround(ui->showIMUGround->isChecked());
  s.setShowCoordinates(ui->map_show_coordinates->isChecked());
  s.setShowIndividualIds(ui->map_show_ind_ids->isChecked());
  s.setUseIndividualColor(ui->map_use_individual_color->isChecked());
  // validate has passed, so both counts lie in the LIMIT range here and min <= max.
  s.setMinBurstSamples(fieldInt(ui->editMinBurstSamples));
  s.setMaxBurstSamples(fieldInt(ui->editMaxBurstSamples));
  s.setFilterOutliersByAnnotation(ui->checkBox_outlierFilter->isChecked());
  s.setFilterOutliersByTypeStatus(ui->checkBox_outlierFilter_by_status_type->isChecked());
  {
    // The interval field is read-only; store it back only when it still holds a number.
    bool ok = false;
    const int minutes = numberLocale().toInt(ui->lineEdit_track_interpolation_delta_minutes->text(), &ok);
    if (ok && minutes >= 0) s.setTrackInterpolationMinutes(minutes);
  }
  // The field's text is stored as it is, empty included.
  s.setCustomLogo(ui->lineEdit_watermark->text());
  s.setEobsDMArchivePath(ui->lineEdit_eobs_archive_path->text());
  s.setEobsDMDecoderPath(ui->lineEdit_eobs_decoder_path->text());
  s.setConfirmOpeningDownloads(ui->checkBox_confirmOpeningDownloads->isChecked());
  s.setFilterOutliersBySpeed(ui->checkBox_outlierFilter_by_speed->isChecked());
  // Acceptable by validate, so this reads a number within the LIMIT speed range.
  s.setFilterOutliersBySpeedThreshold(fieldInt(ui->lineEdit_outlier_speed_threshold));

  // accept ends the dialog with the Accepted result before settingsChanged is emitted, so
  // listeners run after every value has been written.
  accept();
  emit settingsChanged();
}

// Ends with the Rejected result; no edit is written.
void SettingsDialog::onSettingsCancel() { reject(); }

QString SettingsDialog::selectCustomWatermark() {
  // Qt's own file dialog for one existing image file. PNG is the first name filter; SVG, JPEG, GIF
  // and BMP follow.
  QFileDialog dlg(this, QStringLiteral(" (png)"));
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setNameFilters({QStringLiteral("PNG (*.png)"), QStringLiteral("SVG (*.svg)"),
                      QStringLiteral("jpg (*.jpg *.jpeg)"), QStringLiteral("gif (*.gif)"),
                      QStringLiteral("bmp (*.bmp)")});
  {
    settings s;
    // The sidebar history comes from the stored file-dialog history; this dialog does not add to
    // it.
    dlg.setHistory(s.getQFileDialoghistory());
  }
  // A cancelled dialog or one with no selection gives an empty string.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
  return dlg.selectedFiles().first();
}

QString SettingsDialog::chooseEobsDMArchivePath() {
  // Picks a folder, with only folders listed, in Qt's own dialog. The result is empty on cancel,
  // which the caller treats as no change.
  QFileDialog dlg(this, QString());
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
  return dlg.selectedFiles().first();
}

QString SettingsDialog::chooseEobsDMDecoderPath() {
  // Picks one existing file of any type, since no name filter is set. The result is empty on
  // cancel.
  QFileDialog dlg(this, QString());
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
  return dlg.selectedFiles().first();
}
