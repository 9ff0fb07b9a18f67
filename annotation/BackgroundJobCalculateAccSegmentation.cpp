/*
 * Runs the native SOM segmentation on the burst space of the chosen feature source and hands the
 * result to the grouping. run, as the background part, only fills model_, annotations_ or
 * failure_; onFinished, on the GUI thread, then reports a failure to the host, or adds the
 * predicted annotations to the input's annotation set, stores the model with the gang under the
 * grouping's name, rebuilds the category list and tells the host. onFinished relies on run having
 * reset and filled those three members first.
 */
#include "annotation/BackgroundJobCalculateAccSegmentation.h"

#include <algorithm>
#include <iostream>
#include <map>

#include "annotation/AnnotationCategories.h"
#include "app/AppState.h"
#include "model/BurstSpace.h"

ISegmentationJobHost::~ISegmentationJobHost() = default;

BackgroundJobCalculateAccSegmentation::BackgroundJobCalculateAccSegmentation(ISegmentationJobHost* host,
                                                                             AccSegmentationParameters parameters,
                                                                             CalculateAccSegmentationInput2 input,
                                                                             std::vector<time_range> selection)
    : host_(host), parameters_(std::move(parameters)), input_(std::move(input)), selection_(std::move(selection)) {}

BackgroundJobCalculateAccSegmentation::~BackgroundJobCalculateAccSegmentation() = default;

// Any other source type gives null, which run reports as a failure.
BurstSpace* BackgroundJobCalculateAccSegmentation::chosenBurstSpace() const {
  switch (parameters_.featureSourceType_) {
    case BurstSpaceType_ACC: return input_.accBurstSpace;
    case BurstSpaceType_ACTIVITY: return input_.activityBurstSpace;
    case BurstSpaceType_GYRO: return input_.gyroBurstSpace;
    default: return nullptr;
  }
}

void BackgroundJobCalculateAccSegmentation::run(BackgroundProgress& progress) {
  std::cerr << "BackgroundJobCalculateAccSegmentation::run:" << std::endl;
  // Cleared so that a rerun of the same job does not report the previous run's results.
  model_.reset();
  annotations_.reset();
  failure_.clear();
  BurstSpace* space = chosenBurstSpace();
  if (!space) {
    std::cerr << "burst space of type " << int(parameters_.featureSourceType_) << " not found" << std::endl;
    failure_ = "The grouping has no burst data of the chosen feature source (type " +
               std::to_string(int(parameters_.featureSourceType_)) + ").";
    return;
  }
  std::cerr << "found Acc BurstSpace, filename=" << space->fileName_ << std::endl;
  AccSegmentationCalculator2Input input;
  input.parameters = parameters_;
  input.accBurstSpace_ = space;
  // The selection mask is used only when restriction is on and something is selected; otherwise
  // every one of the space's bursts is marked 1.
  if (parameters_.restrictToSelection_ && !selection_.empty())
    input.selectedBursts_ = space->getSelectedBursts(selection_);
  else
    input.selectedBursts_.assign(size_t(space->getNumBursts()), 1);
  try {
    AccSegmentationCalculatorSomNative calculator;
    AccSegmentationCalculator2Output output = calculator.calculate(input, progress);
    model_ = std::move(output.model);
    annotations_ = std::move(output.annotations);
  } catch (const BackgroundAbortedException&) {
    std::cerr << "BackgroundJobCalculateAccSegmentation::run: caught BackgroundAbortedException" << std::endl;
  } catch (const std::exception& e) {
    // Reported on the GUI thread by onFinished; nothing of the run is kept.
    std::cerr << "BackgroundJobCalculateAccSegmentation::run: failed: " << e.what() << std::endl;
    failure_ = e.what();
  }
}

void BackgroundJobCalculateAccSegmentation::onFinished(bool wasCanceled) {
  std::cerr << "BackgroundJobCalculateAccSegmentation::onFinished: wasCanceled=" << wasCanceled << std::endl;
  if (wasCanceled) return;
  if (!failure_.empty()) {
    if (host_) host_->segmentationFailed(failure_);
    return;
  }
  IBurstSpaceAnnotations* target = input_.annotations;
  // A run without a failure that produced no annotations adds nothing.
  if (!annotations_) return;
  if (!target) {
    if (host_) host_->segmentationFailed("The grouping has no annotation set to take the predictions.");
    return;
  }
  std::cerr << "model: " << static_cast<const void*>(model_.get())
            << " annotations: " << annotations_->getNumAnnotations() << std::endl;
  // Replaces any model stored earlier under the same grouping name; without a gang the model stays
  // with the job.
  if (model_ && input_.gang)
    input_.gang->trainedModels[input_.groupingName] = OwningPtr<IAccSegmentationCalculator2Model>(std::move(model_));

  // An empty prefix would match every category: the dialog refuses it, and so does this.
  const bool clear = parameters_.level1ClearExistingAnnotations_ && !parameters_.level1AnnotationPrefix_.empty();
  // Removal comes before adding, so the new predictions carrying the prefix are not removed with
  // the old ones.
  if (clear) target->removeAllByCategoryPrefix(parameters_.level1AnnotationPrefix_);
  for (int i = 0; i < annotations_->getNumAnnotations(); ++i) {
    const BurstAnnotation* a = annotations_->getAnnotation(i);
    target->addAnnotation(*a);
    AnnotationCategories::findOrCreateCategoryName(AnnotationCategory(a->layer, a->category));
  }
  if (clear) {
    // The removed predictions' categories go; those of every other set stay with their colours.
    std::vector<const IBurstSpaceAnnotations*> sets;
    if (host_)
      for (IBurstSpaceAnnotations* set : host_->allAnnotationSets()) sets.push_back(set);
    // The target is added when the host does not list it, so refillFrom keeps the categories just
    // added.
    if (std::find(sets.begin(), sets.end(), target) == sets.end()) sets.push_back(target);
    AnnotationCategories::refillFrom(sets);
  }
  if (host_) {
    // The stored rename map is applied after the new annotations are in place, and only then is
    // the host told of the result.
    host_->apply_stored_annotation_map();
    host_->segmentationResultAdded();
  }
}
