#pragma once
// "ACC Sphere Histogram": the directions of the single primary acceleration space's
// window means, for the time selection, the region or the day before the current time;
// and the same histogram of raw samples as an interactive visualisation.
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "imu/Math3d.h"
#include "model/utils.h"
#include "timeviews/TimeClient.h"
#include "timeviews/InteractiveVisualisation.h"

class AccSphereHistogramViewer3dClient;
class BurstSpace;
class Viewer3dForm;
class time_widget;
namespace Ui {
class AccSphereHistogramForm;
}

// What the form needs of the main window.
class IAccSphereHistogramHost {
 public:
  virtual ~IAccSphereHistogramHost();
  // The primary acceleration burst spaces named by the sensor rows of every open study,
  // whether ticked or not.
  virtual std::vector<BurstSpace*> primaryAccelerationSpaces() = 0;
  // The time hub whose region flag and current bracket the form reads.
  virtual time_widget* timeHub() = 0;
};

class AccSphereHistogramForm : public QWidget {
  Q_OBJECT
 public:
  explicit AccSphereHistogramForm(IAccSphereHistogramHost& host, QWidget* parent = nullptr);
  ~AccSphereHistogramForm() override;

  void updateInternal();
  // The unit directions of the 10-sample window means of the chosen bursts (offset 2048
  // removed), binned and shown. A burst that cannot be read leaves the picture as it was.
  void calculateSphereHistogram(BurstSpace* space, std::vector<char> selection);
  // The same vectors without binning; throws when a burst cannot be read.
  static std::vector<Vector3> windowMeanDirections(const BurstSpace& space, const std::vector<char>& selection);

  AccSphereHistogramViewer3dClient* client() const { return client_; }
  Viewer3dForm* viewer() const { return viewer_; }

 public slots:
  void receive_time(TimeClient* source, qint64 timestamp);
  void receive_time_selection_range(TimeClient* source, vector<time_range> segments);
  void region_changed();

 private:
  IAccSphereHistogramHost& host_;
  std::unique_ptr<Ui::AccSphereHistogramForm> ui_;
  AccSphereHistogramViewer3dClient* client_ = nullptr;  // owned by the viewer
  Viewer3dForm* viewer_ = nullptr;                      // a child widget

  bool hasTime_ = false, hasSelection_ = false, hasRegion_ = false;
  qint64 time_ = 0;
  time_range selection_{INT64_MAX, INT64_MIN};
  time_range region_{INT64_MAX, INT64_MIN};
};

class InteractiveVisualisationAccSphereHistogram : public InteractiveVisualisation {
  Q_OBJECT
 public:
  explicit InteractiveVisualisationAccSphereHistogram(QWidget* parent = nullptr);
  ~InteractiveVisualisationAccSphereHistogram() override;

  QString getDialogTitle() override;
  void pushUpdate(const InteractiveVisualisationUpdate& update) override;

  int updateCount() const { return updateCount_; }
  AccSphereHistogramViewer3dClient* client() const { return client_; }
  Viewer3dForm* viewer() const { return viewer_; }

 private:
  AccSphereHistogramViewer3dClient* client_ = nullptr;  // owned by the viewer
  Viewer3dForm* viewer_ = nullptr;
  int updateCount_ = 0;
};
