// The main window's study tree: showing a loaded study, the rows' set-up, check changes,
// sensor state by identity, the overall time range and the virtual spaces.
#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "annotation/AnnotationCategories.h"
#include "annotation/BurstAnnotation.h"
#include "app/AppState.h"
#include "loading/MbStudyRequest.h"
#include "loading/ReferenceData.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/StudyTimeControl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MapFollow.h"
#include "map/MapTrackDataSourceInterpolator.h"
#include "mainwindow/StudyTreeState.h"
#include "geodata/GeometryBuilder.h"
#include "geodata/OverlayLayerGeometryFileUtils.h"
#include "mainwindow/MainWindow.h"
#include "map/GuiLayer.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"
#include "model/IEventsByBursts.h"

namespace {

// The study rows of the opened studies, by ascending gang id.
std::vector<std::pair<int, GuiStudy*>> studyRows(AppState& appState) {
  // Gangs that are null or have no study row are skipped. `SensorIdentityIndex` compares these
  // pairs to see whether studies were opened or closed.
  std::vector<std::pair<int, GuiStudy*>> rows;
  for (const auto& [id, gang] : appState.gangs)
    if (gang && gang->guiStudy) rows.emplace_back(id, gang->guiStudy.get());
  return rows;
}

// Makes `into` cover both ranges. Example: {10, 20} widened by {15, 30} gives {10, 30}.
void widen(time_range& into, const time_range& r) {
  into.min = std::min(into.min, r.min);
  into.max = std::max(into.max, r.max);
}

// What the AppState's annotation collection needs of the tree and the study.
class WindowStudyAccess : public IAppStateStudyAccess {
 public:
  // Groupings are keyed by name, and their rows are returned as a copy of the study's list.
  std::vector<GuiGrouping*> groupingRows(GuiStudy& study) override { return study.groupings; }
  std::string groupingKey(GuiGrouping& grouping) override { return grouping.name; }
  IBurstSpaceAnnotations* burstSpaceAnnotations(mbstudy& study, const std::string& key) override {
    return study.get_burst_space_annotations(key);
  }
  BurstSpace* accBurstSpace(mbstudy& study, const std::string& key) override { return study.get_acc_burst_space(key); }
};

// `label` is a format with `%1` for the burst count of the row.
struct BurstRowKind {
  BurstSpaceType type;
  const char* label;
};
// The primary burst kinds in row order.
const BurstRowKind kBurstRows[] = {
    {BurstSpaceType_ACC, "ACC n=%1"},   {BurstSpaceType_ECG, "ECG n=%1"},   {BurstSpaceType_MAG, "MAG n=%1"},
    {BurstSpaceType_QUAT, "QUAT n=%1"}, {BurstSpaceType_AUDIO, "AUDIO n=%1"}, {BurstSpaceType_GYRO, "GYRO n=%1"},
    {BurstSpaceType_ACTIVITY, "ACT n=%1"}};

}  // namespace

// ---------------------------------------------------------------------------------------
// Index and state

StudyTreeState::StudyTreeState() : overallTimeRange(U_EmptyTimeRange()) {}
StudyTreeState::~StudyTreeState() = default;

// Rebuilds the index when it has been invalidated, when the tree revision has changed, or when the
// open study rows differ from the last build. Closing one study and opening another therefore
// forces a rebuild even if the revision is the same. `sensors_` keeps every sensor row in study,
// grouping and sensor order. `byIdentity_` lists all rows that share an identity, including those
// with `NoIdentity`.
void SensorIdentityIndex::refreshIfStale(AppState& appState) {
  std::vector<std::pair<int, GuiStudy*>> studies = studyRows(appState);
  if (valid_ && revision_ == guiTreeRevision() && studies == studies_) return;
  studies_ = std::move(studies);
  revision_ = guiTreeRevision();
  byIdentity_.clear();
  sensors_.clear();
  for (const auto& entry : studies_)
    for (GuiGrouping* g : entry.second->groupings)
      for (GuiSensor* s : g->sensors) {
        sensors_.push_back(s);
        byIdentity_[s->identity].push_back(s);
      }
  valid_ = true;
}

// The pointer refers into the index and holds only until the next rebuild; an unknown identity
// gives null.
const std::vector<GuiSensor*>* SensorIdentityIndex::find(AppState& appState, const Identity& identity) {
  refreshIfStale(appState);
  auto it = byIdentity_.find(identity);
  return it == byIdentity_.end() ? nullptr : &it->second;
}

const std::vector<GuiSensor*>& SensorIdentityIndex::allSensors(AppState& appState) {
  refreshIfStale(appState);
  return sensors_;
}

// Must run before any study-tree accessor, since they all dereference `studyTree_` without a
// check.
void MainWindow::initStudyTree() {
  studyTree_ = std::make_unique<StudyTreeState>();
  appState.setStudyAccess(std::make_unique<WindowStudyAccess>());
  connect(ui->treeWidget, &QTreeWidget::itemSelectionChanged, this, &MainWindow::triggerTreeWidgetEvents);
}

time_range MainWindow::getOverallTimeRange() const { return studyTree_->overallTimeRange; }
VirtualEventSpace& MainWindow::getVirtualEventSpace() { return studyTree_->virtualEventSpace; }
VirtualBurstSpace& MainWindow::getVirtualBurstSpace() { return studyTree_->virtualBurstSpace; }
// The map view is read when a study is opened, so studies opened before this call have no map.
void MainWindow::setStudyMapView(IStudyMapView* map) { studyTree_->mapView = map; }
IStudyMapView* MainWindow::getStudyMapView() const { return studyTree_->mapView; }
const std::string& MainWindow::getActiveGroupingName() const { return studyTree_->activeGroupingName; }
void MainWindow::setStudyTimeControl(IStudyTimeControl* timeControl) { studyTree_->timeControl = timeControl; }

// ---------------------------------------------------------------------------------------
// Showing a loaded study

void MainWindow::onOpenGui(std::unique_ptr<mbstudy> studyPtr, std::unique_ptr<ReferenceData> referenceData,
                                   const LoadProjectContext& context) {
  // A null study is ignored, with no message.
  if (!studyPtr) return;
  mbstudy& study = *studyPtr;
  IStudyMapView* map = studyTree_->mapView;
  OpenGUIStudyInterface& window = *this;

  auto guiStudy = std::make_unique<GuiStudy>(window, std::make_unique<StudyMbStudyImpl>(map, study),
                                             QStringLiteral("movebank csv"));

  // The hue is spread evenly over the groupings. Example: with n = 4, the hues are 0, 0.25, 0.5
  // and 0.75.
  const int n = static_cast<int>(study.grouping_names.size());
  bool anyGps = false;
  bool anyBursts = false;
  for (int i = 0; i < n; ++i) {
    const std::string& name = study.grouping_names[static_cast<size_t>(i)];
    QColor color;
    color.setHsvF(static_cast<float>(i) / static_cast<float>(n), 1.0, 1.0, 1.0);
    GuiGrouping* grouping = CreateGuiGrouping(guiStudy.get(), window, std::make_unique<MbStudyGroupingImpl>(map, study, name),
                                              color, QString::fromStdString(name));

    // An annotation row is added only when the grouping has an annotation set.
    if (IBurstSpaceAnnotations* annotations = study.get_burst_space_annotations(name))
      CreateGuiSensor(grouping, window, std::make_unique<MbStudyAnnotationSensorImpl>(study, name), color,
                      QStringLiteral("Annotations n=%1").arg(annotations->getNumAnnotations()),
                      annotations->getIdentity(), true, true);

    EventSpace* events = study.get_event_space(name);
    if (events) {
      CreateGuiSensor(grouping, window, std::make_unique<MbStudyGpsSensorImpl>(map, eventWidget, study, name), color,
                      QStringLiteral("GPS n=%1").arg(events->getNumEvents()), events->getIdentity(), true, true);
      anyGps = true;
    }

    // Burst rows follow the order of `kBurstRows`; a kind the grouping lacks gets no row.
    for (const BurstRowKind& kind : kBurstRows) {
      BurstSpace* space = study.get_primary_burst_space(kind.type, name);
      if (!space) {
        // Annotated GPS-only data get empty bursts around their fixes, to be shown and
        // edited in the burst view.
        if (kind.type == BurstSpaceType_ACC && events &&
            study.get_burst_space_annotations_maybe_empty(name)->getNumAnnotations() > 0) {
          std::cerr << "no acc burst space but annotations found! create empty acc burst space" << std::endl;
          createEmptyAccBurstSpaceFromEventSpace(&study, grouping, *events);
          anyBursts = true;
        }
        continue;
      }
      CreateGuiSensor(grouping, window,
                      std::make_unique<MbStudyBurstMbSensorImpl>(nullptr, study, name, kind.type,
                                                                 BurstSpaceGeneration_PRIMARY),
                      color, QString::fromLatin1(kind.label).arg(space->getNumBursts()), Identity::NoIdentity, false,
                      true);
      // Only ACC bursts with a GPS track get a real index from events to bursts; every other kind
      // gets an empty one.
      std::unique_ptr<IEventsByBursts> index;
      if (kind.type == BurstSpaceType_ACC && events)
        index = std::make_unique<EventsByBurstsMultimapImpl>(*events, *space);
      else
        index = std::make_unique<EventsByBurstsEmptyImpl>();
      study.set_grouping_events_by_bursts(kind.type, BurstSpaceGeneration_PRIMARY, name, std::move(index));
      anyBursts = true;
    }
  }

  // The gang id is taken only after all rows are built.
  const gang_id_t id = appState.nextGangId++;
  AppStateGang& gang = appState.getGang(id);

  const bool hasAnnotations = study.has_burst_space_annotations();
  // The category list is global: it is emptied here and refilled from this study's annotations
  // alone.
  AnnotationCategories::clear();
  if (hasAnnotations)
    for (IBurstSpaceAnnotations* set : study.get_all_burst_space_annotations())
      for (int j = 0; j < set->getNumAnnotations(); ++j) {
        const BurstAnnotation* a = set->getAnnotation(j);
        AnnotationCategories::findOrCreateCategoryName(AnnotationCategory(a->layer, a->category));
      }
  setAnnotationGuiEnabled(hasAnnotations, context.enableAnnotationsModification, context.enableAnnotationsSaving);
  burstViewCategoriesChanged();

  gang.loadContext = std::make_unique<LoadProjectContext>(context);
  // The study object itself does not move, so `study` and the sensor models built on it stay
  // valid.
  gang.study = std::move(studyPtr);
  if (referenceData) gang.referenceData = std::move(referenceData);
  auto trackSource = std::make_unique<MapTrackDataSourceMbStudySmoothingImpl>(
      *gang.study, static_cast<IStudies*>(this), &mapTrackSettings);
  // A non-default colouring is applied and prepared at once, so the new track matches the menu.
  if (checkedColorTrackBy() != ColorDefault) {  // drawn as the menu shows
    trackSource->setColorTrackBy(checkedColorTrackBy());
    trackSource->prepare();
  }
  gang.trackDataSource = std::move(trackSource);
  addStudyTrackLayers(gang);
  addTrackMarkerLayers(gang);  // after the track layer, so the markers are drawn on top
  if (ui->action_AnalyzeData_Show_Convex_Hull->isChecked()) addHullLayer(gang);
  showStudyReferenceData(gang.referenceData.get());
  // The row pointer is taken before the move, which empties `guiStudy`.
  GuiStudy* row = guiStudy.get();
  gang.guiStudy = std::move(guiStudy);

  // Runs after the gang holds its row, so the setup and the time range below see the new study.
  guiStudyAdded(row);
  if (anyBursts)
    showBurstViewRows();
  else
    showAcceleratorWindow(false);
  showEventDataWindow(anyGps);
}

// Installs the new rows and recomputes the overall time range. It moves the time control if that
// range changed, rebuilds the virtual spaces and signals a structure change. A fit of the map to
// the study follows 100 ms later.
void MainWindow::guiStudyAdded(GuiStudy* study) {
  setupAllUninitializedTreeItems();
  studyTree_->overallTimeRange = recalculateTimeRange();
  // A moved current time is sent to every view, so none of them shows the time before the study.
  if (IStudyTimeControl* time = studyTree_->timeControl)
    if (time->setStartTimeAndEndTime(studyTree_->overallTimeRange))
      time->set_current_time(nullptr, time->get_current_time());
  refreshVirtualSpaces();
  emit structure_changed();

  bounding_box box;
  if (study)
    for (GuiGrouping* g : study->groupings)
      for (GuiSensor* s : g->sensors) {
        const bounding_box b = s->getBoundingBox();
        // Inverted boxes are sensors with no position and add nothing.
        if (b.xmin > b.xmax || b.ymin > b.ymax) continue;
        box.extend(b.xmin, b.ymin);
        box.extend(b.xmax, b.ymax);
      }

  std::cerr << "delay call to map_widget::fit_to" << std::endl;
  // The map has its final size only once the docks have been laid out. A study closed
  // before then takes its fit along (the row is the timer's context).
  QObject* context = study ? static_cast<QObject*>(study) : this;
  QTimer::singleShot(100, Qt::PreciseTimer, context, [this, box] {
    std::cerr << "call map_widget::fit_to now!" << std::endl;
    if (IStudyMapView* map = studyTree_->mapView) {
      map->fit_to(box);
      map->scheduleRepaint();
    }
  });
}

// ---------------------------------------------------------------------------------------
// Tree items

void MainWindow::setupAllUninitializedTreeItems() {
  // Sets up the rows of every open study.
  for (const auto& entry : studyRows(appState)) setupAllUninitializedTreeItems(entry.second);
}

// Adds tree items for the study, groupings and sensors that have none yet, and leaves existing
// items as they are. Signals, repaints and sorting stay off while items are added.
void MainWindow::setupAllUninitializedTreeItems(GuiStudy* study) {
  if (!study) return;
  QTreeWidget* tree = ui->treeWidget;
  const QSignalBlocker blocker(tree);
  const bool sorting = tree->isSortingEnabled();
  tree->setUpdatesEnabled(false);
  tree->setSortingEnabled(false);
  // Restores the tree also when a step throws.
  struct Restore {
    QTreeWidget* tree;
    bool sorting;
    ~Restore() {
      tree->setSortingEnabled(sorting);
      tree->setUpdatesEnabled(true);
    }
  } restore{tree, sorting};

  bool studyIsNew = false;
  // The study's own item is made once, on its first setup.
  if (!study->treeItem) {
    study->initializeTreeItem(tree);
    studyIsNew = true;
  }

  std::vector<GuiGrouping*> toFinish;
  for (GuiGrouping* g : study->groupings) {
    bool groupingIsNew = false;
    // The grouping's check box and zoom button are made here, but they can be installed only once
    // the item is in the tree, below.
    if (!g->treeItem) {
      auto* item = new QTreeWidgetItem();
      item->setText(0, QString::fromStdString(g->name));
      item->setData(0, kGuiRowRole, QVariant::fromValue(g));
      g->checkBox = makeQCheckBoxVisibility();
      g->checkBox->setChecked(g->checked);
      item->setBackground(1, QBrush(g->color));
      connect(g->checkBox, &QCheckBox::clicked, g, &GuiGrouping::check);
      g->zoomButton = makeQPushButtonFlatIcon(kZoomIconPath);
      connect(g->zoomButton, &QPushButton::clicked, g, &GuiGrouping::zoom);
      g->treeItem = item;
      study->treeItem->addChild(item);
      groupingIsNew = true;
    }
    QList<QTreeWidgetItem*> newSensorItems;
    for (GuiSensor* s : g->sensors) {
      if (s->treeItem) continue;
      auto* item = new QTreeWidgetItem();
      item->setData(0, Qt::DisplayRole, s->name);
      item->setData(0, kGuiRowRole, QVariant::fromValue(s));
      if (s->hasCheckBox) {
        s->checkBox = makeQCheckBoxVisibility();
        s->checkBox->setChecked(s->checked);
        item->setBackground(1, QBrush(s->color));
        connect(s->checkBox, &QCheckBox::clicked, s, &GuiSensor::check);
      }
      if (s->hasZoomButton) {
        s->zoomButton = makeQPushButtonFlatIcon(kZoomIconPath);
        connect(s->zoomButton, &QPushButton::clicked, s, &GuiSensor::zoom);
      }
      s->treeItem = item;
      newSensorItems.append(item);
    }
    // New sensor items are added to the grouping's item in one call.
    if (!newSensorItems.isEmpty()) g->treeItem->addChildren(newSensorItems);
    // Only groupings that gained an item need widgets installed.
    if (groupingIsNew || !newSensorItems.isEmpty()) toFinish.push_back(g);
  }

  // Item widgets can be installed only on items that are in the tree.
  auto install = [tree](QTreeWidgetItem* item, int column, QWidget* widget) {
    // A null widget, or one already in that cell, is skipped, so running this again has no effect
    // on those cells.
    if (widget && tree->itemWidget(item, column) != widget) tree->setItemWidget(item, column, widget);
  };
  if (studyIsNew) {
    install(study->treeItem, 1, study->checkBox);
    install(study->treeItem, 2, study->zoomButton);
  }
  for (GuiGrouping* g : toFinish) {
    install(g->treeItem, 1, g->checkBox);
    install(g->treeItem, 2, g->zoomButton);
    for (GuiSensor* s : g->sensors) {
      if (!s->treeItem) continue;
      if (s->hasCheckBox) install(s->treeItem, 1, s->checkBox);
      if (s->hasZoomButton) install(s->treeItem, 2, s->zoomButton);
    }
  }
  // New rows change the set of sensors, so the identity index must be rebuilt.
  studyTree_->index.invalidate();
}

// Acts on the first selected item only. A map-layer row fires its events in order. Any other row
// that is a grouping, or a sensor under one, makes that grouping active for the burst view. A
// study row matches no grouping and changes nothing.
void MainWindow::triggerTreeWidgetEvents() {
  const QList<QTreeWidgetItem*> selected = ui->treeWidget->selectedItems();
  if (selected.isEmpty()) return;
  if (selected.size() > 1) qDebug() << "multiple tree widget items selected, using first";
  QTreeWidgetItem* item = selected.first();
  // Map-layer nodes keep their pointer under Qt::UserRole: their events run, in order.
  if (item->data(0, Qt::UserRole).isValid()) {
    auto* node = static_cast<GuiLayerSubNode*>(item->data(0, Qt::UserRole).value<void*>());
    if (!node) return;
    std::cerr << "triggerTreeWidgetEvents for GuiLayerSubNode: " << item->text(0).toStdString() << std::endl;
    try {
      // An event that throws stops the events after it; the exception is logged, not passed on.
      for (const auto& event : node->layerEvents) event->trigger();
    } catch (const std::exception& e) {
      qWarning().noquote() << "tree row event failed:" << e.what();
    }
    return;
  }
  for (const auto& entry : studyRows(appState))
    for (GuiGrouping* g : entry.second->groupings) {
      bool hit = g->treeItem == item;
      for (GuiSensor* s : g->sensors)
        if (!hit && s->treeItem == item) hit = true;
      if (hit) {
        studyTree_->activeGroupingName = g->name;
        burstViewActiveGroupingChanged();
        return;
      }
    }
}

// ---------------------------------------------------------------------------------------
// Check changes and sensor state

void MainWindow::onTreeCheckChanged(const char* what, const void* row) {
  // Shared reaction to any check change: recompute the overall range, move the time control if the
  // range changed, repaint the map, rebuild the virtual spaces and signal a structure change.
  std::cerr << "MainWindow::" << what << ": " << row << std::endl;
  studyTree_->overallTimeRange = recalculateTimeRange();
  if (IStudyTimeControl* time = studyTree_->timeControl) {
    if (time->setStartTimeAndEndTime(studyTree_->overallTimeRange)) {
      std::cerr << "current time changed!" << std::endl;
      // Resending the current time makes every view redraw at the moved time.
      time->set_current_time(nullptr, time->get_current_time());
    }
  }
  if (studyTree_->mapView) studyTree_->mapView->scheduleRepaint();
  // Reached from a check box's slot: a broken model invariant is logged, not thrown on.
  try {
    refreshVirtualSpaces();
  } catch (const std::exception& e) {
    qCritical() << "virtual-space refresh failed:" << e.what();
  }
  emit structure_changed();
}

void MainWindow::guiStudyCheckChanged(GuiStudy* study) { onTreeCheckChanged("guiStudyCheckChanged", study); }
void MainWindow::guiGroupingCheckChanged(GuiGrouping* grouping) {
  onTreeCheckChanged("guiGroupingCheckChanged", grouping);
}
void MainWindow::guiSensorCheckChanged(GuiSensor* sensor) {
  onTreeCheckChanged("guiSensorCheckChanged", sensor);
}

// Applies all new check states first and then refreshes once, instead of once per grouping. The
// front grouping is passed only for the log line.
void MainWindow::checkGroupings(const std::vector<std::pair<GuiGrouping*, bool>>& states) {
  if (states.empty()) return;
  for (const auto& [grouping, checked] : states) {
    std::cerr << "GuiGrouping::check: " << (checked ? 1 : 0) << std::endl;
    grouping->internalCheck(checked);
  }
  onTreeCheckChanged("guiGroupingCheckChanged", states.front().first);
}

// True if any sensor row with this identity is checked; an unknown identity counts as disabled.
bool MainWindow::isSensorEnabled(const Identity& identity) {
  const std::vector<GuiSensor*>* rows = studyTree_->index.find(appState, identity);
  if (!rows) return false;
  for (const GuiSensor* s : *rows)
    if (s->checked) return true;
  return false;
}

QColor MainWindow::getSensorColor(Identity identity) {
  const std::vector<GuiSensor*>* rows = studyTree_->index.find(appState, identity);
  // Index entries are created by `push_back`, so a found list always has a front. An unknown
  // identity gives opaque black.
  return rows ? rows->front()->color : QColor(0, 0, 0, 255);
}

std::string MainWindow::getSensorGroupingKey(Identity identity) {
  const std::vector<GuiSensor*>* rows = studyTree_->index.find(appState, identity);
  // An unknown identity gives an empty key.
  return rows ? rows->front()->groupingKey : std::string();
}

// Only checked rows with an identity are included; rows that share an identity give that identity
// once each.
std::vector<Identity> MainWindow::getEnabledSensorIdentities() {
  std::vector<Identity> result;
  for (const GuiSensor* s : studyTree_->index.allSensors(appState))
    if (s->checked && s->identity != Identity::NoIdentity) result.push_back(s->identity);
  return result;
}

// Selects each grouping row that holds a sensor with this identity and deselects the others.
// Groupings with no sensor items yet are left untouched.
void MainWindow::highlightSensor(Identity identity) {
  for (const auto& entry : studyRows(appState))
    for (GuiGrouping* g : entry.second->groupings) {
      QTreeWidgetItem* parent = nullptr;
      bool holds = false;
      for (const GuiSensor* s : g->sensors) {
        if (!s->treeItem) continue;
        if (!parent) parent = s->treeItem->parent();
        if (s->identity == identity) holds = true;
      }
      if (parent) parent->setSelected(holds);
    }
}

// Covers only checked sensors, plus every geometry overlay with a time range, whether or not it is
// shown. With neither, the result stays the empty range.
time_range MainWindow::recalculateTimeRange() {
  time_range result = U_EmptyTimeRange();
  for (GuiSensor* s : studyTree_->index.allSensors(appState)) {
    const time_range r = s->getTimeRange();
    if (s->checked) widen(result, r);
  }
  // Timed placemarks of geometry overlays show from their time on: the user must reach them.
  for (const auto& entry : appState.layerEntries) {
    int64_t first = 0, last = 0;
    if (entry && entry->geometryFile && OverlayLayerGeometryFileUtils::timeRange(*entry->geometryFile, first, last))
      widen(result, time_range{first, last});
  }
  return result;
}

// Refills the virtual spaces from the checked sensor rows that have a model. Each event space is
// added once, even when several rows use it. A burst type outside 0 to 7 throws
// `std::logic_error`; `onTreeCheckChanged` catches this and logs it.
void MainWindow::updateVirtualSpaces() {
  VirtualEventSpace& events = studyTree_->virtualEventSpace;
  VirtualBurstSpace& bursts = studyTree_->virtualBurstSpace;
  events.eventSpaces_.clear();
  bursts.removeAll();
  for (GuiSensor* s : studyTree_->index.allSensors(appState)) {
    if (!s->checked || !s->model) continue;
    ISensor* model = s->model.get();
    if (auto* a = dynamic_cast<MbStudyAnnotationSensorImpl*>(model)) {
      if (IBurstSpaceAnnotations* set = a->study.get_burst_space_annotations(a->groupingName)) {
        bursts.annotations_.push_back(set);
        bursts.annotationGroupingNames_.push_back(a->groupingName);
        bursts.dirty_ = true;
      }
    } else if (auto* gps = dynamic_cast<MbStudyGpsSensorImpl*>(model)) {
      EventSpace* space = gps->study.get_event_space(gps->groupingName);
      if (space && std::find(events.eventSpaces_.begin(), events.eventSpaces_.end(), space) == events.eventSpaces_.end())
        events.eventSpaces_.push_back(space);
    } else if (auto* b = dynamic_cast<MbStudyBurstMbSensorImpl*>(model)) {
      const int type = static_cast<int>(b->type);
      if (type < 0 || type > 7) throw std::logic_error("illegal BurstSpaceType: " + std::to_string(type));
      if (BurstSpace* space = b->study.get_burst_space(b->type, b->generation, b->groupingName))
        bursts.add(space, b->study.get_events_by_bursts(b->type, b->generation, b->groupingName), b->groupingName);
    }
  }
}

// Each space is rebuilt before its view is told of the change.
void MainWindow::refreshVirtualSpaces() {
  updateVirtualSpaces();
  studyTree_->virtualEventSpace.rebuild();
  eventViewSpacesChanged();
  studyTree_->virtualBurstSpace.rebuild();
  burstViewSpacesChanged();
}

// ---------------------------------------------------------------------------------------
// Following the tracks in time

void MainWindow::receive_time(TimeClient* source, qint64 timestamp) {
  std::cerr << "MainWindow::receive_time: timestamp=" << timestamp << std::endl;
  const IStudyMapView* map = studyTree_->mapView;
  // A time that came from the map's own time client does not recenter the map. A follow that
  // throws is logged.
  if (map && source && source == map->getTimeClient()) return;
  try {
    mapFollowGps();
  } catch (const std::exception& e) {
    qCritical() << "map follow failed:" << e.what();
  }
}

void MainWindow::playback_started() {
  std::cerr << "MainWindow::playback_started" << std::endl;
  // Each playback starts the follow's running state from zero.
  mapFollowCount = 0;
}

void MainWindow::playback_stopped() { std::cerr << "MainWindow::playback_stopped" << std::endl; }

// Centers the map on the mean of the interpolated positions of all checked sensors at the current
// time. Each sensor whose grouping has a track in its study's source adds its track's position. A
// grouping with several checked sensors therefore weighs its track once per sensor. Example:
// positions (10, 50) and (12, 52) give (11, 51). `mapFollowStep` gets the running follow state and
// the mean before the map is centered on lon and lat.
void MainWindow::mapFollowGps() {
  IStudyTimeControl* time = studyTree_->timeControl;
  if (!time || !time->isMapFollowsEnabled()) return;
  std::cerr << "MainWindow::mapFollowGps" << std::endl;
  const int64_t now = time->get_current_time();
  double sumLon = 0;
  double sumLat = 0;
  int count = 0;
  // Positions come through each study's track data source, so smoothing applies.
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->study || !gang->trackDataSource || !gang->guiStudy) continue;
    const MapTrackDataSource& source = *gang->trackDataSource;
    GuiStudy* row = gang->guiStudy.get();
    std::cerr << " guiStudy: " << static_cast<const void*>(row) << std::endl;
    for (GuiGrouping* g : row->groupings) {
      std::cerr << "  guiGrouping: " << static_cast<const void*>(g) << std::endl;
      for (GuiSensor* s : g->sensors) {
        const time_range r = s->getTimeRange();
        std::cerr << "   guiSensor: " << static_cast<const void*>(s) << "\n    isChecked: " << (s->checked ? 1 : 0)
                  << "\n    timeRange: " << r.min << " - " << r.max << std::endl;
        if (!s->checked) continue;
        const int track = source.getTrackIndexByName(g->name);
        if (track < 0) continue;
        std::cerr << "interpolation group" << g->name << ", index: " << track << std::endl;
        double lon = 0;
        double lat = 0;
        if (MapTrackDataSourceInterpolator(&source, track).interpolate(now, lon, lat)) {
          sumLon += lon;
          sumLat += lat;
          ++count;
        }
      }
    }
  }
  // With no interpolated position the map is left where it is.
  if (count == 0) return;
  double lon = sumLon / count;
  double lat = sumLat / count;
  mapFollowStep(mapFollowCount, mapFollowLongitude, mapFollowLatitude, mapFollowSmoothing, time->isPlaybackEnabled(),
                lon, lat);
  if (IStudyMapView* map = studyTree_->mapView) {
    map->center_to(lon, lat);
    map->scheduleRepaint();
  }
}
