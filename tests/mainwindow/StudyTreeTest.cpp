// The study tree of the real main window, offscreen: a loaded study's rows, colours and
// widgets, ticking rows with the mouse, sensor state by identity, the overall time range, the
// virtual spaces, the delayed map fit, and freeing the rows.
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "loading/LoaderMbstudyTestSupport.h"
#include "annotation/AnnotationCategories.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/MapTrackDataSource.h"
#include "map/mercator_projection.h"
#include "model/IEventsByBursts.h"
#include "model/VirtualBurstSpace.h"
#include "model/VirtualEventSpace.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class StudyTreeTest : public WindowTest {
 protected:
  MainWindow& open(std::unique_ptr<mbstudy> study, IStudyMapView* map = nullptr,
                           IStudyTimeControl* time = nullptr) {
    MainWindow& w = window ? *window : makeWindow();
    w.setStudyMapView(map);
    w.setStudyTimeControl(time);
    LoadProjectContext context;
    context.enableAnnotationsModification = true;
    w.onOpenGui(std::move(study), nullptr, context);
    return w;
  }
  QTreeWidget* tree() { return window->form()->treeWidget; }
  GuiStudy* studyRow() { return appState.gangs.at(0)->guiStudy.get(); }
  GuiGrouping* grouping(int i) { return studyRow()->groupings.at(size_t(i)); }
  GuiSensor* sensor(int g, int s) { return grouping(g)->sensors.at(size_t(s)); }
  mbstudy& study() { return *appState.gangs.at(0)->study; }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }
  QCheckBox* box(QTreeWidgetItem* item) { return qobject_cast<QCheckBox*>(tree()->itemWidget(item, 1)); }
  QPushButton* zoom(QTreeWidgetItem* item) { return qobject_cast<QPushButton*>(tree()->itemWidget(item, 2)); }
};

TEST_F(StudyTreeTest, OpeningShowsTheStudyAsRowsWithLabelsColoursAndWidgets) {
  open(treetest::threeGroupings());

  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* top = tree()->topLevelItem(0);
  EXPECT_EQ(top->text(0), "movebank csv");
  EXPECT_TRUE(top->isExpanded());
  EXPECT_EQ(top->data(0, 257).value<GuiStudy*>(), studyRow());
  EXPECT_FALSE(top->data(0, Qt::UserRole).isValid());
  ASSERT_NE(box(top), nullptr);
  EXPECT_TRUE(box(top)->isChecked());
  EXPECT_NE(zoom(top), nullptr);

  struct Row {
    const char* label;
    bool hasBox;
    bool hasZoom;
  };
  const std::vector<std::pair<QString, std::vector<Row>>> expected = {
      {"A", {{"Annotations n=2", true, true}, {"GPS n=3", true, true}, {"ACC n=2", true, false}}},
      {"B", {{"GPS n=2", true, true}}},
      {"C", {{"ECG n=1", true, false}}}};
  // Hues i/3 at full saturation and value: red, green, blue.
  const QColor colours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
  ASSERT_EQ(top->childCount(), 3);
  for (int g = 0; g < 3; ++g) {
    QTreeWidgetItem* gi = top->child(g);
    SCOPED_TRACE(g);
    EXPECT_EQ(gi->text(0), expected[size_t(g)].first);
    EXPECT_EQ(gi->data(0, 257).value<GuiGrouping*>(), grouping(g));
    EXPECT_EQ(gi->background(1).color().rgba(), colours[g].rgba());
    EXPECT_EQ(grouping(g)->color.rgba(), colours[g].rgba());
    ASSERT_NE(box(gi), nullptr);
    EXPECT_NE(zoom(gi), nullptr);
    const auto& rows = expected[size_t(g)].second;
    ASSERT_EQ(gi->childCount(), int(rows.size()));
    for (int s = 0; s < gi->childCount(); ++s) {
      QTreeWidgetItem* si = gi->child(s);
      EXPECT_EQ(si->text(0), rows[size_t(s)].label);
      EXPECT_EQ(si->data(0, 257).value<GuiSensor*>(), sensor(g, s));
      EXPECT_EQ(box(si) != nullptr, rows[size_t(s)].hasBox);
      EXPECT_EQ(zoom(si) != nullptr, rows[size_t(s)].hasZoom);
      EXPECT_EQ(si->background(1).color().rgba(), colours[g].rgba());
      EXPECT_EQ(sensor(g, s)->groupingKey, expected[size_t(g)].first.toStdString());
    }
  }

  // Identities: the annotation set's and the event space's; burst rows have none.
  EXPECT_EQ(sensor(0, 0)->identity, study().get_burst_space_annotations("A")->getIdentity());
  EXPECT_EQ(sensor(0, 1)->identity, study().get_event_space("A")->getIdentity());
  EXPECT_EQ(sensor(0, 2)->identity, Identity::NoIdentity);

  // Events-by-bursts: with GPS the multimap, without it the empty index.
  EXPECT_NE(dynamic_cast<EventsByBurstsMultimapImpl*>(
                study().get_events_by_bursts(BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, "A")),
            nullptr);
  EXPECT_NE(dynamic_cast<EventsByBurstsEmptyImpl*>(
                study().get_events_by_bursts(BurstSpaceType_ECG, BurstSpaceGeneration_PRIMARY, "C")),
            nullptr);

  // The gang holds what was opened; the categories of the study are registered.
  AppStateGang& gang = *appState.gangs.at(0);
  EXPECT_TRUE(gang.loadContext->enableAnnotationsModification);
  EXPECT_EQ(appState.nextGangId, 1);
  EXPECT_EQ(AnnotationCategories::getAllCategories().size(), 2u);
  // One track data source per study: its tracks are the groupings with GPS, and it answers
  // enabled state and colour from the tree.
  ASSERT_NE(gang.trackDataSource, nullptr);
  ASSERT_EQ(gang.trackDataSource->getNumTracks(), 2);
  EXPECT_EQ(gang.trackDataSource->getTrackName(0), "A");
  EXPECT_EQ(gang.trackDataSource->getTrackIndexByName("B"), 1);
  EXPECT_TRUE(gang.trackDataSource->isTrackEnabled(0));
  EXPECT_EQ(gang.trackDataSource->getTrackColor(0).rgb(), QColor(255, 0, 0).rgb());

  // Time range over every checked sensor: GPS A from 1000, ECG C to 30000 + 900.
  EXPECT_EQ(window->getOverallTimeRange(), (time_range{1000, 30900}));
  EXPECT_EQ(window->getVirtualEventSpace().eventSpaces_,
            (std::vector<EventSpace*>{study().get_event_space("A"), study().get_event_space("B")}));
  EXPECT_EQ(window->getVirtualEventSpace().startTimestamp_, 1000);
  EXPECT_EQ(window->getVirtualEventSpace().endTimestamp_, 20000);
  EXPECT_EQ(window->getVirtualBurstSpace().burstSpaces_,
            (std::vector<BurstSpace*>{study().get_acc_burst_space("A"), study().get_ecg_burst_space("C")}));
  EXPECT_EQ(window->getVirtualBurstSpace().getNumBursts(), 3);
  EXPECT_EQ(window->getVirtualBurstSpace().annotationGroupingNames_, std::vector<std::string>{"A"});
}

TEST_F(StudyTreeTest, GroupingColoursCoverTheHueCircleOnceStartingAtPureRed) {
  for (int n : {1, 2, 7}) {
    SCOPED_TRACE(n);
    appState.cleanupAllGangs();
    StudyMaps maps;
    for (int i = 0; i < n; ++i) {
      const std::string name = "g" + std::to_string(i);
      maps.event_spaces[name] = treetest::eventSpace(name, {{1000 + i, 1.0, 2.0}});
    }
    open(std::make_unique<mbstudy>(std::move(maps)));
    GuiStudy* row = appState.gangs.rbegin()->second->guiStudy.get();
    ASSERT_EQ(int(row->groupings.size()), n);
    EXPECT_EQ(row->groupings[0]->color.rgba(), QColor(255, 0, 0).rgba());
    for (int i = 0; i < n; ++i) {
      QColor c;
      c.setHsvF(float(i) / float(n), 1.0, 1.0, 1.0);
      EXPECT_EQ(row->groupings[size_t(i)]->color.rgba(), c.rgba());
    }
  }
}

TEST_F(StudyTreeTest, ClickingBoxesTicksRowsBelowAndRefreshesOnce) {
  open(treetest::threeGroupings());
  QSignalSpy structure(window.get(), &MainWindow::structure_changed);
  const Identity gpsA = sensor(0, 1)->identity;
  const Identity annA = sensor(0, 0)->identity;

  // Unticking grouping A unticks its sensor rows' boxes; the window refreshes once.
  click(box(grouping(0)->treeItem));
  EXPECT_FALSE(grouping(0)->checked);
  for (GuiSensor* s : grouping(0)->sensors) {
    EXPECT_FALSE(s->checked);
    EXPECT_FALSE(box(s->treeItem)->isChecked());
  }
  EXPECT_EQ(structure.count(), 1);
  EXPECT_FALSE(window->isSensorEnabled(gpsA));
  EXPECT_FALSE(window->isSensorEnabled(annA));
  EXPECT_EQ(window->getOverallTimeRange(), (time_range{10000, 30900}));
  EXPECT_EQ(window->getVirtualEventSpace().eventSpaces_, std::vector<EventSpace*>{study().get_event_space("B")});
  EXPECT_EQ(window->getVirtualBurstSpace().getNumMembers(), 1);
  EXPECT_TRUE(window->getVirtualBurstSpace().annotations_.empty());

  // Ticking the GPS row alone brings A's event space back at its tree position.
  click(box(sensor(0, 1)->treeItem));
  EXPECT_TRUE(sensor(0, 1)->checked);
  EXPECT_FALSE(grouping(0)->checked);  // a sensor tick does not change its grouping
  EXPECT_EQ(structure.count(), 2);
  EXPECT_EQ(window->getVirtualEventSpace().eventSpaces_,
            (std::vector<EventSpace*>{study().get_event_space("A"), study().get_event_space("B")}));
  EXPECT_EQ(window->getOverallTimeRange(), (time_range{1000, 30900}));

  // Unticking the study leaves nothing: the empty range and empty virtual spaces.
  click(box(studyRow()->treeItem));
  EXPECT_EQ(structure.count(), 3);
  for (GuiGrouping* g : studyRow()->groupings) {
    EXPECT_FALSE(box(g->treeItem)->isChecked());
    for (GuiSensor* s : g->sensors) EXPECT_FALSE(s->checked);
  }
  EXPECT_EQ(window->getOverallTimeRange(), (time_range{kMax, kMin}));
  EXPECT_TRUE(window->getEnabledSensorIdentities().empty());
  EXPECT_TRUE(window->getVirtualEventSpace().eventSpaces_.empty());
  EXPECT_EQ(window->getVirtualBurstSpace().getNumBursts(), 0);

  // Ticking it again ticks every row, also those unticked one by one before.
  click(box(studyRow()->treeItem));
  for (GuiGrouping* g : studyRow()->groupings)
    for (GuiSensor* s : g->sensors) EXPECT_TRUE(s->checked && box(s->treeItem)->isChecked());
  EXPECT_EQ(window->getOverallTimeRange(), (time_range{1000, 30900}));
}

TEST_F(StudyTreeTest, SensorStateByIdentityFollowsTreeOrderAndRowChanges) {
  open(treetest::threeGroupings());
  const Identity annA = sensor(0, 0)->identity;
  const Identity gpsA = sensor(0, 1)->identity;
  const Identity gpsB = sensor(1, 0)->identity;
  const Identity unknown = U_CreateIdentity();

  EXPECT_TRUE(window->isSensorEnabled(gpsB));
  EXPECT_EQ(window->getSensorColor(gpsB).rgba(), QColor(0, 255, 0).rgba());
  EXPECT_EQ(window->getSensorGroupingKey(gpsB), "B");
  EXPECT_FALSE(window->isSensorEnabled(unknown));
  EXPECT_EQ(window->getSensorColor(unknown), QColor(0, 0, 0, 255));
  EXPECT_EQ(window->getSensorGroupingKey(unknown), "");
  // Burst rows (no identity) are left out.
  EXPECT_EQ(window->getEnabledSensorIdentities(), (std::vector<Identity>{annA, gpsA, gpsB}));

  // A second row with B's identity, unticked, added later: shown as B's last child with its
  // widgets; B stays enabled through its first row, and the first row keeps the colour.
  GuiSensor* extra = CreateGuiSensor(grouping(1), *window, nullptr, QColor(1, 2, 3), "extra", gpsB, true, true);
  window->setupAllUninitializedTreeItems();
  QTreeWidgetItem* oldItem = sensor(1, 0)->treeItem;
  QWidget* oldBox = box(oldItem);
  ASSERT_EQ(grouping(1)->treeItem->childCount(), 2);
  EXPECT_EQ(grouping(1)->treeItem->child(1), extra->treeItem);
  EXPECT_NE(box(extra->treeItem), nullptr);
  EXPECT_EQ(box(oldItem), oldBox);
  extra->internalCheck(false);
  EXPECT_TRUE(window->isSensorEnabled(gpsB));
  EXPECT_EQ(window->getSensorColor(gpsB).rgba(), QColor(0, 255, 0).rgba());
  sensor(1, 0)->internalCheck(false);
  EXPECT_FALSE(window->isSensorEnabled(gpsB));
  extra->internalCheck(true);
  EXPECT_TRUE(window->isSensorEnabled(gpsB));
  EXPECT_EQ(window->getEnabledSensorIdentities(), (std::vector<Identity>{annA, gpsA, gpsB}));

  // Freed alone, the row leaves its grouping and the tree; the index follows.
  delete extra;
  EXPECT_EQ(grouping(1)->sensors.size(), 1u);
  EXPECT_EQ(grouping(1)->treeItem->childCount(), 1);
  EXPECT_FALSE(window->isSensorEnabled(gpsB));

  // Highlighting selects the grouping holding the identity (A, whose GPS row is followed by
  // a burst row) and deselects the others.
  grouping(1)->treeItem->setSelected(true);
  window->highlightSensor(gpsA);
  EXPECT_TRUE(grouping(0)->treeItem->isSelected());
  EXPECT_FALSE(grouping(1)->treeItem->isSelected());
  EXPECT_FALSE(grouping(2)->treeItem->isSelected());
}

TEST_F(StudyTreeTest, SelectingARowMakesItsGroupingTheActiveOne) {
  open(treetest::threeGroupings());
  EXPECT_EQ(window->getActiveGroupingName(), "");
  tree()->setCurrentItem(sensor(1, 0)->treeItem);
  EXPECT_EQ(window->getActiveGroupingName(), "B");
  tree()->setCurrentItem(studyRow()->treeItem);  // a study row changes nothing
  EXPECT_EQ(window->getActiveGroupingName(), "B");
  tree()->setCurrentItem(grouping(2)->treeItem);
  EXPECT_EQ(window->getActiveGroupingName(), "C");
  // Highlighting goes through the same selection handler.
  window->highlightSensor(sensor(0, 1)->identity);
  EXPECT_EQ(window->getActiveGroupingName(), "A");
}

TEST_F(StudyTreeTest, SetUpTwiceAddsNothingAndRestoresTheTreeSettings) {
  open(treetest::threeGroupings());
  tree()->setSortingEnabled(true);
  tree()->blockSignals(false);
  QWidget* studyBox = box(studyRow()->treeItem);
  window->setupAllUninitializedTreeItems();
  EXPECT_EQ(tree()->topLevelItemCount(), 1);
  EXPECT_EQ(studyRow()->treeItem->childCount(), 3);
  EXPECT_EQ(box(studyRow()->treeItem), studyBox);
  EXPECT_TRUE(tree()->isSortingEnabled());
  EXPECT_FALSE(tree()->signalsBlocked());
  EXPECT_TRUE(tree()->updatesEnabled());
}

TEST_F(StudyTreeTest, MapIsFittedToTheStudysBoxOnlyAfterTheDelay) {
  treetest::RecordingMap map;
  open(treetest::threeGroupings(), &map);
  EXPECT_TRUE(map.fits.empty());  // not at once
  QSignalSpy fitted(&map, &treetest::RecordingMap::fitted);
  ASSERT_TRUE(fitted.wait(5000));
  ASSERT_EQ(map.fits.size(), 1u);
  // The GPS boxes of A and B; annotation and burst rows add nothing.
  EXPECT_EQ(map.fits[0].xmin, -3.0);
  EXPECT_EQ(map.fits[0].ymin, 47.0);
  EXPECT_EQ(map.fits[0].xmax, 9.0);
  EXPECT_EQ(map.fits[0].ymax, 51.0);
  EXPECT_GE(map.repaints, 1);

  // Zoom buttons: the GPS row fits to its track; a burst-only grouping leaves the map.
  click(zoom(sensor(1, 0)->treeItem));
  ASSERT_EQ(map.fits.size(), 2u);
  EXPECT_EQ(map.fits[1].xmin, -3.0);
  EXPECT_EQ(map.fits[1].xmax, -2.0);
  click(zoom(grouping(2)->treeItem));
  EXPECT_EQ(map.fits.size(), 2u);
  click(zoom(studyRow()->treeItem));
  ASSERT_EQ(map.fits.size(), 3u);
  EXPECT_EQ(map.fits[2].xmin, -3.0);
  EXPECT_EQ(map.fits[2].xmax, 9.0);
}

TEST_F(StudyTreeTest, AStudyClosedBeforeItsFitTakesTheFitAlong) {
  treetest::RecordingMap map;
  open(treetest::threeGroupings(), &map);
  appState.cleanupAllGangs();
  StudyMaps maps;
  maps.event_spaces["Z"] = treetest::eventSpace("Z", {{0, 100.0, -10.0}});
  open(std::make_unique<mbstudy>(std::move(maps)), &map);
  QSignalSpy fitted(&map, &treetest::RecordingMap::fitted);
  ASSERT_TRUE(fitted.wait(5000));
  ASSERT_EQ(map.fits.size(), 1u);
  EXPECT_EQ(map.fits[0].xmin, 100.0);
}

TEST_F(StudyTreeTest, AStudyWithoutPositionsFitsTheEmptyBox) {
  treetest::RecordingMap map;
  StudyMaps maps;
  maps.acc_burst_spaces["X"] = treetest::burstSpace("X", BurstSpaceType_ACC, {5000});
  open(std::make_unique<mbstudy>(std::move(maps)), &map);
  QSignalSpy fitted(&map, &treetest::RecordingMap::fitted);
  ASSERT_TRUE(fitted.wait(5000));
  EXPECT_TRUE(map.fits[0].isEmpty());
  EXPECT_EQ(window->getOverallTimeRange(), (time_range{5000, 5900}));
  EXPECT_NE(dynamic_cast<EventsByBurstsEmptyImpl*>(
                study().get_events_by_bursts(BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, "X")),
            nullptr);
}

TEST_F(StudyTreeTest, AnnotatedTracksWithoutAccelerationGetEmptyBurstsOnlyWithPositions) {
  StudyMaps maps;
  maps.event_spaces["T"] = treetest::eventSpace("T", {{100000, 1.0, 2.0}, {200000, 1.5, 2.5}});
  maps.burst_space_annotations["T"] = treetest::annotations({"fly"});
  maps.ecg_burst_spaces["E"] = treetest::burstSpace("E", BurstSpaceType_ECG, {0});
  maps.burst_space_annotations["E"] = treetest::annotations({"rest"});
  open(std::make_unique<mbstudy>(std::move(maps)));
  ASSERT_EQ(grouping(0)->sensors.size(), 3u);
  EXPECT_EQ(grouping(0)->sensors[2]->name, "ACC n=2");
  BurstSpace* empty = study().get_acc_burst_space("T");
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(dynamic_cast<EventsByBurstsMultimapImpl*>(
                study().get_events_by_bursts(BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, "T")),
            nullptr);
  // The grouping without positions keeps its annotation and ECG rows only.
  ASSERT_EQ(grouping(1)->sensors.size(), 2u);
  EXPECT_EQ(grouping(1)->sensors[1]->name, "ECG n=1");
  EXPECT_EQ(study().get_acc_burst_space("E"), nullptr);
  EXPECT_EQ(window->getVirtualBurstSpace().find(empty), 0);
}

TEST_F(StudyTreeTest, GroupWideTicksChangeEveryRowAndRefreshOnce) {
  open(treetest::threeGroupings());
  QSignalSpy structure(window.get(), &MainWindow::structure_changed);
  std::vector<std::pair<GuiGrouping*, bool>> invert;
  for (GuiGrouping* g : studyRow()->groupings) invert.emplace_back(g, !g->checked);
  window->checkGroupings(invert);
  EXPECT_EQ(structure.count(), 1);
  EXPECT_EQ(window->getOverallTimeRange(), (time_range{kMax, kMin}));
  for (GuiGrouping* g : studyRow()->groupings) EXPECT_FALSE(box(g->treeItem)->isChecked());
  for (auto& [g, state] : invert) state = true;
  window->checkGroupings(invert);
  EXPECT_EQ(structure.count(), 2);
  EXPECT_EQ(window->getOverallTimeRange(), (time_range{1000, 30900}));
}

TEST_F(StudyTreeTest, ClosingTheStudiesFreesRowsBeforeTheirItemsAndForgetsThem) {
  open(treetest::threeGroupings());
  const Identity gpsA = sensor(0, 1)->identity;
  // A derived row added later is freed with its study as well.
  CreateGuiSensor(grouping(2), *window, nullptr, QColor(), "late", U_CreateIdentity(), false, false);
  window->setupAllUninitializedTreeItems();
  appState.cleanupAllGangs();
  EXPECT_EQ(tree()->topLevelItemCount(), 0);
  EXPECT_FALSE(window->isSensorEnabled(gpsA));
  EXPECT_TRUE(window->getEnabledSensorIdentities().empty());
  // The window stays usable for the next study; its gang gets the next id.
  open(treetest::threeGroupings());
  EXPECT_EQ(appState.gangs.begin()->first, 1);
  EXPECT_EQ(tree()->topLevelItemCount(), 1);
}

TEST_F(StudyTreeTest, AnnotatedGroupingsAreCollectedThroughTheWindowsAccess) {
  open(treetest::threeGroupings());
  // The application state reads the annotated groupings through the window's access.
  const std::vector<CollectedAnnotation> collected = appState.collectAnnotations();
  ASSERT_EQ(collected.size(), 1u);
  EXPECT_EQ(collected[0].guiGrouping, grouping(0));
  EXPECT_EQ(collected[0].accBurstSpace, study().get_acc_burst_space("A"));
}

TEST_F(StudyTreeTest, TheTimeWidgetFollowsTheTicksAndResendsAChangedCurrentTime) {
  treetest::RecordingTime time;
  open(treetest::threeGroupings(), nullptr, &time);
  EXPECT_EQ(time.ranges, std::vector<time_range>{(time_range{1000, 30900})});
  EXPECT_TRUE(time.sent.empty());

  // Nothing checked: the empty range; the widget reports that the current time moved, and
  // the window re-sends it with no source.
  time.currentTimeChanges = true;
  time.now = 0;
  click(box(studyRow()->treeItem));
  ASSERT_EQ(time.ranges.size(), 2u);
  EXPECT_EQ(time.ranges[1], (time_range{kMax, kMin}));
  ASSERT_EQ(time.sent.size(), 1u);
  EXPECT_EQ(time.sent[0].first, nullptr);
  EXPECT_EQ(time.sent[0].second, 0);

  time.currentTimeChanges = false;
  click(box(studyRow()->treeItem));
  EXPECT_EQ(time.ranges.back(), (time_range{1000, 30900}));
  EXPECT_EQ(time.sent.size(), 1u);
}

TEST_F(StudyTreeTest, MapFollowsTheMeanPositionAndSmoothsDuringPlayback) {
  StudyMaps maps;
  maps.event_spaces["G1"] = treetest::eventSpace("G1", {{0, 0.0, 0.0}, {1000, 10.0, 10.0}});
  maps.event_spaces["G2"] = treetest::eventSpace("G2", {{0, 20.0, 20.0}, {1000, 30.0, 30.0}});
  treetest::RecordingMap map;
  treetest::RecordingTime time;
  open(std::make_unique<mbstudy>(std::move(maps)), &map, &time);
  int ownClient = 0;
  map.timeClient = reinterpret_cast<const TimeClient*>(&ownClient);

  // Follow off: nothing moves.
  time.now = 500;
  window->receive_time(nullptr, 500);
  EXPECT_TRUE(map.centres.empty());

  // Follow on, no playback: straight to the mean of the tracks' positions.
  time.follow = true;
  window->receive_time(nullptr, 500);
  ASSERT_EQ(map.centres.size(), 1u);
  // Each track's position lies half way in Mercator pixels: the latitude is not.
  mercator_projection p;
  const auto halfWay = [&](double lat1, double lat2) { return p.y_to_lat((p.lat_to_y(lat1) + p.lat_to_y(lat2)) / 2); };
  EXPECT_NEAR(map.centres[0].first, 15.0, 1e-9);
  EXPECT_NEAR(map.centres[0].second, (halfWay(0, 10) + halfWay(20, 30)) / 2, 1e-9);
  EXPECT_GT(std::abs(map.centres[0].second - 15.0), 1e-3);

  // The map's own time events do not move it.
  window->receive_time(const_cast<TimeClient*>(map.timeClient), 500);
  EXPECT_EQ(map.centres.size(), 1u);

  // Playback: the first step jumps, each later one goes a tenth of the way.
  time.playback = true;
  window->playback_started();
  window->receive_time(nullptr, 500);
  time.now = 1000;  // target (20, 20)
  window->receive_time(nullptr, 1000);
  window->receive_time(nullptr, 1000);
  ASSERT_EQ(map.centres.size(), 4u);
  EXPECT_NEAR(map.centres[1].first, 15.0, 1e-9);
  EXPECT_NEAR(map.centres[2].first, 15.5, 1e-9);
  EXPECT_NEAR(map.centres[3].first, 15.95, 1e-9);
  window->playback_started();
  window->receive_time(nullptr, 1000);
  EXPECT_NEAR(map.centres[4].first, 20.0, 1e-9);

  // An unticked track no longer counts; outside every track's time nothing moves.
  time.playback = false;
  click(box(grouping(1)->treeItem));
  time.now = 500;
  window->receive_time(nullptr, 500);
  EXPECT_NEAR(map.centres.back().first, 5.0, 1e-9);
  const size_t before = map.centres.size();
  time.now = 5000;
  window->receive_time(nullptr, 5000);
  EXPECT_EQ(map.centres.size(), before);
}

// The load request's road into the window, with the real Movebank exports when present.
TEST_F(StudyTreeTest, StudiesLoadedThroughTheRequestAppearInTheTree) {
  QTemporaryDir dir;
  const std::string csv =
      "tag-local-identifier,sensor-type,timestamp,location-long,location-lat\n"
      "t1,gps,2020-06-01 10:00:00,8.5,47.5\n"
      "t1,gps,2020-06-01 10:01:00,8.6,47.6\n"
      "t2,gps,2020-06-01 11:00:00,9.5,46.5\n";
  const std::string path = mbtest::writeFile(dir, "study.csv", csv);
  makeWindow();
  const std::vector<LoaderFile> files = {{LoaderFileType::MbStudy, path}};
  MbStudyRequest request(mbtest::defaultParameters(), files);
  mbtest::CountingProgress progress;
  std::unique_ptr<MbStudyResult> result(static_cast<MbStudyResult*>(request.get_result(progress)));
  const OpenStudyOutcome outcome = finishMbStudyLoad(std::move(result), false, *window, LoadProjectContext());
  ASSERT_TRUE(outcome.opened) << outcome.text;
  ASSERT_EQ(studyRow()->groupings.size(), 2u);
  EXPECT_EQ(grouping(0)->sensors.at(0)->name, "GPS n=2");
  EXPECT_EQ(grouping(1)->sensors.at(0)->name, "GPS n=1");
  EXPECT_EQ(window->getOverallTimeRange().max - window->getOverallTimeRange().min, 3600 * 1000);
}

TEST_F(StudyTreeTest, RealMovebankExportsShowOneRowPerAnimalTheFirstRed) {
  const std::pair<const char*, size_t> files[] = {{"fishers.csv.gz", 8}, {"leroy.csv.gz", 1}};
  for (const auto& [file, animals] : files) {
    SCOPED_TRACE(file);
    QTemporaryDir dir;
    const std::string path = mbtest::unpackShared(dir, file);
    if (path.empty()) GTEST_SKIP() << "shared Movebank data not found";
    if (!window) makeWindow();
    appState.cleanupAllGangs();
    MbStudyRequest request(mbtest::defaultParameters(), {{LoaderFileType::MbStudy, path}});
    mbtest::CountingProgress progress;
    std::unique_ptr<MbStudyResult> result(static_cast<MbStudyResult*>(request.get_result(progress)));
    ASSERT_TRUE(finishMbStudyLoad(std::move(result), false, *window, LoadProjectContext()).opened);
    GuiStudy* row = appState.gangs.begin()->second->guiStudy.get();
    mbstudy& loaded = *appState.gangs.begin()->second->study;
    ASSERT_EQ(row->groupings.size(), animals);
    EXPECT_EQ(row->groupings[0]->color.rgba(), QColor(255, 0, 0).rgba());
    time_range expected{kMax, kMin};
    for (GuiGrouping* g : row->groupings) {
      const EventSpace* space = loaded.get_event_space(g->name);
      ASSERT_NE(space, nullptr);
      EXPECT_EQ(g->sensors.at(0)->name, QStringLiteral("GPS n=%1").arg(space->getNumEvents()));
      EXPECT_TRUE(window->isSensorEnabled(space->getIdentity()));
      expected.min = std::min(expected.min, space->getFirstTimestamp());
      expected.max = std::max(expected.max, space->getLastTimestamp());
    }
    EXPECT_EQ(window->getOverallTimeRange(), expected);
    EXPECT_EQ(window->getVirtualEventSpace().eventSpaces_.size(), animals);
  }
}

}  // namespace
