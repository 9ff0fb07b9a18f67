// The interactive visualisation dialog on a real time hub: its form, the three contexts fed
// by time, selection and region pushes, the grouping list from structure changes, and its
// end when dismissed. A recording visualisation and a host with made-up spaces stand in for
// the main window and the sphere histogram.
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RefDataTestSupport.h"
#include "timeviews/InteractiveVisualisation.h"
#include "timeviews/InteractiveVisualisationDialog.h"
#include "timeviews/time_widget.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
// An inverted range, minimum above maximum, stands for "no time"; the fixture's hub is also built
// with it, so it has no data until SetUp gives it a range.
const time_range kEmpty{kMax, kMin};
using refdatatest::Pushed;
using refdatatest::RecordingVisualisation;

// Groupings by name with stand-in space addresses; the dialog only passes them on.
class FakeHost : public IInteractiveVisualisationHost {
 public:
  // Keeps the fixture's names vector by pointer, so a test that edits names before calling
  // structure_changed changes which groupings the dialog is offered.
  FakeHost(time_widget* hub, std::vector<std::string>* names) : hub_(hub), names_(names) {}
  time_widget* timeHub() override { return hub_; }
  std::vector<std::string> checkedGroupingNames() override { return *names_; }
  // Only "A" and "B" produce spaces; "A" writes the event space alone, so the burst pointer stays
  // whatever the caller passed in, which test GroupingListAndChoices expects to be null.
  void gatherSpaces(const std::string& name, EventSpace*& e, BurstSpace*& b) override {
    if (name == "A") e = spaceAddress<EventSpace>(1);
    if (name == "B") {
      e = spaceAddress<EventSpace>(2);
      b = spaceAddress<BurstSpace>(3);
    }
  }
  // Every index gives a distinct, stable address inside one static array, so a test can compare a
  // pushed pointer with spaceAddress of the same index.
  template <class T>
  static T* spaceAddress(int i) {
    static char cells[4];
    return reinterpret_cast<T*>(&cells[i]);
  }

 private:
  time_widget* hub_;
  std::vector<std::string>* names_;
};

class InteractiveVisualisationDialogTest : public ::testing::Test {
 protected:
  // The hub gets its data range before the dialog exists; the dialog owns the host, and the
  // recording visualisation appends each push it receives to pushes.
  void SetUp() override {
    hub.setStartTimeAndEndTime(time_range{0, 100000000});
    dialog = new InteractiveVisualisationDialog(std::make_unique<FakeHost>(&hub, &names),
                                                new RecordingVisualisation(&pushes));
    // As the main window connects a time view that only listens.
    QObject::connect(&hub, &time_widget::send_time, dialog.data(), &InteractiveVisualisationDialog::receive_time);
    QObject::connect(&hub, &time_widget::send_time_selection_range, dialog.data(),
                     &InteractiveVisualisationDialog::receive_time_selection_range);
    QObject::connect(&hub, &time_widget::region_changed, dialog.data(), &InteractiveVisualisationDialog::region_changed);
  }
  // Deleting through data() is a no-op when the dialog has already deleted itself, because the
  // QPointer has then become null.
  void TearDown() override { delete dialog.data(); }

  // A missing widget fails the test but still returns null, so the caller crashes only if it then
  // goes on to use it.
  template <class T>
  T* child(const char* name) {
    T* w = dialog->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString label() { return child<QLabel>("label_TimeSourceInfo")->text(); }
  void chooseContext(int i) { child<QComboBox>("comboBox_TimeSource")->setCurrentIndex(i); }
  // Before any push this gives a default-constructed range, so only results taken after a push are
  // compared.
  time_range lastRange() { return pushes.empty() ? time_range{} : pushes.back().range; }

  // Declared before dialog, so the hub is still alive while TearDown deletes the dialog.
  time_widget hub{kMax, kMin};
  std::vector<std::string> names{"A", "B"};
  std::vector<Pushed> pushes;
  QPointer<InteractiveVisualisationDialog> dialog;
};

TEST_F(InteractiveVisualisationDialogTest, FormBeforeAnyUpdate) {
  EXPECT_EQ(dialog->objectName(), "InteractiveVisualisationDialog");
  EXPECT_EQ(dialog->windowTitle(), "Recording visualisation");
  EXPECT_EQ(dialog->size(), QSize(400, 300));
  auto* contexts = child<QComboBox>("comboBox_TimeSource");
  ASSERT_EQ(contexts->count(), 3);
  EXPECT_EQ(contexts->itemText(0), "Context from Current time [CT]");
  EXPECT_EQ(contexts->itemText(1), "Context from Selection [SEL]");
  EXPECT_EQ(contexts->itemText(2), "Context from Bracket interval [BI]");
  // Each context item carries its own index as data.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(contexts->itemData(i).toInt(), i);
  auto* lengths = child<QComboBox>("comboBox_StartOffset");
  ASSERT_EQ(lengths->count(), 8);
  EXPECT_EQ(lengths->itemText(4), "7d length");
  EXPECT_EQ(lengths->itemData(7).toInt(), 720);
  EXPECT_EQ(child<QComboBox>("comboBox_DataSource")->count(), 0);
  // The placeholder text stays until a context has produced a label.
  EXPECT_EQ(label(), "TextLabel");
  EXPECT_EQ(dialog->getVisualisation()->parentWidget(), child<QWidget>("widget_Visualisation"));
  EXPECT_TRUE(pushes.empty());
}

TEST_F(InteractiveVisualisationDialogTest, CurrentTimeContext) {
  dialog->structure_changed();
  ASSERT_FALSE(pushes.empty());
  EXPECT_EQ(lastRange(), kEmpty);
  // Time 0 equals the hub's current time, so the first push below comes from receive_time alone.
  hub.set_current_time(nullptr, 0);  // the hub's time did not change: nothing sent
  hub.receive_time(nullptr, 86400000 + 5000);
  // The current-time context ends at the current time and reaches back 300000 ms: 86405000 -
  // 300000 = 86105000.
  EXPECT_EQ(lastRange(), (time_range{86400000 + 5000 - 300000, 86400000 + 5000}));
  // 86400000 ms is one day after the epoch, which the label shows as UTC with milliseconds.
  EXPECT_EQ(label(), "1970-01-02 00:00:05.000 [CT]");
  EXPECT_TRUE(child<QComboBox>("comboBox_StartOffset")->isEnabled());
  EXPECT_EQ(pushes.back().eventSpace, FakeHost::spaceAddress<EventSpace>(1));  // the first grouping
}

// Index 0 is already current, and setting it again would not emit a change, so the test leaves and
// returns to force an update.
TEST_F(InteractiveVisualisationDialogTest, NoCurrentTimeReadsNoCt) {
  chooseContext(1);
  chooseContext(0);
  EXPECT_EQ(label(), "[NO CT]");
  EXPECT_EQ(lastRange(), kEmpty);
}

TEST_F(InteractiveVisualisationDialogTest, SelectionContextTakesTheHullOfTheHubsSelection) {
  chooseContext(1);
  EXPECT_EQ(label(), "[NO SEL]");
  EXPECT_FALSE(child<QComboBox>("comboBox_StartOffset")->isEnabled());
  hub.receive_time_selection_range(nullptr, {{5000, 6000}, {1000, 2000}, {7000, 9000}});
  // The hull runs from the smallest start to the largest end: min(5000, 1000, 7000) = 1000 and
  // max(6000, 2000, 9000) = 9000.
  EXPECT_EQ(lastRange(), (time_range{1000, 9000}));
  EXPECT_EQ(label(), "1970-01-01 00:00:01.000 - 1970-01-01 00:00:09.000 [SEL]");
  // An empty first range gives no selection, even though the second range is valid.
  hub.receive_time_selection_range(nullptr, {{5000, 4000}, {1000, 2000}});  // first range empty
  EXPECT_EQ(lastRange(), kEmpty);
  EXPECT_EQ(label(), "[NO SEL]");
  hub.receive_time_selection_range(nullptr, {});
  EXPECT_EQ(label(), "[NO SEL]");
}

TEST_F(InteractiveVisualisationDialogTest, BracketContextFollowsTheRegion) {
  chooseContext(2);
  EXPECT_EQ(label(), "[NO BI]");
  // The hub's bracket buttons, which report the region change.
  auto click = [this](const char* name) { hub.findChild<QToolButton*>(name)->click(); };
  // Each bracket button takes the hub's current time, so the time is set before each click.
  hub.receive_time(nullptr, 60000);
  click("toolButton_set_start_bracket");
  hub.receive_time(nullptr, 120000);
  click("toolButton_set_end_bracket");
  ASSERT_TRUE(hub.isRegionActive);
  EXPECT_EQ(lastRange(), hub.getTimeRange());
  EXPECT_EQ(lastRange(), (time_range{60000, 120000}));
  EXPECT_EQ(label(), "1970-01-01 00:01:00.000 - 1970-01-01 00:02:00.000 [BI]");
  click("toolButton_clear_brackets");
  EXPECT_EQ(lastRange(), kEmpty);
  EXPECT_EQ(label(), "[NO BI]");
}

TEST_F(InteractiveVisualisationDialogTest, GroupingListAndChoices) {
  dialog->structure_changed();
  auto* groupings = child<QComboBox>("comboBox_DataSource");
  ASSERT_EQ(groupings->count(), 2);
  EXPECT_EQ(groupings->itemText(1), "B");
  hub.receive_time(nullptr, 400000);
  const QString labelBefore = label();
  const size_t before = pushes.size();
  // Changing the grouping pushes exactly once and leaves the time label as it was.
  groupings->setCurrentIndex(1);  // only the data change
  ASSERT_EQ(pushes.size(), before + 1);
  EXPECT_EQ(pushes.back().eventSpace, FakeHost::spaceAddress<EventSpace>(2));
  EXPECT_EQ(pushes.back().burstSpace, FakeHost::spaceAddress<BurstSpace>(3));
  // 400000 - 300000 = 100000: the current-time context with its default length.
  EXPECT_EQ(pushes.back().range, (time_range{100000, 400000}));
  EXPECT_EQ(label(), labelBefore);
  chooseContext(1);  // the label and one push
  EXPECT_EQ(label(), "[NO SEL]");
  EXPECT_EQ(pushes.size(), before + 2);
  // A grouping that is no longer checked leaves the list; nothing is pushed for it.
  names = {"A"};
  dialog->structure_changed();
  ASSERT_EQ(groupings->count(), 1);
  EXPECT_EQ(pushes.back().eventSpace, FakeHost::spaceAddress<EventSpace>(1));
  EXPECT_EQ(pushes.back().burstSpace, nullptr);
  // With no checked grouping the dialog still pushes, with a null event space.
  names.clear();
  dialog->structure_changed();
  EXPECT_EQ(pushes.back().eventSpace, nullptr);
}

// A dismissed dialog is gone with its visualisation, so it neither piles up nor computes on.
TEST_F(InteractiveVisualisationDialogTest, DismissingDeletesTheDialog) {
  for (const char* how : {"ok", "cancel", "close"}) {
    SCOPED_TRACE(how);
    // Each dismissal deletes the dialog, so later rounds build a new one and connect it to the
    // same hub.
    if (!dialog) SetUp();
    dialog->show();
    const std::string h = how;
    if (h == "ok")
      child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    else if (h == "cancel")
      child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    else
      dialog->close();
    // Runs the deferred deletion scheduled by the dismissal without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    const size_t before = pushes.size();
    // A time that differs in every round makes the hub actually send; the push count must still
    // stay the same.
    hub.receive_time(nullptr, 1000 + before);
    EXPECT_EQ(pushes.size(), before);
  }
}

}  // namespace
