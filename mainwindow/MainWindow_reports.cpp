// Report runs: the report dialog, the viewer in its dock, and isolating a pair of groupings
// from the distance report.
#include <QDateTime>
#include <QDebug>
#include <QDockWidget>
#include <QMessageBox>
#include <QStatusBar>

#include <iostream>

#include "app/WindowAsker.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "model/BurstSpace.h"
#include "reports/ReportDataSource.h"
#include "reports/ReportDialog.h"
#include "reports/ReportDialogModel.h"
#include "reports/ReportGeneratorFactories.h"
#include "reports/ReportViewerDialog.h"
#include "timeviews/time_widget.h"

// Builds one ReportGrouping for each ticked grouping of every gang that has both a tree and a
// study. The GPS track and the primary ACC burst space are looked up by the grouping's name, and
// whatever those lookups return is passed on unchecked.
std::vector<ReportGrouping> MainWindow::checkedReportGroupings() {
  std::vector<ReportGrouping> out;
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy || !gang->study) continue;
    for (const GuiGrouping* grouping : gang->guiStudy->groupings) {
      if (!grouping->checked) continue;
      ReportGrouping g;
      g.name = QString::fromStdString(grouping->name);
      g.gps = gang->study->get_event_space(grouping->name);
      g.acceleration = gang->study->get_burst_space(BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, grouping->name);
      out.push_back(g);
    }
  }
  return out;
}

void MainWindow::on_action_Report_RunReport_triggered() {
  std::cerr << "MainWindow::on_action_Report_RunReport_triggered" << std::endl;
  ReportDialogModel model;
  // The report's absolute date range is seeded from the time bracket only when the bracket is well
  // formed. For example, min 1000 and max 5000 is copied, but min 5000 and max 1000 leaves the
  // model's own range untouched.
  const time_range bracket = timeWidget->getTimeRange();
  if (bracket.max >= bracket.min) {
    model.dateRangeAbsoluteStart = bracket.min;
    model.dateRangeAbsoluteEnd = bracket.max;
  }
  {
    // The dialog lives in its own block, so it is gone before any report is built. A rejected
    // dialog returns with nothing created or changed.
    ReportDialog dialog(this, asker_.get());
    dialog.toGui(model);
    if (asker_->exec(dialog) != QDialog::Accepted) return;
    dialog.toModel(model);
  }
  std::vector<std::unique_ptr<ReportGeneratorFactory>> factories = ReportGeneratorFactories(appState.tiles_dir_).create(model);
  // An empty factory list means no category was selected, which is the reason the message gives.
  if (factories.empty()) {
    asker_->message(this, QMessageBox::Information, tr("No Reports were generated"),
                    tr("No reports were generated because no report category was selected."), QMessageBox::Ok,
                    QMessageBox::Ok);
    return;
  }
  ReportDataSources sources = makeReportDataSources(model, checkedReportGroupings());
  // The viewer can call back to isolate two groupings. The lambda captures the window, so the
  // viewer must not outlive it.
  sources.inspectPair = [this](const QString& a, const QString& b, qint64 t) { inspectTrackPair(a, b, t); };
  qInfo().noquote() << "Create Reports:" << factories.size() << "report kinds over" << sources.sources.size()
                    << "groupings";

  // The old viewer goes first, so the dock only ever holds the viewer of the latest run.
  deleteReportViewer();
  auto* viewer = new ReportViewerDialog(factories, sources);
  // Closing from inside the viewer only hides the dock. The viewer itself stays until the next run
  // replaces it.
  connect(viewer, &ReportViewerDialog::closeRequested, dockReportViewer, &QDockWidget::hide);
  dockReportViewer->setWidget(viewer);
  // A floating dock keeps the size it had while empty; the pages need room to be read.
  if (dockReportViewer->isFloating())
    dockReportViewer->resize(dockReportViewer->size().expandedTo(viewer->sizeHint()).expandedTo(QSize(900, 700)));
  dockReportViewer->show();
  dockReportViewer->raise();
  // Only a floating dock is a window of its own, so activation is asked for only then.
  if (dockReportViewer->isFloating()) dockReportViewer->activateWindow();
}

void MainWindow::deleteReportViewer() {
  // The widget is taken out of the dock before it is deleted, so the dock never points at a freed
  // widget. A missing dock or an empty one does nothing.
  if (QWidget* old = dockReportViewer ? dockReportViewer->widget() : nullptr) {
    dockReportViewer->setWidget(nullptr);
    delete old;
  }
}

// In every gang, ticks exactly the groupings named A or B and unticks all the others. Only rows
// whose state actually changes are handed to checkGroupings. The names are compared as QStrings.
void MainWindow::inspectTrackPair(const QString& nameA, const QString& nameB, qint64 timestamp) {
  std::cerr << "MainWindow::inspectTrackPair: " << nameA.toStdString() << " / " << nameB.toStdString() << " at "
            << timestamp << std::endl;
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy) continue;
    std::vector<std::pair<GuiGrouping*, bool>> changes;
    for (GuiGrouping* grouping : gang->guiStudy->groupings) {
      const QString name = QString::fromStdString(grouping->name);
      const bool wanted = name == nameA || name == nameB;
      if (grouping->checked != wanted) changes.emplace_back(grouping, wanted);
    }
    checkGroupings(changes);
  }
  repaintStudyMap();
  // A negative timestamp asks only for the selection change, so the time cursor is left where it
  // is.
  if (timestamp < 0) return;
  // The time cursor lives in the current bracket: a closest approach outside it is not
  // reachable there, and the user is told why the cursor stayed.
  const time_range bracket = timeWidget->getTimeRange();
  // Both bounds are inclusive. With a bracket of 1000 to 5000, a timestamp of 5000 moves the
  // cursor, while 5001 only shows the status message.
  if (timestamp >= bracket.min && timestamp <= bracket.max) {
    timeWidget->set_current_time(nullptr, timestamp);
    return;
  }
  qInfo() << "ignored inspect-pair timestamp: out of range";
  const QString when = QDateTime::fromMSecsSinceEpoch(timestamp, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  statusBar()->showMessage(
      tr("%1 / %2: the closest approach (%3 UTC) lies outside the current time bracket; the time was not moved.")
          .arg(nameA, nameB, when));
}
