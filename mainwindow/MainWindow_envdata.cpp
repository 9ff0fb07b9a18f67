// "Retrieve Environmental Data": the one checked GPS track is annotated with terrain
// elevation from the local ASTER tiles (and its height above the terrain), the report is
// shown, and Ok stores the columns in the track, where the event view shows them as lanes.
// Cancel on the report stores nothing, so an earlier good column is kept.
#include <QDebug>
#include <QDialog>

#include <iostream>
#include <memory>

#include "app/AppState.h"
#include "app/settings.h"
#include "geodata/EnvDataAnnotation.h"
#include "geodata/EnvDataAnnotationResultDialog.h"
#include "geodata/EnvDataParameterDialog.h"
#include "geodata/EnvDataVariableContextAsterDEM.h"
#include "geodata/GeodataTrace.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowAsker.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "timeviews/EventWidget.h"

namespace {
// The event spaces of the GPS rows of checked groupings, across the open studies.
std::vector<EventSpace*> checkedTracks(AppState& appState) {
  std::vector<EventSpace*> tracks;
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy) continue;
    for (GuiGrouping* g : gang->guiStudy->groupings) {
      if (!g->checked) continue;
      for (GuiSensor* s : g->sensors) {
        auto* gps = dynamic_cast<MbStudyGpsSensorImpl*>(s->model.get());
        if (!gps) continue;
        if (EventSpace* space = gps->study.get_event_space(gps->groupingName)) tracks.push_back(space);
      }
    }
  }
  return tracks;
}
}  // namespace

void MainWindow::on_action_AnalyzeData_Annotate_with_Environmental_Data_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_Annotate_with_Environmental_Data_triggered" << std::endl;
  const QString title = tr("Retrieve Environmental Data");
  try {
    const std::vector<EventSpace*> tracks = checkedTracks(appState);
    const QString single = tr("Please select a single trajectory for this operation");
    if (tracks.empty()) {
      asker_->message(this, QMessageBox::Information, tr("No data selected"), single, QMessageBox::Ok, QMessageBox::Ok);
      return;
    }
    if (tracks.size() > 1) {
      asker_->message(this, QMessageBox::Information, tr("Too many trajectories"), single, QMessageBox::Ok,
                      QMessageBox::Ok);
      return;
    }
    EventSpace* track = tracks.front();

    EnvDataParameter parameter;
    EnvDataParameterDialog parameterDialog(nullptr);
    parameterDialog.toGui(parameter);
    if (asker_->exec(parameterDialog) != QDialog::Accepted) return;
    parameterDialog.toModel(parameter);
    if (geodata::tracing()) {
      std::cerr << "variables_:" << std::endl;
      for (const std::string& v : parameter.variables_) std::cerr << " " << v << std::endl;
      std::cerr << std::endl;
    }

    const QString folder = settings().getAsterDemFolder();
    qInfo().noquote() << "Environmental data for" << QString::fromStdString(track->getGroupingName())
                      << "from the tile folder" << folder;
    std::unique_ptr<EnvDataAnnotation::Result> result;
    try {
      result = EnvDataAnnotation(folder.toStdString()).annotate(track, parameter);
    } catch (const EnvDataTileLoadError& e) {
      const QString file = QString::fromStdString(e.file());
      const QString reason = QString::fromStdString(e.what());
      qWarning().noquote() << "Elevation tile not loaded:" << file << reason;
      asker_->message(this, QMessageBox::Warning, title, tr("File: %1\n%2").arg(file, reason), QMessageBox::Ok,
                      QMessageBox::Ok);
      return;
    }

    EnvDataAnnotationResultDialog resultDialog(nullptr);
    const QString report = QString::fromStdString(result->report_);
    resultDialog.toGui(report);
    qInfo().noquote() << report;
    if (asker_->exec(resultDialog) != QDialog::Accepted) {
      qInfo() << "Environmental data not stored: the report was cancelled";
      return;
    }
    for (const auto& [attribute, column] : result->attributeValues_) track->addOrReplaceAuxiliaryData(*attribute, column);
    eventViewSpacesChanged();
    eventWidget->repaint();
  } catch (const std::exception& e) {
    qWarning().noquote() << "Retrieve Environmental Data failed:" << e.what();
    asker_->message(this, QMessageBox::Warning, title, QString::fromStdString(e.what()), QMessageBox::Ok,
                    QMessageBox::Ok);
  }
}
