// The burst canvas's context menu and its annotation edits: annotating the selection,
// selecting annotations or GPS-covered bursts, editing, deleting and extracting annotations.
#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QMessageBox>

#include <iostream>
#include <set>
#include <stdexcept>

#include "annotation/AnnotationCategories.h"
#include "annotation/AnnotationEvaluation.h"
#include "annotation/AnnotationEvaluationWidget.h"
#include "annotation/EditCategoryDialog.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "bursts/BurstAnnotationSpans.h"
#include "bursts/BurstPaintPanel.h"
#include "ozkwidgets/mouse_manager.h"
#include "bursts/Guarded.h"
#include "model/BurstSpace.h"
#include "model/IEventsByBursts.h"
#include "model/Timestamp.h"
#include "model/VirtualBurstSpace.h"

namespace {
// The toggles (indices into attributes_enabled_) that a member type brings into the view menu.
std::vector<int> togglesOfType(int type) {
  switch (type) {
    case BurstSpaceType_ACC: return {0, 1, 2, 3};
    case BurstSpaceType_ECG: return {4};
    case BurstSpaceType_MAG: return {5, 6, 7};
    case BurstSpaceType_QUAT: return {8, 9, 10, 11};
    case BurstSpaceType_AUDIO: return {12};
    case BurstSpaceType_GYRO: return {13, 14, 15};
    case BurstSpaceType_ACTIVITY: return {16, 17, 18};
    default: return {};
  }
}
}  // namespace

// Returns true when any member's type lists this toggle index. With no members it returns false,
// so the view menu then holds only the two grid entries.
bool BurstPaintPanel::isToggleOfPresentType(int toggleIndex) const {
  for (const BurstSpace* bs : virtual_burst_space_->burstSpaces_)
    for (int t : togglesOfType(bs->type_))
      if (t == toggleIndex) return true;
  return false;
}

void BurstPaintPanel::addViewEntries(QMenu& menu) {
  // Pairs each checkable action with the flag it controls, so one handler can copy every checked
  // state back at once.
  std::vector<std::pair<QAction*, bool*>> actions;
  for (size_t t = 0; t < attributes_enabled_.size(); ++t) {
    if (!isToggleOfPresentType(static_cast<int>(t))) continue;
    QAction* a = menu.addAction(QString::fromStdString(attributes_enabled_[t]->text));
    a->setCheckable(true);
    a->setChecked(attributes_enabled_[t]->enabled);
    actions.emplace_back(a, &attributes_enabled_[t]->enabled);
  }
  QAction* burstGrid = menu.addAction(QStringLiteral("Show Burst Grid"));
  burstGrid->setCheckable(true);
  burstGrid->setChecked(show_burst_grid_);
  actions.emplace_back(burstGrid, &show_burst_grid_);
  QAction* timeGrid = menu.addAction(QStringLiteral("Show Time Grid"));
  timeGrid->setCheckable(true);
  timeGrid->setChecked(show_time_grid_);
  actions.emplace_back(timeGrid, &show_time_grid_);
  // Every action gets the same handler, and that handler rewrites all the flags from all the
  // actions. Triggering any one of them resyncs the whole set and repaints. Each connection
  // captures its own copy of the pair vector.
  for (const auto& entry : actions)
    connect(entry.first, &QAction::triggered, this, guarded("burst view menu", [this, actions] {
      for (const auto& e : actions) *e.second = e.first->isChecked();
      update();
    }));
}

// Hit-tests the click. Annotation rows are checked first: the last annotation whose layer row
// contains y becomes the target, even if its span misses x. Only annotations whose burst span also
// covers x are collected as hits. GPS rows are tested separately, and the last member whose GPS
// row contains y wins.
QMenu* BurstPaintPanel::buildContextMenu(const QPoint& pos) {
  qDebug() << "BurstPaintPanel::show_context_menu" << pos << mapToGlobal(pos);
  const VirtualBurstSpace& line = *virtual_burst_space_;
  const RowLayouter layout = getRowLayouter();
  const int x = pos.x(), y = pos.y();
  int targetLayer = -1, targetMember = -1, gpsMember = -1;
  IBurstSpaceAnnotations* targetSet = nullptr;
  std::vector<const BurstAnnotation*> hits;
  for (int i = 0; i < line.getNumMembers(); ++i) {
    const size_t m = static_cast<size_t>(i);
    if (IBurstSpaceAnnotations* set = memberAnnotations(line, i)) {
      for (int k = 0; k < set->getNumAnnotations(); ++k) {
        const BurstAnnotation* a = set->getAnnotation(k);
        const int L = AnnotationCategories::findLayerNoByCategoryName(a->getCategory());
        // Annotations whose category maps to no layer, or to a layer this member has no row for,
        // take no part in the hit test.
        if (L < 0 || L >= static_cast<int>(annotation_layer_rows_[m].size())) continue;
        if (!layout.contains(annotation_layer_rows_[m][static_cast<size_t>(L)], y)) continue;
        targetLayer = L;
        targetSet = set;
        targetMember = i;
        int64_t s0 = -1, s1 = -1;
        // The target is already set at this point. An annotation without a computable span still
        // opens the layer menu but can never be a hit.
        if (!annotationBurstSpan(line, *a, s0, s1)) continue;
        // Both ends are inclusive. For example, if s0 maps to x 100 and s1 to x 140, clicks at
        // 100, 120 and 140 all hit.
        if (virt_sample_no_to_x(s0) <= x && x <= virt_sample_no_to_x(s1)) {
          std::cerr << "found annotation: " << a->category << std::endl;
          hits.push_back(a);
        }
      }
    }
    if (layout.contains(gps_rows_[m], y)) {
      gpsMember = i;
      std::cerr << "GPS row triggered for burst space " << i << " " << y << std::endl;
    }
  }

  // The menu has no parent and is returned to the caller, who must delete it; show_context_menu
  // does this through a unique_ptr.
  auto* menu = new QMenu;
  // Entries are chosen by priority: an annotation row under the cursor wins, then a GPS row, and
  // only when neither is there does the view menu appear.
  if (targetSet) {
    BurstSpace* bs = line.burstSpaces_[static_cast<size_t>(targetMember)];
    QAction* editLayer = menu->addAction(QStringLiteral("Edit Layer"));
    editLayer->setEnabled(modification_enabled_);
    connect(editLayer, &QAction::triggered, this,
            guarded("burst view menu", [targetMember] { std::cerr << "Edit Layer: " << targetMember << std::endl; }));
    connect(menu->addAction(QStringLiteral("Annotations to Selection")), &QAction::triggered, this,
            guarded("burst view menu", [this, targetSet, bs, targetLayer, targetMember] {
              std::cerr << "Annotations to Selection: " << targetMember << std::endl;
              annotationsToSelection(targetSet, bs, targetLayer);
            }));
    // Edit and delete are offered only when exactly one annotation lies under the cursor. Where
    // annotations overlap, or none covers x, neither entry appears.
    if (hits.size() == 1) {
      const BurstAnnotation* hit = hits.front();
      QAction* edit = menu->addAction(QStringLiteral("Edit Annotation"));
      edit->setEnabled(modification_enabled_);
      connect(edit, &QAction::triggered, this, guarded("burst view menu", [this, targetSet, hit] {
        std::cerr << "Edit Annotation: " << hit->category << std::endl;
        EditCategoryDialog dialog;
        dialog.setCategories(AnnotationCategories::getAllCategoriesSortedByDisplayText());
        dialog.setCategory(hit->getCategory());
        const int result = dialogRunner(dialog);
        std::cerr << "result: " << result << " " << dialog.getCategory() << std::endl;
        // The modification flag is checked again after the modal dialog closes, so a rejected
        // dialog or a flag cleared meanwhile leaves the annotation unchanged.
        if (result != QDialog::Accepted || !modification_enabled_) return;
        targetSet->updateAnnotation(hit, dialog.getCategory());
        update();
      }));
      QAction* remove = menu->addAction(QStringLiteral("Delete Annotation"));
      remove->setEnabled(modification_enabled_);
      connect(remove, &QAction::triggered, this, guarded("burst view menu", [this, targetSet, hit] {
        std::cerr << "Delete Annotation: " << hit->category << std::endl;
        if (!modification_enabled_) return;
        targetSet->removeAnnotation(hit);
        update();
      }));
    }
    connect(menu->addAction(QStringLiteral("Evaluate these Annotations")), &QAction::triggered, this,
            guarded("burst view menu", [this, targetSet, bs] { link_annotations_to_evaluation(targetSet, bs); }));
    // Extraction entries appear only while a time selection exists, since planExtraction works on
    // selected_time_ranges_.
    if (!selected_time_ranges_.empty()) {
      const QString layerName = QString::fromStdString(getSelectedAnnotationLayer(targetSet, targetLayer));
      QAction* one = menu->addAction(QStringLiteral("Extract selection as new layer (layer: %1)").arg(layerName));
      QAction* all = menu->addAction(QStringLiteral("Extract selection as new layer (all layers)"));
      one->setEnabled(modification_enabled_);
      all->setEnabled(modification_enabled_);
      // The two entries share this helper. The clicked layer's number extracts that one layer and
      // -1 extracts all layers. A failure reason is shown in a warning box parented to the panel.
      auto extract = [this, targetSet, bs](int layerNo) {
        QString error;
        if (!extractToNewLayer(targetSet, bs, layerNo, 0.7, &error)) {
          QMessageBox box(QMessageBox::Warning, QStringLiteral("Extract selection as new layer"), error,
                          QMessageBox::Ok, this);
          dialogRunner(box);
        }
      };
      connect(one, &QAction::triggered, this, guarded("burst view menu", [extract, targetLayer] { extract(targetLayer); }));
      connect(all, &QAction::triggered, this, guarded("burst view menu", [extract] { extract(-1); }));
    }
  } else if (gpsMember >= 0) {
    connect(menu->addAction(QStringLiteral("Select bursts with GPS coverage")), &QAction::triggered, this,
            guarded("burst view menu", [this, gpsMember] { selectBurstsWithGpsCoverage(gpsMember, false); }));
    connect(menu->addAction(QStringLiteral("Select bursts without GPS coverage")), &QAction::triggered, this,
            guarded("burst view menu", [this, gpsMember] { selectBurstsWithGpsCoverage(gpsMember, true); }));
  } else {
    addViewEntries(*menu);
  }
  return menu;
}

// Any std::exception raised while building or running the menu is logged here and does not leave
// the slot.
void BurstPaintPanel::show_context_menu(const QPoint& pos) {
  try {
    std::unique_ptr<QMenu> menu(buildContextMenu(pos));
    // The menu takes the release of the press that opened it.
    if (mouse_manager_) mouse_manager_->endCycle();
    // exec blocks until the menu closes, and the triggered handlers run inside this call. The
    // unique_ptr then deletes the menu.
    menu->exec(mapToGlobal(pos));
  } catch (const std::exception& e) {
    qWarning() << "burst view context menu failed:" << e.what();
  }
}

void BurstPaintPanel::link_annotations_to_evaluation(IBurstSpaceAnnotations* bsa, BurstSpace* bs) {
  // Without a burst space that has bursts, nothing is linked and the evaluation widget is neither
  // connected nor shown.
  if (!bs || bs->getNumBursts() == 0) {
    std::cerr << "Cannot estimate frequency/samples without bursts" << std::endl;
    return;
  }
  qDebug() << "Linking burst space " << bsa << " to evaluation";
  auto lengths = std::make_unique<BurstSpaceAnnotationLengthHelper>();
  lengths->burstSpace = bs;
  // The panel drops its evaluation over the previous helper before that helper goes.
  evaluation_widget_->connectTo(bsa, lengths.get());
  // The widget received only a raw pointer to the helper. Keeping the helper in this member keeps
  // it alive after return, and it replaces any earlier helper.
  annotation_lengths_ = std::move(lengths);
  evaluation_widget_->show();
  evaluation_widget_->raise();
}

// Builds a selection from one layer's annotations. Each annotation is widened to whole bursts:
// from the start of the burst found for its start timestamp to the end of the burst found for its
// end timestamp.
void BurstPaintPanel::annotationsToSelection(IBurstSpaceAnnotations* set, BurstSpace* burstSpace, int layerNo) {
  std::vector<time_range> ranges;
  for (int k = 0; k < set->getNumAnnotations(); ++k) {
    const BurstAnnotation* a = set->getAnnotation(k);
    if (AnnotationCategories::findLayerNoByCategoryName(a->getCategory()) != layerNo) continue;
    const int b1 = burstSpace->findBurstNoByTimestamp(a->start);
    const int b2 = burstSpace->findBurstNoByTimestamp(a->end);
    // An annotation before the first burst has no range of bursts.
    if (b1 < 0 || b2 < 0) continue;
    ranges.push_back(time_range{burstSpace->entries_[static_cast<size_t>(b1)].getStartTimestamp(),
                                burstSpace->entries_[static_cast<size_t>(b2)].getEndTimestamp()});
  }
  std::cerr << "found " << ranges.size() << " annotations" << std::endl;
  // The ranges are applied and then emitted, so listeners receive exactly the selection shown. An
  // empty list is passed on in the same way.
  setSelectedRegion(ranges, false);
  emit on_time_selection_range(ranges);
}

// Returns false and fills error when modification is refused or planning fails. On success it
// changes the set, emits annotation_categories_changed and repaints.
bool BurstPaintPanel::extractToNewLayer(IBurstSpaceAnnotations* set, BurstSpace* burstSpace, int layerNo,
                                        double fraction, QString* error) {
  if (!modification_enabled_) {
    std::cerr << "warning: modification of annotations not allowed. ignored" << std::endl;
    if (error) *error = QStringLiteral("Annotations may not be modified.");
    return false;
  }
  ExtractionPlan plan;
  try {
    // Every annotation is checked before the first one moves.
    plan = planExtraction(*set, *burstSpace, selected_time_ranges_, layerNo, fraction);
  } catch (const std::invalid_argument& e) {
    std::cerr << "extractToNewLayer: " << e.what() << std::endl;
    if (error)
      *error = QStringLiteral("Nothing was extracted: annotations of sample granularity are not supported (%1)")
                   .arg(QString::fromUtf8(e.what()));
    return false;
  }
  // Every target category is created before any annotation is moved, so each update names a
  // category that already exists.
  for (const auto& target : plan.targets) AnnotationCategories::findOrCreateCategoryName({target.first, target.second});
  for (const ExtractionMove& m : plan.moves) set->updateAnnotation(set->getAnnotation(m.index), {m.layer, m.category});
  // Emitted once, after all moves, so listeners see the final set of categories.
  emit annotation_categories_changed();
  update();
  return true;
}

// Returns the layer's name only when at least one annotation in the set uses that layer; otherwise
// it returns "NA".
std::string BurstPaintPanel::getSelectedAnnotationLayer(IBurstSpaceAnnotations* set, int layerNo) {
  for (int k = 0; k < set->getNumAnnotations(); ++k)
    if (AnnotationCategories::findLayerNoByCategoryName(set->getAnnotation(k)->getCategory()) == layerNo)
      return AnnotationCategories::getLayerName(layerNo);
  return "NA";
}

void BurstPaintPanel::selectBurstsWithGpsCoverage(int member, bool without) {
  const VirtualBurstSpace& line = *virtual_burst_space_;
  // A member number out of range, or a member with no events index, leaves the selection
  // unchanged.
  if (member < 0 || member >= line.getNumMembers()) return;
  const IEventsByBursts* index = line.eventsByBursts_[static_cast<size_t>(member)];
  if (!index) return;
  setSelectedRegion(burstRunsByGpsCoverage(*line.burstSpaces_[static_cast<size_t>(member)], *index, without), false);
}

// Creates one annotation per selected sample range in each distinct annotation set. Nothing
// happens while modification is disabled or nothing is selected.
void BurstPaintPanel::onCreateAnnotation(const std::string& layer, const std::string& category) {
  std::cerr << "BurstPaintPanel::onCreateAnnotation" << std::endl;
  if (!modification_enabled_) {
    std::cerr << "warning: modification of annotations not allowed. ignored" << std::endl;
    return;
  }
  if (!hasSelectedRegion()) return;
  // Five or more ranges need confirmation: five selected ranges prompt, four do not.
  if (selected_sample_ranges_.size() >= 5) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Create multiple annotations"),
                    QStringLiteral("You are going to create %1 annotations. Do you want to proceed?")
                        .arg(selected_sample_ranges_.size()),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    // Cancel, or closing the box, aborts before anything is added.
    if (dialogRunner(box) != QMessageBox::Ok) return;
  }
  const VirtualBurstSpace& line = *virtual_burst_space_;
  // Sensors of one grouping share one set: each set is annotated once.
  std::set<IBurstSpaceAnnotations*> done;
  for (int i = 0; i < line.getNumMembers(); ++i) {
    // With an active grouping, only members whose name equals it are annotated.
    if (!active_grouping_.isEmpty() && active_grouping_.toStdString() != line.names_[static_cast<size_t>(i)]) continue;
    IBurstSpaceAnnotations* set = memberAnnotations(line, i);
    // insert returns false for a set that was already annotated, so shared sets get each range
    // only once.
    if (!set || !done.insert(set).second) continue;
    for (const time_range& r : selected_sample_ranges_) {
      // A range whose end falls outside every burst is skipped. A start before the first burst is
      // clamped to burst 0.
      int b1 = line.findBurstNoBySampleNo(r.min);
      const int b2 = line.findBurstNoBySampleNo(r.max);
      if (b2 == -1) continue;
      if (b1 == -1) b1 = 0;
      // Both ends are taken from burst timestamps. For example, a range from samples 120 to 870
      // lying in bursts 1 and 6 becomes an annotation from burst 1's timestamp to burst 6's
      // timestamp.
      const int64_t start = line.bursts_[static_cast<size_t>(b1)]->timestamp_;
      const int64_t end = line.bursts_[static_cast<size_t>(b2)]->timestamp_;
      std::cerr << "annotation " << Timestamp::printMillisToTimestampUTCQt(start) << " to "
                << Timestamp::printMillisToTimestampUTCQt(end) << std::endl;
      set->addAnnotation(BurstAnnotation(layer, category, start, end, BurstAnnotation::GRANULARITY_BURST));
    }
  }
  update();
}
