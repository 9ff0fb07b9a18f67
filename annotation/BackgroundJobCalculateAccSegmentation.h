#pragma once
// A segmentation run as a background job: the calculator on a pool thread, then, on the GUI
// thread, the predictions merged into the grouping's annotation set, the model stored with the
// study and the views told.
#include <memory>
#include <string>
#include <vector>

#include "annotation/AccSegmentationCalculatorSomNative.h"
#include "app/AccSegmentationParameters.h"
#include "app/BackgroundJob.h"
#include "model/utils.h"

class AppStateGang;
class BurstSpace;
class EventSpace;
class GuiGrouping;
class IBurstSpaceAnnotations;
class mbstudy;

// What the finished job needs of the main window.
class ISegmentationJobHost {
 public:
  virtual ~ISegmentationJobHost();
  // Every annotation set of the opened studies, in study and row order.
  virtual std::vector<IBurstSpaceAnnotations*> allAnnotationSets() = 0;
  // Re-applies the category rename map stored in the model file the run used.
  virtual void apply_stored_annotation_map() = 0;
  // The burst view's category bar is rebuilt, the burst view and the map repainted.
  virtual void segmentationResultAdded() = 0;
  // A run that ended without a result for a reason the user must hear (UTF-8).
  virtual void segmentationFailed(const std::string& message) = 0;
};

// One source grouping of the segmentation action; nothing is owned.
struct CalculateAccSegmentationInput2 {
  AppStateGang* gang = nullptr;
  mbstudy* study = nullptr;
  std::string groupingName;
  GuiGrouping* guiGrouping = nullptr;
  const EventSpace* eventSpace = nullptr;
  BurstSpace* accBurstSpace = nullptr;
  BurstSpace* activityBurstSpace = nullptr;
  BurstSpace* gyroBurstSpace = nullptr;
  IBurstSpaceAnnotations* annotations = nullptr;
  IAccSegmentationCalculator2Model* model = nullptr;
};

class BackgroundJobCalculateAccSegmentation : public BackgroundJob {
 public:
  // selection: the time hub's selected ranges, copied on the GUI thread when the job is built.
  BackgroundJobCalculateAccSegmentation(ISegmentationJobHost* host, AccSegmentationParameters parameters,
                                        CalculateAccSegmentationInput2 input, std::vector<time_range> selection);
  ~BackgroundJobCalculateAccSegmentation() override;

  void run(BackgroundProgress& progress) override;
  void onFinished(bool wasCanceled) override;

  // The message of a run that failed; empty after success or cancel.
  const std::string& failure() const { return failure_; }
  BurstSpaceAnnotations* resultAnnotations() const { return annotations_.get(); }

 private:
  BurstSpace* chosenBurstSpace() const;

  ISegmentationJobHost* host_;
  AccSegmentationParameters parameters_;
  CalculateAccSegmentationInput2 input_;
  std::vector<time_range> selection_;
  std::unique_ptr<IAccSegmentationCalculator2Model> model_;
  std::unique_ptr<BurstSpaceAnnotations> annotations_;
  std::string failure_;
};
