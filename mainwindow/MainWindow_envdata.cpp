// "Retrieve Environmental Data": the one checked GPS track is annotated with terrain
// elevation from the local ASTER tiles (and its height above the terrain) in a background job
// with progress and Cancel, the report is shown, and Ok stores the columns in the track, where
// the event view shows them as lanes. Cancel on the job or on the report stores nothing, nor
// does a run in which a tile file could not be read, so an earlier good column is kept.
#include <QDebug>
#include <QDialog>
#include <QStringList>

#include <iostream>
#include <memory>
#include <stdexcept>

#include "app/AppState.h"
#include "app/BackgroundProgressDialog.h"
#include "app/settings.h"
#include "geodata/EnvDataAnnotation.h"
#include "geodata/EnvDataAnnotationResultDialog.h"
#include "geodata/EnvDataParameterDialog.h"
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

// GPX elevations and OpenCollar altitudes are above mean sea level; the Movebank reader stores
// every height above the ellipsoid (it converts sea-level heights).
bool heightAboveEllipsoid(const EventSpace& track) {
  const QString file = QString::fromStdString(track.getFileName());
  return !file.endsWith(QLatin1String(".gpx"), Qt::CaseInsensitive) &&
         !file.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
}

class EnvDataJob : public BackgroundJob {
 public:
  EnvDataJob(const std::string& folder, const EventSpace& track, const EnvDataParameter& parameter)
      : annotation_(folder), track_(track), parameter_(parameter) {}

  void run(BackgroundProgress& progress) override {
    progress.backgroundProgressSetText("Annotating " + track_.getGroupingName() + " with environmental data");
    try {
      result_ = annotation_.annotate(&track_, parameter_, [&progress](int64_t done, int64_t total) {
        progress.backgroundProgressSetProgress(total > 0 ? int(done * 100 / total) : 100);
        return !progress.backgroundProgressCancelled();
      });
    } catch (const std::exception& e) {
      error_ = e.what();
      result_.reset();
    }
  }
  void onFinished(bool wasCanceled) override {
    if (wasCanceled) result_.reset();
  }

  std::unique_ptr<EnvDataAnnotation::Result> result_;
  std::string error_;

 private:
  EnvDataAnnotation annotation_;
  const EventSpace& track_;
  EnvDataParameter parameter_;
};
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
    parameter.heightAboveEllipsoid_ = heightAboveEllipsoid(*track);
    qInfo().noquote() << "Environmental data for" << QString::fromStdString(track->getGroupingName())
                      << "from the tile folder" << folder;
    EnvDataJob job(folder.toStdString(), *track, parameter);
    BackgroundProgressDialog::start(this, &job, 0, 100);
    if (!job.error_.empty()) throw std::runtime_error(job.error_);
    if (!job.result_) {
      qInfo() << "Environmental data not stored: the annotation was cancelled";
      return;
    }
    std::unique_ptr<EnvDataAnnotation::Result> result = std::move(job.result_);
    if (!result->unreadableTiles_.empty()) {
      QStringList lines;
      for (const EnvDataAnnotation::UnreadableTile& t : result->unreadableTiles_) {
        const QString file = QString::fromStdString(t.file);
        const QString reason = QString::fromStdString(t.reason);
        qWarning().noquote() << "Elevation tile not loaded:" << file << reason;
        lines << tr("File: %1\n%2").arg(file, reason);
      }
      qWarning() << "Environmental data not stored: tiles could not be read";
      asker_->message(this, QMessageBox::Warning, title, lines.join(QStringLiteral("\n\n")), QMessageBox::Ok,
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
