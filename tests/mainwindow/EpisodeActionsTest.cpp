// The "Calculate Local Episodes" command in a real window offscreen: the dialog answered by
// the test, the selection checks, the tabs of the episodes window, the one episode overlay
// on the map with its study-tree node, and an episode chosen in the window moving the time
// line and the map.
#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"
#include "geodata/GeometryBuilder.h"
#include "geodata/OverlayLayerGeometryFileImpl.h"
#include "app/AppState.h"
#include "map/map_widget.h"
#include "timeviews/EpisodesWidget.h"
#include "timeviews/GroupingsEpisodesForm.h"
#include "timeviews/LocalEpisodeParameterDialog.h"
#include "timeviews/time_widget.h"

namespace {

// Sets the parameter dialog as the user would, then accepts it (or answers execResult).
class EpisodeAsker : public AnsweringAsker {
 public:
  using AnsweringAsker::AnsweringAsker;
  // Receives the model read from the dialog. Whatever it changes is written back into the dialog
  // before exec returns, so the action reads the edited values.
  std::function<void(LocalEpisodeParameter&)> choose;
  int exec(QDialog& dialog) override {
    // The base result is what gets returned, so setting execResult to Rejected cancels the dialog.
    const int result = AnsweringAsker::exec(dialog);
    if (auto* d = qobject_cast<LocalEpisodeParameterDialog*>(&dialog)) {
      LocalEpisodeParameter p;
      // The model is read out and written back, so any field that choose leaves alone keeps the
      // dialog's own default.
      d->toModel(p);
      if (choose) choose(p);
      d->toGui(p);
    }
    return result;
  }
};

// One minute in milliseconds.
constexpr int64_t kMin = 60000;
const int64_t kT0 = 1297445400000;  // 2011-02-11 17:30 UTC

// Fixes every 10 minutes for two hours at one place, then one 20 km away.
std::vector<treetest::Fix> restingTrack(double lon, double lat) {
  std::vector<treetest::Fix> fixes;
  // Thirteen fixes, at 0, 10, …, 120 minutes, all at the same place.
  for (int i = 0; i <= 12; ++i) fixes.push_back({kT0 + i * 10 * kMin, lon, lat});
  fixes.push_back({kT0 + 130 * kMin, lon + 0.2, lat + 0.1});
  return fixes;
}

// Groupings "A", "B" and "C", resting together at (8.0, 47.0).
std::unique_ptr<mbstudy> restingStudy(const std::vector<std::string>& names) {
  StudyMaps maps;
  // Every grouping gets the same track, so every pair is together at every fix.
  for (const std::string& n : names) maps.event_spaces[n] = treetest::eventSpace(n, restingTrack(8.0, 47.0));
  return std::make_unique<mbstudy>(std::move(maps));
}

class EpisodeActionsTest : public RoadsTest {
 protected:
  MainWindow& openWindow(const std::vector<std::string>& names) {
    MainWindow& w = makeRoadsWindow();
    auto a = std::make_unique<EpisodeAsker>(&messages, &dialogs, &urls);
    episodeAsker = a.get();
    asker = a.get();
    w.setAsker(std::move(a));
    openStudy(restingStudy(names));
    // Recorded after the study is opened, so later layer counts measure only what the episode
    // action adds.
    baseLayers = w.getMapWidget()->layerList().size();
    return w;
  }
  void run() { window->form()->action_AnalyzeData_Calculate_Local_Episodes->trigger(); }
  void runWith(std::function<void(LocalEpisodeParameter&)> choose) {
    episodeAsker->choose = std::move(choose);
    run();
  }
  GroupingsEpisodesForm& episodes() { return *window->getEpisodesForm(); }
  QStringList tabTitles() {
    QStringList t;
    for (int i = 0; i < episodes().tabs()->count(); ++i) t << episodes().tabs()->tabText(i);
    return t;
  }
  // Indexes the first study's groupings in tree order. at() throws if the index is out of range.
  GuiGrouping* grouping(size_t i) { return appState.gangs.begin()->second->guiStudy->groupings.at(i); }
  // The episode overlay's tree rows: the node, then its branches and their children, indented.
  QStringList overlayRows() {
    QStringList rows;
    QTreeWidget* tree = window->form()->treeWidget;
    // std::function is used so the lambda can call itself for each child, adding two spaces of
    // indent per level.
    std::function<void(QTreeWidgetItem*, QString)> walk = [&](QTreeWidgetItem* item, QString indent) {
      // The "[collapsed]" marker lets expected rows check each item's expanded state along with
      // its label.
      rows << indent + item->text(0) + (item->isExpanded() ? "" : " [collapsed]");
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), indent + "  ");
    };
    // Only top-level items whose label starts with "Local Episodes" are walked, so the study's own
    // rows are left out.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->text(0).startsWith("Local Episodes")) walk(tree->topLevelItem(i), "");
    return rows;
  }
  std::vector<OverlayLayerGeometryFileImpl*> overlayLayers() {
    std::vector<OverlayLayerGeometryFileImpl*> found;
    for (layer* l : window->getMapWidget()->layerList())
      if (auto* r = dynamic_cast<OverlayLayerGeometryFileImpl*>(l)) found.push_back(r);
    return found;
  }
  // The episode boxes of the overlay: the outer rings' corner points.
  std::vector<std::vector<Vector2>> overlayBoxes() {
    std::vector<std::vector<Vector2>> boxes;
    // Only entries of kind 1 are read, the same filter that overlayEntries counts by. Every
    // polygon in their folders contributes its outer ring.
    for (const auto& e : appState.layerEntries)
      if (e && e->kind == 1)
        for (const auto& folder : e->geometryFile->folders)
          for (const auto& p : folder->placemarks)
            for (const auto& g : p->geometries)
              if (auto* polygon = dynamic_cast<const GeometryBuilder::Polygon*>(g.get()))
                boxes.push_back(polygon->outerRing->points);
    return boxes;
  }
  int overlayEntries() {
    int n = 0;
    for (const auto& e : appState.layerEntries) n += e && e->kind == 1;
    return n;
  }

  EpisodeAsker* episodeAsker = nullptr;
  size_t baseLayers = 0;
};

}  // namespace

TEST_F(EpisodeActionsTest, DefaultsWithOneTrackGiveItsSpatialEpisodesInTheWindowAndOnTheMap) {
  openWindow({"A"});
  run();
  EXPECT_EQ(dialogs, (std::vector<QString>{"LocalEpisodeParameterDialog"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(episodes().isVisible());
  ASSERT_EQ(tabTitles(), QStringList{"A"});
  auto* page = qobject_cast<EpisodesWidget*>(episodes().tabs()->widget(0));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->episodes().size(), 1u);
  const EpisodeItem& e = page->episodes()[0];
  // The episode runs from the first to the last resting fix, 120 minutes, and ends before the move
  // at 130 minutes.
  EXPECT_EQ(e.start, kT0);
  EXPECT_EQ(e.end, kT0 + 120 * kMin);
  EXPECT_EQ(e.fixes, 12);
  // Column 4 of the table shows the episode's duration in minutes.
  EXPECT_EQ(page->table()->item(0, 4)->text(), "120min");

  EXPECT_EQ(overlayEntries(), 1);
  EXPECT_EQ(overlayRows(), (QStringList{"Local Episodes (Vector Layer)", "  Fields (n=0) [collapsed]",
                                        "  Shapes (n=1) [collapsed]", "    Polygon [collapsed]"}));
  ASSERT_EQ(overlayLayers().size(), 1u);
  ASSERT_EQ(overlayBoxes().size(), 1u);
  const std::vector<Vector2> ring = overlayBoxes()[0];
  ASSERT_EQ(ring.size(), 5u);
  EXPECT_EQ(ring[0].x, 8.0);  // (min lon, min lat) first; the resting place has no extent
  EXPECT_EQ(ring[1].y, 47.0);
}

TEST_F(EpisodeActionsTest, TwoRunsLeaveOneOverlayAndNoKindLeavesAnEmptyOne) {
  openWindow({"A"});
  run();
  // Running a second time replaces the overlay instead of adding another one.
  run();
  EXPECT_EQ(tabTitles(), QStringList{"A"});
  EXPECT_EQ(overlayEntries(), 1);
  EXPECT_EQ(overlayRows().size(), 4);
  EXPECT_EQ(overlayLayers().size(), 1u);
  // Exactly one layer is added on top of those present before the first run.
  EXPECT_EQ(window->getMapWidget()->layerList().size(), baseLayers + 1);

  // Nothing chosen: the window is emptied and an empty overlay replaces the last one.
  runWith([](LocalEpisodeParameter& p) { p.spatialEpisodeEnabled_ = false; });
  EXPECT_TRUE(episodes().isVisible());
  EXPECT_EQ(episodes().tabs()->count(), 0);
  EXPECT_EQ(overlayEntries(), 1);
  EXPECT_EQ(overlayRows(), (QStringList{"Local Episodes (Vector Layer)", "  Fields (n=0) [collapsed]",
                                        "  Shapes (n=0) [collapsed]"}));
  ASSERT_EQ(overlayLayers().size(), 1u);
  EXPECT_TRUE(overlayBoxes().empty());
}

// The episodes of a closed study's tracks go with it: its "Local Episodes" branch stayed in
// the tree, its boxes on the map and its tabs in the episodes window.
TEST_F(EpisodeActionsTest, ClosingTheStudyTakesItsEpisodesAway) {
  openWindow({"A"});
  run();
  ASSERT_EQ(overlayEntries(), 1);
  ASSERT_EQ(tabTitles(), QStringList{"A"});
  window->form()->action_close->trigger();
  EXPECT_EQ(overlayEntries(), 0);
  EXPECT_TRUE(overlayRows().isEmpty());
  EXPECT_TRUE(overlayLayers().empty());
  EXPECT_EQ(episodes().tabs()->count(), 0);
  EXPECT_EQ(window->form()->treeWidget->topLevelItemCount(), 0);
}

TEST_F(EpisodeActionsTest, InteractionPairsInTreeOrder) {
  openWindow({"A", "B", "C"});
  runWith([](LocalEpisodeParameter& p) {
    p.spatialEpisodeEnabled_ = false;
    p.interactionEpisodeEnabled_ = true;
  });
  EXPECT_TRUE(messages.empty());
  // Three groupings give three pairs, listed in tree order.
  ASSERT_EQ(tabTitles(), (QStringList{"A / B", "A / C", "B / C"}));
  // Every 10 minutes together (gaps of exactly 600 s) and together again at the end: one run
  // of 14 close approaches per pair, reported although the data end with it.
  auto* page = qobject_cast<EpisodesWidget*>(episodes().tabs()->widget(1));
  ASSERT_EQ(page->episodes().size(), 1u);
  // All 14 fixes of the track count: the 13 resting fixes plus the last, joint one.
  EXPECT_EQ(page->episodes()[0].fixes, 14);
  EXPECT_EQ(page->episodes()[0].end, kT0 + 130 * kMin);
  // One box is drawn per pair, so there are three shapes.
  EXPECT_EQ(overlayRows().at(2), "  Shapes (n=3) [collapsed]");
}

TEST_F(EpisodeActionsTest, SelectionFailuresChangeNothing) {
  struct Case {
    const char* what;
    std::vector<size_t> unticked;
    bool spatial, interaction;
    QString title, text;
  };
  const QString single = "Please select a single trajectory for this operation";
  const Case cases[] = {
      {"no track", {0, 1, 2}, true, false, "No data selected", single},
      {"spatial with two tracks", {2}, true, false, "Too many trajectories", single},
      {"interaction with one track", {1, 2}, false, true, "Too many trajectories",
       "Please select two trajectory for this operation"},
      {"spatial and interaction with one track", {1, 2}, true, true, "Too many trajectories",
       "Please select two trajectory for this operation"},
      {"spatial and interaction with three tracks", {}, true, true, "Too many trajectories", single},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rebuilds the window and the study, so the earlier cases leave nothing behind.
    openWindow({"A", "B", "C"});
    // A first run over A leaves a result that the failing run must keep.
    grouping(1)->check(false);
    grouping(2)->check(false);
    run();
    ASSERT_EQ(tabTitles(), QStringList{"A"});
    // All three groupings are ticked again, and then only the case's groupings are unticked.
    for (size_t g = 0; g < 3; ++g) grouping(g)->check(true);
    for (size_t g : c.unticked) grouping(g)->check(false);
    messages.clear();
    runWith([&c](LocalEpisodeParameter& p) {
      p.spatialEpisodeEnabled_ = c.spatial;
      p.interactionEpisodeEnabled_ = c.interaction;
    });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages[0].title, c.title);
    EXPECT_EQ(messages[0].text, c.text);
    EXPECT_EQ(tabTitles(), QStringList{"A"});
    EXPECT_EQ(overlayRows().size(), 4);
    EXPECT_EQ(overlayLayers().size(), 1u);
  }
}

TEST_F(EpisodeActionsTest, CancelledDialogChangesNothing) {
  openWindow({"A"});
  // The base asker returns Rejected, so the action stops right after the dialog.
  asker->execResult = QDialog::Rejected;
  run();
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(messages.empty());
  // The episodes window is never shown, and no overlay or layer is added.
  EXPECT_FALSE(episodes().isVisible());
  EXPECT_EQ(overlayEntries(), 0);
  EXPECT_TRUE(overlayRows().isEmpty());
  EXPECT_EQ(window->getMapWidget()->layerList().size(), baseLayers);
}

TEST_F(EpisodeActionsTest, ChoosingAnEpisodeSelectsItsTimeAndZoomsTheMapToIt) {
  openWindow({"A"});
  treetest::RecordingMap map;
  // The recorder receives the map fits and repaints that an episode choice sends.
  window->setStudyMapView(&map);
  run();
  auto* page = qobject_cast<EpisodesWidget*>(episodes().tabs()->widget(0));
  ASSERT_NE(page, nullptr);
  time_widget& hub = *window->getTimeWidget();
  // The spy records the selection signal, which is sent with a null client.
  QSignalSpy selections(&hub, SIGNAL(send_time_selection_range(TimeClient*, vector<time_range>)));
  // Pressing Next chooses the first episode in the table.
  QTest::mouseClick(page->findChild<QPushButton*>("pushButton_Next"), Qt::LeftButton);

  const EpisodeItem& e = page->episodes()[0];
  ASSERT_EQ(hub.selection.size(), 1u);
  EXPECT_EQ(hub.selection[0], (time_range{e.start, e.end}));
  ASSERT_EQ(selections.size(), 1);
  EXPECT_EQ(selections[0][0].value<TimeClient*>(), nullptr);
  EXPECT_EQ(hub.get_current_time(), e.start);
  ASSERT_EQ(map.fits.size(), 1u);
  EXPECT_EQ(map.fits[0].xmin, e.minLongitude);
  EXPECT_EQ(map.fits[0].ymin, e.minLatitude);
  EXPECT_EQ(map.fits[0].xmax, e.maxLongitude);
  EXPECT_EQ(map.fits[0].ymax, e.maxLatitude);
  EXPECT_GE(map.repaints, 1);
  // The recorder is detached before it goes out of scope, so the window holds no dangling pointer
  // to it.
  window->setStudyMapView(nullptr);
}

TEST_F(EpisodeActionsTest, EpisodesWindowIsShownAndHiddenAndDoesNotKeepTheProgramRunning) {
  MainWindow& w = openWindow({"A"});
  GroupingsEpisodesForm& form = episodes();
  EXPECT_TRUE(form.isWindow());
  EXPECT_FALSE(form.isVisible());
  // With this attribute off, closing the episodes window does not keep the application from
  // quitting when the main window closes.
  EXPECT_FALSE(form.testAttribute(Qt::WA_QuitOnClose));
  w.showGroupingsEpisodesForm(true);
  EXPECT_TRUE(form.isVisible());
  w.showGroupingsEpisodesForm(false);
  EXPECT_FALSE(form.isVisible());
}
