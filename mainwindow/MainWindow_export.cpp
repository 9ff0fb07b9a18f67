// The File menu's data exports: calculated burst values, the GPS events of the current time
// bracket as CSV or KML, and the acceleration and GPS data joined with their annotations.
// Every dialog goes through the window's asker.
#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <iostream>
#include <set>

#include "app/AppState.h"
#include "app/BackgroundProgressDialog.h"
#include "app/settings.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowAsker.h"
#include "tabular/EventSpaceCsvExporter.h"
#include "tabular/EventSpaceExportJob.h"
#include "tabular/EventSpaceKMLExporter.h"
#include "tabular/ExportFileWriter.h"
#include "tabular/ExportUtils.h"
#include "timeviews/time_widget.h"

namespace {

// `fileName` ("<stem><ext>"), or "<stem>-2<ext>", "-3", ... when an earlier file of the same
// run already took it, so two names that clean alike never share one file.
QString distinctName(const QString& fileName, const std::set<QString>& taken, const QString& extension) {
  // Returns the name unchanged when this run has not used it yet. Otherwise it tries numbers from
  // 2 upward until one is free. For example, with "a.csv" and "a-2.csv" taken, it returns
  // "a-3.csv". The loop always ends because the set is finite.
  if (!taken.count(fileName)) return fileName;
  // This assumes `fileName` ends with `extension`; the stem is cut by length only, so a name with
  // another ending would lose its last characters.
  const QString stem = fileName.left(fileName.size() - extension.size());
  for (int n = 2;; ++n) {
    const QString candidate = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(extension);
    if (!taken.count(candidate)) return candidate;
  }
}

}  // namespace

// Gives a gang only when exactly one is open and it holds a loaded study. With zero gangs, several
// gangs, a null gang, or one without a study it returns null.
AppStateGang* MainWindow::singleOpenedGang() {
  if (appState.gangs.size() != 1) return nullptr;
  AppStateGang* gang = appState.gangs.begin()->second.get();
  return gang && gang->study ? gang : nullptr;
}

AppStateGang* MainWindow::singleOpenedGangOrSay(const QString& title) {
  if (AppStateGang* gang = singleOpenedGang()) return gang;
  const size_t open = appState.gangs.size();
  // Chooses the reason by the gang count. With 0 there is no study. With 1, the single gang failed
  // the study check. With 2 or more, the count is shown, for example "3 are open".
  inform(title, open == 0   ? tr("No study is open: there is nothing to export.")
                : open == 1 ? tr("The open scene holds no study data to export.")
                            : tr("The export works on one open study, and %1 are open. Close the others first.")
                                  .arg(qulonglong(open)));
  return nullptr;
}

void MainWindow::on_action_export_calculated_data_acc_burst_as_csv_triggered() {
  std::cerr << "MainWindow::on_action_export_calculated_data_acc_burst_as_csv_triggered" << std::endl;
  exportCalculatedBurstData();
}

void MainWindow::on_action_export_gps_events_as_csv_triggered() {
  std::cerr << "MainWindow::on_action_export_gps_events_as_csv_triggered" << std::endl;
  // The exporter is a local. exportEventData plans and runs its job with it and finishes before
  // returning. The CSV and KML actions differ only in this object.
  EventSpaceCsvExporter exporter;
  exportEventData(exporter, EventSpaceExporter::GPS_EVENTS);
}

void MainWindow::on_action_export_gps_events_as_KML_triggered() {
  std::cerr << "MainWindow::on_action_export_gps_events_as_KML_triggered" << std::endl;
  EventSpaceKMLExporter exporter;
  exportEventData(exporter, EventSpaceExporter::GPS_EVENTS);
}

void MainWindow::on_action_export_annotated_acc_bursts_as_csv_triggered() {
  std::cerr << "MainWindow::on_action_export_annotated_acc_bursts_as_csv_triggered" << std::endl;
  // The four annotated-export actions differ only in the granularity they pass on.
  exportAnnotatedData(ExportAnnotatedAccAsCSV::ACC_BY_BURST);
}

void MainWindow::on_action_export_annotated_acc_samples_as_csv_triggered() {
  std::cerr << "MainWindow::on_action_export_annotated_acc_samples_as_csv_triggered" << std::endl;
  exportAnnotatedData(ExportAnnotatedAccAsCSV::ACC_BY_SAMPLE);
}

void MainWindow::on_action_export_annotated_gps_as_csv_triggered() {
  std::cerr << "MainWindow::on_action_export_annotated_gps_as_csv_triggered" << std::endl;
  exportAnnotatedData(ExportAnnotatedAccAsCSV::GPS);
}

void MainWindow::on_action_export_annotated_acc_bursts_and_gps_as_csv_triggered() {
  std::cerr << "MainWindow::on_action_export_annotated_acc_bursts_and_gps_as_csv_triggered" << std::endl;
  exportAnnotatedData(ExportAnnotatedAccAsCSV::ACC_BY_BURST_AND_GPS);
}

void MainWindow::exportCalculatedBurstData() {
  std::cerr << "MainWindow::exportCalculatedBurstData:" << std::endl;
  const QString action = tr("Export ACC-Bursts as CSV");
  AppStateGang* gang = singleOpenedGangOrSay(action);
  if (!gang) return;
  const std::vector<std::string>& names = gang->study->grouping_names;
  // Checks up front that some grouping has acceleration bursts, so an empty study gets an
  // explanation instead of a silent run with no dialogs.
  if (std::none_of(names.begin(), names.end(),
                   [&](const std::string& n) { return gang->study->get_acc_burst_space(n) != nullptr; })) {
    inform(action, tr("The open study has no acceleration bursts (ACC): there is nothing to export."));
    return;
  }
  // Asked once for the whole run; every grouping's file is written with the same choice. The
  // default is No.
  const bool withRaw =
      asker_->message(this, QMessageBox::Question, tr("Include raw data"),
                      tr("Do you want to include all raw acceleration values?"), QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::No) == QMessageBox::Yes;
  const QString extension = QStringLiteral(".csv");
  // `proposed` holds every name suggested so far in this run. `first` skips the "continue?"
  // question for the first grouping that has bursts. `yesToAll` skips it for all later ones.
  std::set<QString> proposed;
  bool yesToAll = false;
  bool first = true;
  for (const std::string& name : gang->study->grouping_names) {
    const BurstSpace* space = gang->study->get_acc_burst_space(name);
    if (!space) continue;
    std::cerr << "found bsa!" << std::endl;
    if (!first && !yesToAll) {
      const QMessageBox::StandardButton answer = asker_->message(
          this, QMessageBox::Question, tr("Multiple groupings"), tr("Found multiple groupings, continue?"),
          QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel, QMessageBox::Cancel);
      // Any answer other than Yes or YesToAll, including closing the box, ends the run. Files
      // already written stay.
      if (answer == QMessageBox::YesToAll) yesToAll = true;
      else if (answer != QMessageBox::Yes) return;
    }
    first = false;
    const QString suggested = distinctName(
        QString::fromStdString(ExportUtils::cleanupFilename(name + "-calculated-bursts.csv")), proposed, extension);
    // The name is recorded even if the save dialog is then cancelled or another path is chosen.
    // The numbering follows the suggestions, not the paths actually written.
    proposed.insert(suggested);
    std::cerr << "suggestedFilename: " << suggested.toStdString() << std::endl;
    const QString path =
        asker_->getSaveFileName(this, tr("Export Annotations"), suggested, QStringLiteral("Any files (*)"));
    // An empty path means the save dialog was cancelled. Only this grouping is skipped, and the
    // loop goes on to the next.
    if (path.isEmpty()) continue;
    std::cerr << "selectedFilename: " << path.toStdString() << std::endl;
    try {
      ExportAnnotatedAccAsCSV().doExportCalculatedDataByBurst(path.toStdString(), *space, withRaw, std::string());
    } catch (const std::exception& e) {
      qWarning().noquote() << "export of calculated burst data failed:" << path << e.what();
      asker_->message(this, QMessageBox::Warning, tr("Export failed"),
                      tr("Could not export to '%1':\n%2").arg(path, QString::fromLocal8Bit(e.what())),
                      QMessageBox::Ok, QMessageBox::Ok);
      // One failed file gets its own warning and does not stop the remaining groupings.
      continue;
    }
    qInfo().noquote() << "calculated burst data exported to" << path;
    asker_->message(this, QMessageBox::Information, tr("Export Calculated Burst Data"),
                    tr("Calculated Burst Data was exported to:\n%1").arg(path), QMessageBox::Ok, QMessageBox::Ok);
  }
}

void MainWindow::showExportFailures(const QStringList& failures) {
  // A box stays readable: the first failures in full, the count of the rest (all are logged).
  constexpr int kShown = 20;
  // For example, 25 failures give the header "25 files could not be written:", the first 20
  // messages, and then "… and 5 more".
  QString text = failures.size() == 1 ? tr("1 file could not be written:")
                                      : tr("%1 files could not be written:").arg(failures.size());
  for (int i = 0; i < failures.size() && i < kShown; ++i) text += "\n" + failures[i];
  if (failures.size() > kShown)
    text += "\n" + tr("… and %1 more (every failure is in the log).").arg(failures.size() - kShown);
  asker_->message(this, QMessageBox::Warning, tr("Export failed"), text, QMessageBox::Ok, QMessageBox::Ok);
}

void MainWindow::exportEventData(EventSpaceExporter& exporter, EventSpaceExporter::Granularity const& granularity) {
  std::cerr << "MainWindow::exportEventData" << std::endl;
  AppStateGang* gang = singleOpenedGangOrSay(tr("Export Events"));
  if (!gang) return;
  // The folder dialog opens in the last dialog directory from the settings, or in the home
  // directory.
  const QString folder = asker_->getExistingDirectory(this, tr("Select a result folder"), settings().getLastDialogDirOrHome());
  if (folder.isEmpty()) {
    asker_->message(this, QMessageBox::Information, tr("Cancelled"), tr("No result folder selected"),
                    QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  QString summary = tr("Folder:") + "\n" + folder + "\n\n";
  // Maps the clicked button's index to the exporter's answer: 0 is Yes, 1 is YesAll, and any other
  // index (the skip button or a closed box) is No.
  const auto ask = [this](const QString& path) {
    const int answer = asker_->choose(this, QMessageBox::Question, tr("File exists"),
                                      "'" + path + "' exists. Overwrite?",
                                      {{tr("Yes"), QMessageBox::YesRole},
                                       {tr("Yes, all further"), QMessageBox::YesRole},
                                       {tr("No, skip this file"), QMessageBox::NoRole}});
    return answer == 0   ? EventSpaceExporter::OverwriteAnswer::Yes
           : answer == 1 ? EventSpaceExporter::OverwriteAnswer::YesAll
                         : EventSpaceExporter::OverwriteAnswer::No;
  };
  const std::vector<std::string>& names = gang->study->grouping_names;
  // A copy of the row pointers. Without a GUI study it is empty, so the `i >= rows.size()` test
  // skips every grouping. Rows are matched to `names` by position.
  const std::vector<GuiGrouping*> rows = gang->guiStudy ? gang->guiStudy->groupings : std::vector<GuiGrouping*>();
  // The time range is read once, before any question, and every file of the run is written for
  // that same bracket.
  const time_range range = timeWidget->getTimeRange();
  // Every failure goes to the log at once and into one box at the end, however many there are.
  QStringList failures;
  const auto reportFailure = [&failures](const std::string& name, const char* what) {
    qWarning().noquote() << "export of GPS events failed:" << QString::fromStdString(name) << what;
    failures << QString::fromLocal8Bit(what);
  };
  // The questions first, here; the files are then written off the GUI thread.
  std::vector<EventSpaceExportJob::File> files;
  std::set<QString> planned;
  for (size_t i = 0; i < names.size(); ++i) {
    const EventSpace* space = gang->study->get_event_space(names[i]);
    // Groupings without GPS are listed in the summary before the checked test, so unchecked ones
    // are listed too.
    if (granularity == EventSpaceExporter::GPS_EVENTS && !space)
      summary += "ID '" + QString::fromStdString(names[i]) + "'\n" + tr("no GPS data") + "\n\n";
    // A grouping is exported only with an event space, a matching row, and that row checked.
    if (!space || i >= rows.size() || !rows[i]->checked) continue;
    std::cerr << "found event data" << std::endl;
    // A name that cleans like an earlier one of this run gets a numbered name of its own.
    try {
      // Starts at 1 and counts up while the exporter's target file name for that number was
      // already planned. For example, two groupings whose names clean to the same text get numbers
      // 1 and 2.
      int number = 1;
      while (planned.count(QFileInfo(exporter.targetPath(folder, names[i], number)).fileName())) ++number;
      const QString path = exporter.planGrouping(folder, names[i], space, granularity, ask, number);
      // When planGrouping gives no path, the grouping is left out of the job. It is not counted as
      // a failure.
      if (path.isEmpty()) continue;
      // Only names that actually went into the job reserve a file name.
      planned.insert(QFileInfo(path).fileName());
      files.push_back({names[i], space, path});
    } catch (const std::exception& e) {
      // A planning error is collected and the loop continues with the next grouping.
      reportFailure(names[i], e.what());
    }
  }
  if (!files.empty()) {
    EventSpaceExportJob job(exporter, std::move(files), range);
    // The job object lives on this stack frame, so its results are read only after the runner has
    // returned.
    fileJobRunner(this, &job, 0, EventSpaceExportJob::kProgressMax);
    // On cancel, neither the failure box nor the summary is shown.
    if (job.cancelled()) {
      qInfo() << "export of GPS events cancelled: no file was written";
      return;
    }
    for (const QString& path : job.written()) qInfo().noquote() << "GPS events exported to" << path;
    // Failures from writing join those from planning in the same list.
    for (const EventSpaceExportJob::Failure& f : job.failures()) reportFailure(f.name, f.message.c_str());
  }
  // The failure box, if any, comes first. The summary is always shown after a run that was not
  // cancelled, even when no file was planned.
  if (!failures.isEmpty()) showExportFailures(failures);
  asker_->message(this, QMessageBox::Information, tr("Export Summary"), summary, QMessageBox::Ok, QMessageBox::Ok);
}

void MainWindow::exportAnnotatedData(ExportAnnotatedAccAsCSV::Granularity const& granularity) {
  std::cerr << "MainWindow::exportAnnotatedData:" << std::endl;
  AppStateGang* gang = singleOpenedGangOrSay(tr("Export Annotations"));
  if (!gang) return;
  // Only the two granularities that include GPS need an event space.
  const bool needsGps =
      granularity == ExportAnnotatedAccAsCSV::GPS || granularity == ExportAnnotatedAccAsCSV::ACC_BY_BURST_AND_GPS;
  for (const std::string& name : gang->study->grouping_names) {
    const IBurstSpaceAnnotations* annotations = gang->study->get_burst_space_annotations(name);
    const BurstSpace* space = gang->study->get_acc_burst_space(name);
    const EventSpace* events = gang->study->get_event_space(name);
    // With a GPS granularity, the first grouping without an event space ends the whole run with
    // this warning. It does so even if that grouping has no annotations.
    if (needsGps && !events) {
      asker_->message(this, QMessageBox::Warning, tr("No GPS Data"),
                      tr("The current track does not contain GSP data, so it could not be annotated."),
                      QMessageBox::Ok, QMessageBox::Ok);
      return;
    }
    if (!annotations || !space) continue;
    std::cerr << "found bsa!" << std::endl;
    const QString title = tr("Export Annotations");
    const QString path = asker_->getSaveFileName(
        this, title, QString::fromStdString(ExportAnnotatedAccAsCSV::suggestedFilename(name, granularity)),
        QStringLiteral("Any files (*)"));
    // Unlike the burst export, cancelling the save dialog ends the whole run, not just this
    // grouping.
    if (path.isEmpty()) return;
    bool withRaw = false;
    // The raw-data question is asked only for the burst granularities. Choosing the first button
    // (index 0) means "with data".
    if (granularity == ExportAnnotatedAccAsCSV::ACC_BY_BURST ||
        granularity == ExportAnnotatedAccAsCSV::ACC_BY_BURST_AND_GPS)
      withRaw = asker_->choose(this, QMessageBox::Question, title,
                               tr("By default only the start timestamp of an annotated burst is exported.\n"
                                  "Do you also want to export the raw acceleration data?"),
                               {{tr("Yes, with data"), QMessageBox::YesRole},
                                {tr("No, only with timestamp"), QMessageBox::NoRole}}) == 0;
    try {
      // `events` may be null here when the granularity needs no GPS.
      ExportAnnotatedAccAsCSV().writeTable(path.toStdString(), *annotations, *space, events, granularity, withRaw);
    } catch (const std::exception& e) {
      qWarning().noquote() << "export of annotated data failed:" << path << e.what();
      asker_->message(this, QMessageBox::Warning, tr("Export failed"),
                      tr("Could not export to '%1':\n%2").arg(path, QString::fromLocal8Bit(e.what())),
                      QMessageBox::Ok, QMessageBox::Ok);
      return;
    }
    qInfo().noquote() << "annotated data exported to" << path;
    asker_->message(this, QMessageBox::Information, title, tr("Annotations were exported to:\n%1").arg(path),
                    QMessageBox::Ok, QMessageBox::Ok);
    // Returns after the first grouping that has both annotations and a burst space, so at most one
    // file is written per run.
    return;
  }
  // Reached only when no grouping had both annotations and a burst space, and no GPS check stopped
  // the run.
  inform(tr("Export Annotations"), tr("No grouping of the open study has annotations together with acceleration "
                                      "bursts (ACC): there is nothing to export."));
}
