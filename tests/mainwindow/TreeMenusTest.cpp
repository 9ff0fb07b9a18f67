// The study tree's context menus on the real window, offscreen: which rows get a menu, the
// grouping entries (name filter, inversion, same-colour ticks, colour change, the empty
// acceleration space and its refusals), burst-space rows added and removed after loading,
// recolouring from reference data, and the owning action list.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "loading/ReferenceData.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/QActionOwnerCustomList.h"
#include "mainwindow/MainWindow_ui.h"
#include "model/BurstData.h"
#include "model/IEventsByBursts.h"
#include "model/VirtualBurstSpace.h"
#include "model/VirtualEventSpace.h"

namespace {

class TreeMenusTest : public RoadsTest {
 protected:
  // Every test starts from a window that has already been built.
  void SetUp() override {
    RoadsTest::SetUp();
    makeRoadsWindow();
  }
  // at() throws for a gang or grouping index that does not exist, instead of reading past the end.
  GuiStudy* studyRow(int gang = 0) { return appState.gangs.at(gang)->guiStudy.get(); }
  mbstudy* study(int gang = 0) { return appState.gangs.at(gang)->study.get(); }
  GuiGrouping* grouping(int i, int gang = 0) { return studyRow(gang)->groupings.at(size_t(i)); }
  QTreeWidget* tree() { return window->form()->treeWidget; }

  // The grouping menu's action with that text, triggered; the menu is then deleted.
  void triggerGroupingEntry(int g, const QString& text) {
    // The menu is built directly, not shown, and the unique_ptr deletes it on return. Only the
    // first action with exactly this text is triggered.
    std::unique_ptr<QMenu> menu(window->createContextMenuForGuiGrouping(studyRow(), study(), grouping(g)));
    for (QAction* a : menu->actions())
      if (a->text() == text) {
        a->trigger();
        return;
      }
    ADD_FAILURE() << "no entry " << text.toStdString();
  }
  // The grouping ticks in tree order, one per grouping.
  std::vector<bool> checks() {
    std::vector<bool> out;
    for (GuiGrouping* g : studyRow()->groupings) out.push_back(g->checked);
    return out;
  }
  // The texts of the menu the tree shows for a right click on `item` (empty: no menu).
  QStringList menuShownFor(QTreeWidgetItem* item, QPoint pos = QPoint()) {
    // Expanding and scrolling first gives the item a visible rectangle. itemAt then checks that
    // the centre point really hits that row.
    if (item) {
      tree()->expandAll();
      tree()->scrollToItem(item);
      pos = tree()->visualItemRect(item).center();
      EXPECT_EQ(tree()->itemAt(pos), item);
    }
    QStringList shown;
    // The zero timer is queued before the menu is prepared. If a popup runs its own event loop,
    // the timer fires inside it, records the texts with separators as "-" and closes the popup so
    // the loop ends.
    QTimer::singleShot(0, window.get(), [&shown] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : menu->actions()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
        menu->close();
      }
    });
    window->prepareTreeWidgetContextMenu(pos);
    // When no menu was shown, this fires the timer instead. Either way the lambda runs before
    // `shown`, which it captures by reference, goes out of scope.
    QApplication::processEvents();  // the zero timer fires, also when no menu ran a loop
    return shown;
  }
};

// One grouping "G" with fixes at 0 s, 3 s and 10 s and nothing else.
std::unique_ptr<mbstudy> fixesOnly() {
  StudyMaps maps;
  maps.event_spaces["G"] = treetest::eventSpace("G", {{0, 8.0, 47.0}, {3000, 8.1, 47.1}, {10000, 8.2, 47.2}});
  return std::make_unique<mbstudy>(std::move(maps));
}

TEST_F(TreeMenusTest, OnlyGroupingRowsAndTrainedModelRowsHaveMenus) {
  window->show();
  openStudy(treetest::threeGroupings());
  // A point near the bottom left of the viewport with no row under it brings up no menu, and
  // neither does the study row.
  EXPECT_TRUE(menuShownFor(nullptr, QPoint(5, tree()->viewport()->height() - 2)).isEmpty());
  EXPECT_TRUE(menuShownFor(studyRow()->treeItem).isEmpty());
  EXPECT_EQ(menuShownFor(grouping(1)->treeItem),
            (QStringList{"Show by Name", "Invert Visible Groupings", "Show all Groupings of same Color",
                         "Hide all Groupings of same Color", "Change Color", "-", "Create empty ACC Burst Space",
                         "Show Event Editor"}));
  EXPECT_TRUE(menuShownFor(grouping(0)->sensors.at(1)->treeItem).isEmpty());  // a GPS row

  std::unique_ptr<QMenu> menu(window->createContextMenuForGuiGrouping(studyRow(), study(), grouping(0)));
  // Indexes 6 and 7 count the separator at 5, so these are the empty-ACC entry and the
  // event-editor entry.
  EXPECT_EQ(menu->actions().at(6)->statusTip(), "creates an empty burst view that can be used to annotate GPS data");
  EXPECT_EQ(menu->actions().at(7)->statusTip(), "show event and GPS data as table");

  // A trained-model sensor row is added by hand to grouping "C". Its tree item exists only after
  // setupAllUninitializedTreeItems.
  GuiSensor* model = CreateGuiSensor(grouping(2), *window, std::make_unique<MbStudyPendSOMModelSensorImpl>(*appState.gangs.at(0), "m"),
                                     QColor(), "PendSOM m", Identity::NoIdentity, false, false);
  window->setupAllUninitializedTreeItems();
  EXPECT_EQ(menuShownFor(model->treeItem), QStringList{"Show Model"});
  // Grouping "A"'s first sensor row gets no menu, so the factory returns null.
  EXPECT_EQ(window->createContextMenuForGuiSensor(studyRow(), study(), grouping(0), grouping(0)->sensors.at(0)), nullptr);
}

TEST_F(TreeMenusTest, EmptyAccBurstsCoverTheFixesAndShowAsACheckedRow) {
  openStudy(fixesOnly());
  GuiGrouping* g = grouping(0);
  ASSERT_EQ(g->treeItem->childCount(), 1);
  // "G" starts with a single child row, its GPS row.
  triggerGroupingEntry(0, "Create empty ACC Burst Space");
  EXPECT_TRUE(messages.empty());

  const BurstSpace* space = study()->get_acc_burst_space("G");
  ASSERT_NE(space, nullptr);
  ASSERT_EQ(space->getNumBursts(), 2);
  // Burst 0 from -5 s covers the fixes at 0 s and 3 s; the fix at 10 s opens burst number 2.
  EXPECT_EQ(space->entries_[0].burstNo_, 0);
  EXPECT_EQ(space->entries_[0].getStartTimestamp(), -5000);
  // The end is 9 s after the start: ten samples at 1 Hz.
  EXPECT_EQ(space->entries_[0].getEndTimestamp(), 4000);
  EXPECT_EQ(space->entries_[1].burstNo_, 2);
  EXPECT_EQ(space->entries_[1].getStartTimestamp(), 5000);
  // Empty bursts hold zeros in three components with no fourth component, which is why the fourth
  // axis position is -1.
  const BurstData* data = space->getBurstData(1);
  EXPECT_EQ(data->numSamples_, 10);
  EXPECT_EQ(data->frequency_, 1.0);
  EXPECT_EQ(data->components_, 3);
  EXPECT_EQ(data->x_, std::vector<float>(10, 0.0f));
  EXPECT_EQ(data->z_, std::vector<float>(10, 0.0f));
  EXPECT_TRUE(data->w_.empty());
  EXPECT_EQ(data->axisPos_[3], -1);
  const IEventsByBursts* index = study()->get_events_by_bursts(BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, "G");
  ASSERT_NE(index, nullptr);
  // The index from bursts to events counts the fixes at 0 s and 3 s under burst 0.
  EXPECT_EQ(index->getNumGpsEventsByBurstNo(0), 2);

  ASSERT_EQ(g->sensors.size(), 2u);
  // The new burst row comes last. Its name gives the burst count, it starts ticked and it takes
  // the grouping's colour.
  GuiSensor* row = g->sensors.back();
  EXPECT_EQ(row->name, "ACC n=2");
  EXPECT_TRUE(row->checked);
  EXPECT_EQ(row->color, g->color);
  ASSERT_NE(row->treeItem, nullptr);
  EXPECT_EQ(g->treeItem->childCount(), 2);
  // The new space joins the window's combined burst view, and the overall time range now reaches
  // down to its first burst at -5000.
  EXPECT_EQ(window->getVirtualBurstSpace().getNumMembers(), 1);
  EXPECT_EQ(window->getVirtualBurstSpace().getNumBursts(), 2);
  EXPECT_EQ(window->getOverallTimeRange().min, -5000);

  // A second request finds the burst row it made.
  triggerGroupingEntry(0, "Create empty ACC Burst Space");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Existing burst space");
  EXPECT_EQ(g->sensors.size(), 2u);
}

TEST_F(TreeMenusTest, EmptyAccIsRefusedWithABurstRowOrWithoutFixes) {
  openStudy(treetest::threeGroupings());
  // A grouping with no space at all and no sensor rows; it becomes index 3 and needs its tree item
  // set up.
  CreateGuiGrouping(studyRow(), *window, nullptr, QColor(Qt::gray), "no rows");
  window->setupAllUninitializedTreeItems();
  const BurstSpace* accA = study()->get_acc_burst_space("A");
  triggerGroupingEntry(0, "Create empty ACC Burst Space");  // GPS and ACC
  triggerGroupingEntry(2, "Create empty ACC Burst Space");  // ECG only
  triggerGroupingEntry(3, "Create empty ACC Burst Space");  // no rows at all
  // Any existing burst row refuses the request, the ECG row of "C" as much as the ACC row of "A".
  // A grouping without rows is refused for lacking an event space. Each refusal shows one message.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].title, "Existing burst space");
  EXPECT_EQ(messages[0].text, "There already is a burst space. Cannot create an empty burst space.");
  EXPECT_EQ(messages[1].title, "Existing burst space");
  EXPECT_EQ(messages[2].title, "No event space");
  EXPECT_EQ(messages[2].text, "This project does not contain an event space. Cannot create an empty burst space.");
  // A refusal neither replaces nor creates a space.
  EXPECT_EQ(study()->get_acc_burst_space("A"), accA);
  EXPECT_EQ(study()->get_acc_burst_space("C"), nullptr);
}

TEST_F(TreeMenusTest, NameFilterInversionAndSameColourTickGroupings) {
  StudyMaps maps;
  for (const char* n : {"Alpha", "Beta", "alps"}) maps.event_spaces[n] = treetest::eventSpace(n, {{1000, 1, 1}});
  openStudy(std::make_unique<mbstudy>(std::move(maps)));
  // Tree order follows the grouping names: Alpha, Beta, alps.
  asker->text = QStringLiteral("lp");
  triggerGroupingEntry(0, "Show by Name");
  EXPECT_EQ(checks(), (std::vector<bool>{true, false, true}));
  asker->text = QStringLiteral("A");
  triggerGroupingEntry(0, "Show by Name");
  // "A" ticks only "Alpha", so matching is case-sensitive, and "alps" loses its earlier tick.
  EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));
  asker->text = std::nullopt;  // cancelled
  triggerGroupingEntry(0, "Show by Name");
  // A cancelled request leaves every tick as it was.
  EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));

  triggerGroupingEntry(0, "Invert Visible Groupings");
  EXPECT_EQ(checks(), (std::vector<bool>{false, true, true}));
  // Inverting the grouping ticks leaves "Beta"'s first sensor row ticked.
  EXPECT_FALSE(grouping(1)->sensors.at(0)->checked == false);
  triggerGroupingEntry(0, "Invert Visible Groupings");
  EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));

  // "alps" is given "Alpha"'s colour. Hiding by that colour unticks both; "Beta" was already
  // unticked. Showing then ticks only those two.
  grouping(2)->setColor(grouping(0)->color);
  triggerGroupingEntry(2, "Hide all Groupings of same Color");
  EXPECT_EQ(checks(), (std::vector<bool>{false, false, false}));
  triggerGroupingEntry(0, "Show all Groupings of same Color");
  EXPECT_EQ(checks(), (std::vector<bool>{true, false, true}));
  // The event view follows the ticks.
  EXPECT_EQ(window->getVirtualEventSpace().eventSpaces_.size(), 2u);
}

TEST_F(TreeMenusTest, ChangeColourRecoloursTheGroupingAndItsSensorRows) {
  openStudy(treetest::threeGroupings());
  const QColor before = grouping(0)->color;
  // An invalid colour from the asker stands for a cancelled dialog and changes nothing.
  asker->color = QColor();  // cancelled
  triggerGroupingEntry(0, "Change Color");
  EXPECT_EQ(grouping(0)->color, before);
  asker->color = QColor(Qt::blue);
  triggerGroupingEntry(0, "Change Color");
  EXPECT_EQ(grouping(0)->color, QColor(Qt::blue));
  for (GuiSensor* s : grouping(0)->sensors) {
    EXPECT_EQ(s->color, QColor(Qt::blue));
    // Column 1 of each tree row shows the colour as its background, for the grouping and for each
    // of its sensor rows.
    EXPECT_EQ(s->treeItem->background(1).color(), QColor(Qt::blue));
  }
  EXPECT_EQ(grouping(0)->treeItem->background(1).color(), QColor(Qt::blue));
  EXPECT_NE(grouping(1)->color, QColor(Qt::blue));
}

TEST_F(TreeMenusTest, ReferenceDataRecoloursOnlyItsOwnStudysNamedGroupings) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/ref.csv";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One row of reference data, naming the animal "A".
    f.write("animal-id,tag-id\nA,1\n");
  }
  LoadProjectContext context;
  // The same study is opened twice, giving two gangs that each have a grouping "A".
  window->onOpenGui(treetest::threeGroupings(), std::make_unique<ReferenceData>(path.toStdString()), context);
  window->onOpenGui(treetest::threeGroupings(), std::make_unique<ReferenceData>(path.toStdString()), context);
  ReferenceData* first = appState.gangs.at(0)->referenceData.get();
  const QColor otherA = grouping(0, 1)->color;
  const QColor b = grouping(1)->color;
  // Names pair with colours by position: "A" red, "X" green, "A" blue. "B" has no colour left. A
  // repeated name takes its last colour, and "X" matches no grouping.
  window->change_colors(first, {"A", "X", "A", "B"}, {Qt::red, Qt::green, Qt::blue});
  EXPECT_EQ(grouping(0)->color, QColor(Qt::blue));  // the last colour of a repeated name
  EXPECT_EQ(grouping(0)->sensors.at(1)->color, QColor(Qt::blue));
  EXPECT_EQ(grouping(1)->color, b);  // a name beyond the colours is ignored
  // Only the study whose reference data was passed is recoloured; the second gang's "A" is left
  // alone.
  EXPECT_EQ(grouping(0, 1)->color, otherA);
}

TEST_F(TreeMenusTest, DerivedBurstRowsComeAndGoWithTheirSpaces) {
  openStudy(treetest::threeGroupings());
  GuiGrouping* g = grouping(0);
  const int children = g->treeItem->childCount();
  std::vector<BurstIndexEntry> entries{{0, std::streampos(0), 1500, 10.0, 10, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f},
                                       {1, std::streampos(0), 9000, 10.0, 10, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f}};
  std::unique_ptr<BurstSpace> mag = std::make_unique<BurstSpace>(
      entries, std::shared_ptr<IBurstDataProvider>(), BurstSpaceType_MAG, BurstSpaceGeneration_DERIVED,
      BurstSpaceValueRange{-1, 1}, "A", "test.csv");
  BurstSpace* magSpace = mag.get();
  const int members = window->getVirtualBurstSpace().getNumMembers();
  // The space is handed over through the unique_ptr, which is empty afterwards. It gets a "MAG
  // n=2" row, is stored as the derived MAG space of "A" and joins the combined burst view.
  GuiSensor* row = window->createBurstSpaceGuiSensor(g, study(), mag);
  window->setupAllUninitializedTreeItems();
  EXPECT_EQ(mag, nullptr);
  EXPECT_EQ(row->name, "MAG n=2");
  EXPECT_EQ(study()->get_derived_mag_burst_space("A"), magSpace);
  EXPECT_EQ(g->treeItem->childCount(), children + 1);
  EXPECT_EQ(window->getVirtualBurstSpace().getNumMembers(), members + 1);
  EXPECT_GE(window->getVirtualBurstSpace().find(magSpace), 0);

  // Destroying the row removes the space from the study, the tree and the combined burst view, so
  // all three counts return to their earlier values.
  window->destroyBurstSpaceGuiSensor(row, study(), magSpace);
  EXPECT_EQ(study()->get_derived_mag_burst_space("A"), nullptr);
  EXPECT_EQ(g->treeItem->childCount(), children);
  EXPECT_EQ(window->getVirtualBurstSpace().getNumMembers(), members);

  // A space the study refuses stays the caller's and gets no row.
  std::unique_ptr<BurstSpace> ecg = treetest::burstSpace("A", BurstSpaceType_ECG, {100});
  // The study rejects this ECG space with a logic_error. The unique_ptr is left with the caller
  // and no sensor row is added.
  EXPECT_THROW(window->createBurstSpaceGuiSensor(g, study(), ecg), std::logic_error);
  EXPECT_NE(ecg, nullptr);
  EXPECT_EQ(g->sensors.size(), size_t(children));
}

TEST(QActionOwnerCustomListTest, ClearAllDeletesTheActionsAndEmptiesTheList) {
  QActionOwnerCustomList list;
  // Clearing an empty list is allowed and leaves it empty.
  list.clearAll();
  EXPECT_TRUE(list.isEmpty());
  QPointer<QAction> a = new QAction("a", nullptr);
  QPointer<QAction> b = new QAction("b", nullptr);
  // The null entry sits between two live actions. clearAll deletes both actions, as the QPointers
  // going null show, and empties the list.
  list << a.data() << nullptr << b.data();
  list.clearAll();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_TRUE(a.isNull());
  EXPECT_TRUE(b.isNull());
}

}  // namespace
