/*
 * Lists the tag ids found in an archive's imports and, for the selected tag, fills a file table, a
 * detail panel and a timeline. The constructor collects the ids; a change of list item runs
 * updateFiles, which rebuilds tagFiles, the table and the timeline model, and a change of table
 * selection runs updateSelectedFile. Table rows leave out "info" files while tagFiles keeps them,
 * so fileIndexOfRow maps a row back to its entry. The static overlap helpers feed both the overlap
 * label and the timeline's red shading.
 */
#include "tagimport/EobsArchiveBrowserDialog.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <set>

#include "model/Timestamp.h"
#include "ui_EobsArchiveBrowserDialog.h"

namespace {

bool isInfo(const EobsTagFile& f) { return f.second.type == QLatin1String("info"); }

QString printed(int64_t millis) { return QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(millis)); }

// A file whose times can be placed on the timeline: both above 0 and in order.
bool hasSpan(const ExtractedFile& f) {
  return f.startTimestamp > 0 && f.endTimestamp > 0 && f.startTimestamp <= f.endTimestamp;
}

}  // namespace

// Compares file i with every other file of the same type by their raw times. Example: f spans
// 10..50 and g spans 30..80, so s <= e2 and s2 <= e hold and the range 30..50 is added. Spans that
// only touch, such as 10..50 and 50..90, give the zero-length range 50..50.
std::vector<time_range> EobsArchiveBrowserDialog::overlapsForFile(const std::vector<EobsTagFile>& files, size_t i) {
  std::vector<time_range> out;
  const ExtractedFile& f = files[i].second;
  const int64_t s = f.startTimestamp, e = f.endTimestamp;
  if (s > e) return out;
  for (size_t j = 0; j < files.size(); ++j) {
    if (j == i) continue;
    const ExtractedFile& g = files[j].second;
    if (g.type != f.type) continue;
    const int64_t s2 = g.startTimestamp, e2 = g.endTimestamp;
    if (s2 <= e2 && s <= e2 && s2 <= e) out.push_back({std::max(s, s2), std::min(e, e2)});
  }
  return out;
}

// Sorts by start, then folds each range into the last output range when it starts no later than
// that range's end. Example: 10..20, 15..30, 30..40 and 50..60 become 10..40 and 50..60.
std::vector<time_range> EobsArchiveBrowserDialog::mergedRanges(std::vector<time_range> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const time_range& a, const time_range& b) { return a.min < b.min; });
  std::vector<time_range> out;
  for (const time_range& r : ranges) {
    if (!out.empty() && r.min <= out.back().max)
      out.back().max = std::max(out.back().max, r.max);
    else
      out.push_back(r);
  }
  return out;
}

// The merged ranges are summed, so time shared with several files counts once, while the count
// after "with" is the number of overlapping files before merging.
QString EobsArchiveBrowserDialog::overlapText(const std::vector<EobsTagFile>& files, size_t index) {
  const ExtractedFile& f = files[index].second;
  if (f.endTimestamp < f.startTimestamp) return QString();
  const std::vector<time_range> ranges = overlapsForFile(files, index);
  if (ranges.empty()) return QStringLiteral("None");
  int64_t total = 0;
  for (const time_range& r : mergedRanges(ranges)) total += std::max<int64_t>(0, r.max - r.min);
  // Example: a total of 90061000 ms gives days 1, seconds 90061, hours (90061 % 86400) / 3600 = 1,
  // minutes (90061 % 3600) / 60 = 1 and secs 1; seconds are shown only when there are no days or
  // hours, so the text is "1d 1h 1m".
  const int64_t days = total / 86400000;
  const int64_t seconds = total / 1000;
  const int64_t hours = (seconds % 86400) / 3600;
  const int64_t minutes = (seconds % 3600) / 60;
  const int64_t secs = seconds % 60;
  QStringList parts;
  if (days >= 1) parts << QStringLiteral("%1d").arg(days);
  if (hours >= 1) parts << QStringLiteral("%1h").arg(hours);
  if (minutes >= 1) parts << QStringLiteral("%1m").arg(minutes);
  if (secs > 0 && days == 0 && hours == 0) parts << QStringLiteral("%1s").arg(secs);
  // Overlaps of zero length, such as spans that only touch, sum to 0 and read as "0s".
  if (parts.isEmpty()) parts << QStringLiteral("0s");
  return QStringLiteral("%1 with %2 file(s)").arg(parts.join(QLatin1Char(' '))).arg(ranges.size());
}

TagTimelinePaintPanel::TagTimelinePaintPanel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumHeight(80);
}

// Every non-info type gets a lane in order of first appearance, even when none of its files has a
// span, so such a lane stays empty. tMin_ and tMax_ cover the spanned files only.
void TagTimelinePaintPanel::setModel(const std::vector<EobsTagFile>& files) {
  model = files;
  lanes_.clear();
  bars_.clear();
  bool haveTimes = false;
  for (size_t i = 0; i < model.size(); ++i) {
    const ExtractedFile& f = model[i].second;
    if (isInfo(model[i])) continue;
    auto lane = std::find(lanes_.begin(), lanes_.end(), f.type);
    if (lane == lanes_.end()) lane = lanes_.insert(lanes_.end(), f.type);
    if (!hasSpan(f)) continue;
    // The first spanned file seeds the bounds instead of the values left from an earlier call.
    if (!haveTimes) {
      tMin_ = f.startTimestamp;
      tMax_ = f.endTimestamp;
      haveTimes = true;
    }
    tMin_ = std::min(tMin_, f.startTimestamp);
    tMax_ = std::max(tMax_, f.endTimestamp);
    Bar bar;
    bar.lane = static_cast<int>(lane - lanes_.begin());
    bar.start = f.startTimestamp;
    bar.end = f.endTimestamp;
    std::vector<time_range> shared;
    for (const time_range& r : EobsArchiveBrowserDialog::overlapsForFile(model, i))
      if (r.min > 0) shared.push_back(r);
    bar.shared = EobsArchiveBrowserDialog::mergedRanges(std::move(shared));
    bars_.push_back(std::move(bar));
  }
  update();
}

// Lanes are stacked from the top, each h pixels high and no higher than 50; times map linearly so
// that tMin_ lands at x 0 and tMax_ at the right edge. Example: tMin_ 1000, tMax_ 3000 and a width
// of 400 put time 2000 at x 200.
void TagTimelinePaintPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Colors::white);
  if (lanes_.empty()) return;
  const int h = std::min(50, height() / static_cast<int>(lanes_.size()));
  // All files at one instant still get a scale.
  const double span = static_cast<double>(std::max<int64_t>(1, tMax_ - tMin_));
  const double w = width();
  auto x = [&](int64_t t) { return static_cast<double>(t - tMin_) / span * w; };
  auto barRect = [&](int64_t a, int64_t b, int lane) {
    // Each bar is inset by 1 pixel at both ends and 5 pixels above and below, so bars of
    // neighbouring lanes and abutting files stay apart.
    const int left = static_cast<int>(x(a) + 1.0);
    return QRect(left, lane * h + 5, static_cast<int>(x(b) - 1.0) - left, h - 10);
  };
  // Shared parts are filled first and the outlines drawn over them with no brush, so each bar
  // keeps its border on top of the red.
  for (const Bar& bar : bars_)
    for (const time_range& r : bar.shared) painter.fillRect(barRect(r.min, r.max, bar.lane), Colors::red);
  painter.setBrush(Qt::NoBrush);
  for (const Bar& bar : bars_) painter.drawRect(barRect(bar.start, bar.end, bar.lane));
  // The type name sits at the vertical middle of its lane: with h 50, lane 0's text is at y 25 and
  // lane 1's at 75.
  for (size_t k = 0; k < lanes_.size(); ++k)
    painter.drawText(6, ((2 * static_cast<int>(k) + 1) * h) / 2, lanes_[k]);
}

EobsArchiveBrowserDialog::EobsArchiveBrowserDialog(EobsArchive* archive_, QWidget* parent)
    : QDialog(parent), ui(new Ui_EobsArchiveBrowserDialog), archive(archive_) {
  ui->setupUi(this);
  ui->tableWidget_Files->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ui->tableWidget_Files->setSelectionBehavior(QAbstractItemView::SelectRows);
  ui->tableWidget_Files->setSelectionMode(QAbstractItemView::SingleSelection);
  ui->tableWidget_Files->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // The panel must exist before the signals are connected, since selecting the first tag below
  // already runs updateFiles, which hands the files to it.
  timelinePanel = new TagTimelinePaintPanel(ui->widget_TagTimeline);
  auto* timelineLayout = new QVBoxLayout(ui->widget_TagTimeline);
  timelineLayout->setContentsMargins(0, 0, 0, 0);
  timelineLayout->addWidget(timelinePanel);

  connect(ui->listWidget_Tags, &QListWidget::currentItemChanged, this, [this] {
    std::cerr << "selected tag item changed" << std::endl;
    updateFiles();
  });
  connect(ui->tableWidget_Files->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    std::cerr << "selected file item changed" << std::endl;
    updateSelectedFile();
  });

  // The set sorts the ids and drops repeats; tagId text that is not a number becomes 0 through
  // toInt.
  std::set<int> tags;
  if (archive)
    for (const EobsArchive::Import& import : archive->imports)
      for (const ExtractedFile& f : import.loggerBinFile.extractedFiles) tags.insert(f.tagId.toInt());
  for (int tag : tags) {
    auto* item = new QListWidgetItem(QString::number(tag), ui->listWidget_Tags);
    item->setData(Qt::UserRole, tag);
  }
  // Selecting the first row emits currentItemChanged, so the first tag's files are shown at once.
  if (ui->listWidget_Tags->count() > 0) ui->listWidget_Tags->setCurrentRow(0);

  QPushButton* open = ui->buttonBox->addButton(QStringLiteral("Open in Pendrova"), QDialogButtonBox::ActionRole);
  connect(open, &QPushButton::clicked, this, [this] {
    const int tag = currentTagId();
    if (tag >= 0) emit openTagRequested(tag);
  });
}

EobsArchiveBrowserDialog::~EobsArchiveBrowserDialog() { delete ui; }

int EobsArchiveBrowserDialog::currentTagId() const {
  const QListWidgetItem* item = ui->listWidget_Tags->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

// ++r runs only for entries that are not "info", so r counts table rows. Example: tagFiles data,
// info, data with row 1 gives index 2.
int EobsArchiveBrowserDialog::fileIndexOfRow(int row) const {
  int r = -1;
  for (size_t i = 0; i < tagFiles.size(); ++i)
    if (!isInfo(tagFiles[i]) && ++r == row) return static_cast<int>(i);
  return -1;
}

void EobsArchiveBrowserDialog::updateFiles() {
  QTableWidget* table = ui->tableWidget_Files;
  // clear removes items and headers but keeps the row and column counts, so both are zeroed to
  // leave an empty table when no tag is current.
  table->clear();
  table->setRowCount(0);
  table->setColumnCount(0);
  tagFiles.clear();
  if (const QListWidgetItem* item = ui->listWidget_Tags->currentItem(); item && archive) {
    // The item holds a number, so files are matched against its decimal text; files with no lines
    // are left out of tagFiles, the table and the timeline alike.
    const QString tag = QString::number(item->data(Qt::UserRole).toInt());
    for (const EobsArchive::Import& import : archive->imports)
      for (const ExtractedFile& f : import.loggerBinFile.extractedFiles)
        if (f.tagId == tag && f.lineCount > 0) tagFiles.emplace_back(import.loggerBinFile, f);

    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Records"), QStringLiteral("First Record"),
                                      QStringLiteral("Last Record"), QStringLiteral("Logger.bin Timestamp")});
    for (const EobsTagFile& tf : tagFiles) {
      if (isInfo(tf)) continue;
      const ExtractedFile& f = tf.second;
      const bool timed = f.endTimestamp >= f.startTimestamp;
      const int row = table->rowCount();
      table->insertRow(row);
      table->setItem(row, 0, new QTableWidgetItem(f.type));
      table->setItem(row, 1, new QTableWidgetItem(QString::number(f.lineCount)));
      table->setItem(row, 2, new QTableWidgetItem(timed ? printed(f.startTimestamp) : QString()));
      table->setItem(row, 3, new QTableWidgetItem(timed ? printed(f.endTimestamp) : QString()));
      table->setItem(row, 4, new QTableWidgetItem(printed(tf.first.loggerBinTimestamp)));
    }
    if (table->rowCount() > 0) table->setCurrentCell(0, 0);
  }
  // Called here as well so the labels are cleared when the tag has no rows or no tag is current.
  updateSelectedFile();
  timelinePanel->setModel(tagFiles);
}

void EobsArchiveBrowserDialog::updateSelectedFile() {
  QLabel* labels[] = {ui->label_TagID,   ui->label_LoggerBinTimestamp, ui->label_Type,   ui->label_Records,
                      ui->label_FirstRecord, ui->label_LastRecord,     ui->label_Overlap};
  const QModelIndexList rows = ui->tableWidget_Files->selectionModel()->selectedRows();
  // With single selection the first selected row is the only one; no selection, or a row without
  // an entry, clears every label.
  const int index = rows.isEmpty() ? -1 : fileIndexOfRow(rows.front().row());
  if (index < 0) {
    for (QLabel* l : labels) l->setText(QString());
    return;
  }
  const EobsTagFile& tf = tagFiles[static_cast<size_t>(index)];
  const ExtractedFile& f = tf.second;
  const bool timed = f.endTimestamp >= f.startTimestamp;
  ui->label_TagID->setText(f.tagId);
  ui->label_LoggerBinTimestamp->setText(printed(tf.first.loggerBinTimestamp));
  ui->label_Type->setText(f.type);
  ui->label_Records->setText(QString::number(f.lineCount));
  ui->label_FirstRecord->setText(timed ? printed(f.startTimestamp) : QString());
  ui->label_LastRecord->setText(timed ? printed(f.endTimestamp) : QString());
  ui->label_Overlap->setText(computeOverlapText(index));
}

QString EobsArchiveBrowserDialog::computeOverlapText(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= tagFiles.size()) return QString();
  return overlapText(tagFiles, static_cast<size_t>(index));
}
