/*
 * Builds the viewer's row list from the report factories and lets the user page through the
 * selected row's reports, building each report widget only when it is shown. The constructor takes
 * the factories, splits them into single-source and multi-source lists, and makes one item per
 * source plus one group item. selectionChanged copies the chosen item into currentItem.
 * previousReport and nextReport move that copy's index, and showReport rebuilds the view area from
 * it.
 */
#include "reports/ReportViewerDialog.h"

#include <QDateTime>
#include <QDebug>
#include <QLayout>
#include <QPushButton>

#include <exception>
#include <iostream>

#include "reports/ReportForms.h"
#include "reports/ReportTrace.h"
#include "ui_ReportViewerDialog.h"

ReportViewerDialog::ReportViewerDialog(std::vector<std::unique_ptr<ReportGeneratorFactory>>& factoryList,
                                       const ReportDataSources& sources, QWidget* parent)
    : QWidget(parent), ui(new Ui_ReportViewerDialog), dataSources(sources) {
  ui->setupUi(this);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &ReportViewerDialog::closeRequested);

  // Raw pointers into `factories`, valid while the dialog owns them.
  std::vector<ReportGeneratorFactory*> single, multi;
  for (auto& f : factoryList) {
    if (!f) continue;
    if (f->isSingleSource()) {
      single.push_back(f.get());
    } else {
      multi.push_back(f.get());
      if (reports::tracing()) std::cerr << "multi source report generator found!" << std::endl;
    }
    factories.push_back(std::move(f));
  }
  // Null entries were skipped and every other entry was moved out, so the caller is left with an
  // empty vector.
  factoryList.clear();

  connect(ui->listWidget_Tracks, &QListWidget::itemSelectionChanged, this, &ReportViewerDialog::selectionChanged);
  connect(ui->pushButton_PreviousReport, &QPushButton::clicked, this, &ReportViewerDialog::previousReport);
  connect(ui->pushButton_NextReport, &QPushButton::clicked, this, &ReportViewerDialog::nextReport);

  // A source without a period of its own (a caller's mismatch) gets no row.
  const size_t n = std::min(dataSources.sources.size(), dataSources.timeFilters.size());
  if (!single.empty()) {
    for (size_t i = 0; i < n; ++i) {
      ReportItem item;
      item.singleSource = true;
      // Points into the dialog's own copy of the sources, so the item does not depend on the
      // caller's object.
      item.timeFilter = &dataSources.timeFilters[i];
      item.source = &dataSources.sources[i];
      item.factories = single;
      item.count = int32_t(single.size());
      // The first source named "North" becomes "1. North".
      item.name = QString::number(i + 1) + QStringLiteral(". ") + dataSources.sources[i].name;
      reportItems.push_back(item);
    }
  }
  if (!multi.empty()) {
    ReportItem item;
    item.singleSource = false;
    item.sources = &dataSources;
    item.factories = multi;
    item.count = int32_t(multi.size());
    item.name = QStringLiteral("<Group>");
    reportItems.push_back(item);
  }
  ui->pushButton_PreviousReport->setEnabled(false);
  ui->pushButton_NextReport->setEnabled(false);
  for (const ReportItem& item : reportItems) ui->listWidget_Tracks->addItem(item.name);
  // Selecting row 0 lets selectionChanged build the first report of that row.
  if (!reportItems.empty()) ui->listWidget_Tracks->setCurrentRow(0);
}

ReportViewerDialog::~ReportViewerDialog() { delete ui; }

void ReportViewerDialog::selectionChanged() {
  const int row = ui->listWidget_Tracks->currentRow();
  if (reports::tracing()) std::cerr << "selected: " << row << std::endl;
  if (row < 0 || row >= int(reportItems.size())) return;
  // Previous and next change only this copy, so the stored items keep their initial index.
  currentItem = reportItems[size_t(row)];
  // Paging is offered only when the row has more than one report.
  ui->pushButton_PreviousReport->setEnabled(currentItem.count > 1);
  ui->pushButton_NextReport->setEnabled(currentItem.count > 1);
  showReport();
}

void ReportViewerDialog::previousReport() {
  if (reports::tracing()) std::cerr << "previous report!" << std::endl;
  if (currentItem.current > 0) {
    --currentItem.current;
    showReport();
  }
}

void ReportViewerDialog::nextReport() {
  if (reports::tracing()) std::cerr << "next report!" << std::endl;
  // With count 3, current stops at 2.
  if (currentItem.current < currentItem.count - 1) {
    ++currentItem.current;
    showReport();
  }
}

void ReportViewerDialog::showReport() {
  QLayout* area = ui->widget_ViewReport->layout();
  // Empties the area before a new report is added. hide takes the old widget off screen at once,
  // and deleteLater defers its deletion to the event loop.
  while (QLayoutItem* item = area->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // An index outside the row's reports or outside its factory list shows "N/A" and leaves the area
  // empty.
  if (currentItem.current < 0 || currentItem.current >= currentItem.count ||
      size_t(currentItem.current) >= currentItem.factories.size()) {
    ui->label_ReportDateRange->setText(QStringLiteral("N/A"));
    return;
  }
  if (currentItem.timeFilter) {
    // Timestamps are milliseconds since the epoch, read as UTC dates. daysTo counts calendar days,
    // so a period inside one UTC day shows 0 days.
    const QDate start = QDateTime::fromMSecsSinceEpoch(currentItem.timeFilter->start, Qt::UTC).date();
    const QDate end = QDateTime::fromMSecsSinceEpoch(currentItem.timeFilter->end, Qt::UTC).date();
    ui->label_ReportDateRange->setText(QStringLiteral("Report covers the period from ") +
                                       start.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" to ") +
                                       end.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" (") +
                                       QString::number(start.daysTo(end)) + QStringLiteral(" days)"));
  } else {
    ui->label_ReportDateRange->clear();
  }
  ReportGeneratorFactory* factory = currentItem.factories[size_t(currentItem.current)];
  QWidget* form = nullptr;
  // A std::exception from a generator becomes a placeholder form that shows its text. Other
  // exception types are not caught here.
  try {
    if (currentItem.singleSource)
      form = factory->create(*currentItem.timeFilter, *currentItem.source);
    else
      form = factory->create(*currentItem.sources);
  } catch (const std::exception& e) {
    qWarning().noquote() << "Report failed:" << currentItem.name << ":" << e.what();
    form = new DummyReportForm(QStringLiteral("Report failed: ") + QString::fromUtf8(e.what()));
  }
  // A factory that returns null leaves the area empty.
  if (form) area->addWidget(form);
}
