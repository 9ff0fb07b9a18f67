/*
 * Turns the hub's time state into a context range and pushes it, together with the chosen
 * grouping's spaces, into one visualisation. The hub's signals update the cached current time, the
 * selection hull and the bracket interval, each with its own has-flag. The time source combo
 * chooses which of these contextRange returns. Every change, whether of hub state, grouping list
 * or either combo, ends in updateVisualisation, which asks the host for the spaces and then calls
 * pushUpdate followed by a repaint.
 */
#include "timeviews/InteractiveVisualisationDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <string>

#include "model/Timestamp.h"
#include "timeviews/InteractiveVisualisation.h"
#include "timeviews/time_widget.h"
#include "ui_InteractiveVisualisationDialog.h"

namespace {

// Timestamps are shown in UTC.
QString timeText(int64_t t) { return QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(t)); }

}  // namespace

InteractiveVisualisationDialog::InteractiveVisualisationDialog(std::unique_ptr<IInteractiveVisualisationHost> hostIn,
                                                               InteractiveVisualisation* visualisationIn,
                                                               QWidget* parent)
    : QDialog(parent), ui(new Ui_InteractiveVisualisationDialog), host(std::move(hostIn)),
      visualisation(visualisationIn) {
  ui->setupUi(this);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Ok, Cancel (both end in done) and the close button delete the dialog: a dismissed
  // dialog keeps no connections and computes nothing.
  setAttribute(Qt::WA_DeleteOnClose);
  connect(this, &QDialog::finished, this, &QObject::deleteLater);

  // The item data 0, 1 and 2 select the case in contextRange and updateTimeSourceInfo.
  ui->comboBox_TimeSource->addItem(tr("Context from Current time [CT]"), 0);
  ui->comboBox_TimeSource->addItem(tr("Context from Selection [SEL]"), 1);
  ui->comboBox_TimeSource->addItem(tr("Context from Bracket interval [BI]"), 2);
  // The item data is a length in hours, for example 7d gives 7 × 24 = 168 and 30d gives 30 × 24 =
  // 720.
  const std::pair<const char*, int> lengths[] = {{"1h length", 1},   {"6h length", 6},    {"24h length", 24},
                                                 {"48h length", 48}, {"7d length", 168},  {"14d length", 336},
                                                 {"21d length", 504}, {"30d length", 720}};
  for (const auto& [text, hours] : lengths) ui->comboBox_StartOffset->addItem(tr(text), hours);

  // A new time source also enables or disables the length combo and rewrites the info label before
  // the push.
  connect(ui->comboBox_TimeSource, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
    updateTimeSourceInfo();
    updateVisualisation();
  });
  connect(ui->comboBox_DataSource, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { updateVisualisation(); });
  // addWidget reparents the visualisation to the dialog, so it is destroyed with the dialog.
  if (visualisation) {
    ui->verticalLayout->addWidget(visualisation);
    setWindowTitle(visualisation->getDialogTitle());
  }
}

InteractiveVisualisationDialog::~InteractiveVisualisationDialog() { delete ui; }

// The dialog has no client of its own, so every source counts; the time is kept for the
// current-time context even while another context is chosen.
void InteractiveVisualisationDialog::receive_time(TimeClient*, qint64 timestamp) {
  std::cerr << "InteractiveVisualisationDialog::receive_time: " << timestamp << std::endl;
  currentTime = timestamp;
  hasCurrentTime = true;
  updateTimeSourceInfo();
  updateVisualisation();
}

void InteractiveVisualisationDialog::receive_time_selection_range(TimeClient*, vector<time_range>) {
  std::cerr << "InteractiveVisualisationDialog::receive_time_selection_range" << std::endl;
  // The hub's stored selection, which is what it re-emitted.
  time_widget* hub = host ? host->timeHub() : nullptr;
  const std::vector<time_range> none;
  const std::vector<time_range>& selection = hub ? hub->selection : none;
  // Only the first range is checked for emptiness. The context is the hull of all ranges, for
  // example [10, 20] and [50, 60] give 10 to 60.
  hasSelection = !selection.empty() && !selection.front().isEmpty();
  selectionStart = std::numeric_limits<int64_t>::max();
  selectionEnd = std::numeric_limits<int64_t>::min();
  if (hasSelection)
    for (const time_range& r : selection) {
      selectionStart = std::min(selectionStart, r.min);
      selectionEnd = std::max(selectionEnd, r.max);
    }
  updateTimeSourceInfo();
  updateVisualisation();
}

void InteractiveVisualisationDialog::region_changed() {
  std::cerr << "InteractiveVisualisationDialog::region_changed" << std::endl;
  time_widget* hub = host ? host->timeHub() : nullptr;
  // Without an active region the old bracket values stay in place but go unused, because
  // hasBracketInterval is false.
  hasBracketInterval = hub && hub->isRegionActive;
  if (hasBracketInterval) {
    const time_range r = hub->getTimeRange();
    bracketStart = r.min;
    bracketEnd = r.max;
  }
  updateTimeSourceInfo();
  updateVisualisation();
}

void InteractiveVisualisationDialog::structure_changed() {
  std::cerr << "InteractiveVisualisationDialog::structure_changed" << std::endl;
  // Clearing and refilling can change the current index, and each such change already runs
  // updateVisualisation through the connection.
  ui->comboBox_DataSource->clear();
  if (host)
    for (const std::string& name : host->checkedGroupingNames())
      ui->comboBox_DataSource->addItem(QString::fromStdString(name));
  // This call also covers a list that was empty before and after, where no index change fires.
  updateVisualisation();
}

time_range InteractiveVisualisationDialog::contextRange() const {
  // The numbers are the item data set in the constructor, not the row of the combo.
  switch (ui->comboBox_TimeSource->currentData().toInt()) {
    case 0:
      if (hasCurrentTime) {
        // Saturating, so a time near the start of the axis gives no wrapped range.
        const int64_t start = currentTime < std::numeric_limits<int64_t>::min() + CURRENT_TIME_SPAN_MS
                                  ? std::numeric_limits<int64_t>::min()
                                  : currentTime - CURRENT_TIME_SPAN_MS;
        return {start, currentTime};
      }
      break;
    case 1:
      if (hasSelection) return {selectionStart, selectionEnd};
      break;
    case 2:
      if (hasBracketInterval) return {bracketStart, bracketEnd};
      break;
    default:
      break;
  }
  // When the chosen context has no data, an empty range with min above max is returned, which is
  // how the update marks a context as unavailable.
  return {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
}

void InteractiveVisualisationDialog::updateTimeSourceInfo() {
  const int context = ui->comboBox_TimeSource->currentData().toInt();
  // The length choice applies only to the current-time context.
  ui->comboBox_StartOffset->setEnabled(context == 0);
  QString text;
  if (context == 0)
    text = hasCurrentTime ? timeText(currentTime) + " [CT]" : QStringLiteral("[NO CT]");
  else if (context == 1)
    text = hasSelection ? timeText(selectionStart) + " - " + timeText(selectionEnd) + " [SEL]"
                        : QStringLiteral("[NO SEL]");
  else
    text = hasBracketInterval ? timeText(bracketStart) + " - " + timeText(bracketEnd) + " [BI]"
                              : QStringLiteral("[NO BI]");
  ui->label_TimeSourceInfo->setText(text);
}

void InteractiveVisualisationDialog::updateVisualisation() {
  InteractiveVisualisationUpdate update;
  // With no row chosen (index -1) the host is asked for an empty name.
  const std::string grouping =
      ui->comboBox_DataSource->currentIndex() >= 0 ? ui->comboBox_DataSource->currentText().toStdString() : std::string();
  if (host) host->gatherSpaces(grouping, update.eventSpace, update.burstSpace);
  update.timeRange = contextRange();
  if (!visualisation) return;
  // The update's pointers are valid only during pushUpdate, and the repaint follows right after
  // it.
  visualisation->pushUpdate(update);
  visualisation->update();
}
