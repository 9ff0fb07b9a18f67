// The event lanes panel on the offscreen platform: painting, panning, zooming, resizing,
// taking new data, the double click, the hover time, the attribute menu and the cutoff line.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "EventViewFixture.h"
#include "model/EventSpaceSampler2.h"
#include "timeviews/EventPaintPanel.h"

using eventtest::leftDrag;
using eventtest::makeSpace;
using eventtest::Spaces;

namespace {

constexpr int64_t kT0 = 1600000000000;  // 2020-09-13 12:26:40 UTC

// One space "Leroy" with 101 fixes a second apart: speed climbs 0..100, height is 7 throughout.
struct PanelTest : ::testing::Test {
  // The data covers kT0 to kT0 + 100 000 ms. virtualEventSpaceChanged is called after resize, so
  // the panel starts on the whole data at 601 pixels wide. Showing and waiting for exposure lets
  // mouse and wheel events reach it.
  void SetUp() override {
    std::vector<int64_t> times;
    std::vector<double> speed;
    for (int i = 0; i <= 100; ++i) {
      times.push_back(kT0 + i * 1000);
      speed.push_back(i);
    }
    spaces.add(makeSpace("Leroy", times,
                         {{&vocabulary::speedOverGround, speed}, {&vocabulary::height, std::vector<double>(101, 7.0)}}));
    panel = std::make_unique<EventPaintPanel>(&spaces.ves, &label);
    panel->resize(601, 200);
    panel->virtualEventSpaceChanged();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  }

  // The image is filled with magenta first, so any pixel the panel leaves unpainted stays magenta
  // and shows up.
  QImage render() {
    QImage image(panel->size(), QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 255));
    panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }

  // Members are destroyed in reverse order. The panel, which holds a pointer to spaces.ves and to
  // the label, therefore goes before both of them.
  Spaces spaces;
  QLabel label;
  std::unique_ptr<EventPaintPanel> panel;
};

}  // namespace

// At start the time window equals the data span. Each pixel is 100 000 / 601 ≈ 166.4 ms, so kT0 +
// 50 000 maps to x = 50 000 / 166.4 ≈ 300.5, reported as 300. Two lanes share 200 rows, so the
// second starts at row 100.
TEST_F(PanelTest, StartsOnTheWholeDataWithEveryAttributeShown) {
  EXPECT_EQ(panel->getStartTime(), double(kT0));
  EXPECT_EQ(panel->getEndTime(), double(kT0 + 100000));
  EXPECT_EQ(panel->getTimeWindow(), 100000.0);
  EXPECT_EQ(panel->getXOffset(), 0.0);
  EXPECT_EQ(panel->getShownAttributes(), (AttributeSet{&vocabulary::speedOverGround, &vocabulary::height}));
  EXPECT_EQ(panel->get_pixel_size(), 100000.0 / 601);
  EXPECT_EQ(panel->time_to_x(kT0 + 50000), 300);
  EXPECT_TRUE(panel->hasMouseTracking());
  EXPECT_EQ(panel->contextMenuPolicy(), Qt::CustomContextMenu);
  const auto lanes = panel->getAttributeLanes(panel->height());
  ASSERT_EQ(lanes.size(), 2u);
  EXPECT_EQ(lanes[1].top, 100);
}

// Lane 0 spans speed 0 to 100 over rows 0 to 99. Column 300 covers about 49 917 to 50 083 ms,
// which holds only the fix with speed 50. Its line is therefore a single pixel, and five rows
// above it is white.
TEST_F(PanelTest, PaintsTheLanesAConstantOneInItsMiddle) {
  const QImage image = render();
  const QColor speedColour = vocabulary::speedOverGround.color_;
  const QColor heightColour = vocabulary::height.color_;
  // Column 300 of 600 spans the middle second: speed 50 on the middle row of lane 0.
  const int speedRow = laneValueToRow(50.f, 0.f, 100.f, 0, 100);
  EXPECT_EQ(image.pixelColor(300, speedRow), speedColour);
  EXPECT_EQ(image.pixelColor(300, speedRow - 5), QColor(Colors::white));
  EXPECT_EQ(image.pixelColor(300, 90), QColor(Colors::white));
  // Height is 7 everywhere: a line in the middle of its lane (rows 100..199).
  for (int x : {50, 250, 350})
    EXPECT_EQ(image.pixelColor(x, 150), heightColour) << x;
  // A constant lane draws at top + height / 2 = 100 + 50. The row just above stays white.
  EXPECT_EQ(image.pixelColor(250, 149), QColor(Colors::white));
  // Lane borders and the current-time line (time 0 lies far left: column -1 is clamped).
  EXPECT_EQ(image.pixelColor(250, 100), QColor(Colors::light_gray));
}

// Without virtualEventSpaceChanged, a panel on an empty space paints nothing at all. Its pixels
// stay magenta.
TEST_F(PanelTest, AnEmptySpacePaintsNothingAndHiddenAttributesOnlyTheOverlays) {
  VirtualEventSpace empty;
  EventPaintPanel blank(&empty, nullptr);
  blank.resize(100, 50);
  QImage image(blank.size(), QImage::Format_ARGB32);
  image.fill(QColor(255, 0, 255));
  blank.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(image.pixelColor(50, 25), QColor(255, 0, 255));

  panel->scrollTo(kT0 + 50000);
  panel->setSelectedRegion({{kT0 + 10000, kT0 + 20000}});
  std::unique_ptr<QMenu> menu = panel->buildContextMenu();
  // Every action that carries data is unchecked and applied as if it had been chosen. That hides
  // both attributes, leaving only the cursor line and the selection tint.
  for (QAction* a : menu->actions())
    if (a->data().isValid()) {
      a->setChecked(false);
      panel->applyContextMenuChoice(menu.get(), a);
    }
  EXPECT_TRUE(panel->getShownAttributes().empty());
  const QImage bare = render();
  EXPECT_EQ(bare.pixelColor(400, 10), QColor(Colors::white));
  EXPECT_EQ(bare.pixelColor(300, 10), QColor(Colors::colorCursor));  // centred current time
  const QColor selection = bare.pixelColor(90, 10);                  // 10..20 s: columns 60..119
  EXPECT_GT(selection.blue(), selection.red());
  EXPECT_EQ(bare.pixelColor(400, 150), QColor(Colors::white));
}

// A drag of 100 pixels to the right moves the offset back by 100 × 166.389… = 16 638.9 ms, cut to
// -16 638. A following 50-pixel drag to the left adds 8 319. The offset stays whole milliseconds
// and the window does not change.
TEST_F(PanelTest, LeftDragPansByWholeMilliseconds) {
  const double p = panel->get_pixel_size();
  leftDrag(panel.get(), {{300, 50}, {320, 50}, {400, 50}});
  EXPECT_EQ(panel->getXOffset(), double(int64_t(p * -100)));
  leftDrag(panel.get(), {{400, 50}, {390, 50}, {350, 60}});
  EXPECT_EQ(panel->getXOffset(), double(int64_t(p * -100)) + double(int64_t(p * 50)));
  EXPECT_EQ(panel->getTimeWindow(), 100000.0);
}

// The menu opened on a right press takes the release; the next drag still pans.
TEST_F(PanelTest, TheFirstDragAfterTheContextMenuPans) {
  // The right press puts the panel in a right-button state whose release is taken by the menu.
  const double p = panel->get_pixel_size();
  eventtest::sendMouse(panel.get(), QEvent::MouseButtonPress, {200, 50}, Qt::RightButton, Qt::RightButton);
  // The zero-delay timer runs once control is back in an event loop while the menu is open.
  // Pressing Escape closes the menu, which lets show_context_menu return.
  QTimer::singleShot(0, [] {
    if (QWidget* menu = QApplication::activePopupWidget()) QTest::keyClick(menu, Qt::Key_Escape);
  });
  panel->show_context_menu(QPoint(200, 50));
  // The hover after the menu is no drag of the right button.
  eventtest::sendMouse(panel.get(), QEvent::MouseMove, {250, 50}, Qt::NoButton, Qt::NoButton);
  leftDrag(panel.get(), {{300, 50}, {320, 50}, {400, 50}});
  EXPECT_EQ(panel->getXOffset(), double(int64_t(p * -100)));
}

// A forward notch multiplies the window by 0.9 and a backward one by 1.1. The time under the
// cursor stays put within 0.01 ms.
TEST_F(PanelTest, WheelZoomsAroundTheCursorWithinItsLimits) {
  const double before = panel->getTimeWindow();
  const double p = panel->get_pixel_size();
  const double underCursor = panel->getStartTime() + panel->getXOffset() + p * 200;
  eventtest::wheel(panel.get(), {200, 50}, 120);  // one notch forward: zoom in
  EXPECT_DOUBLE_EQ(panel->getTimeWindow(), before * 0.9);
  EXPECT_NEAR(panel->getStartTime() + panel->getXOffset() + panel->get_pixel_size() * 200, underCursor, 0.01);
  eventtest::wheel(panel.get(), {200, 50}, -120);  // backward: zoom out
  EXPECT_DOUBLE_EQ(panel->getTimeWindow(), before * 0.9 * 1.1);

  // A wheel event without any delta changes nothing.
  const double window = panel->getTimeWindow();
  // This wheel event carries no pixel or angle delta.
  QWheelEvent none(QPointF(10, 10), QPointF(panel->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(panel.get(), &none);
  EXPECT_EQ(panel->getTimeWindow(), window);

  // In to just above 100 ms and no further.
  for (int i = 0; i < 100; ++i) eventtest::wheel(panel.get(), {300, 50}, 120);
  const double smallest = panel->getTimeWindow();
  EXPECT_GT(smallest, 100.0);
  EXPECT_LE(smallest * 0.9, 100.0);
  // Out to less than a year and no further.
  for (int i = 0; i < 400; ++i) eventtest::wheel(panel.get(), {300, 50}, -120);
  const double largest = panel->getTimeWindow();
  EXPECT_LT(largest, 365 * 86400000.0);
  EXPECT_GE(largest * 1.1, 365 * 86400000.0);
}

// The view is first panned 50 pixels so the offset is not zero. Widening by 100 pixels then keeps
// the milliseconds per pixel and the left edge, and the extra pixels add 100 × p to the window.
TEST_F(PanelTest, WideningKeepsTheScaleAndTheLeftEdge) {
  leftDrag(panel.get(), {{300, 50}, {290, 50}, {250, 50}});
  const double p = panel->get_pixel_size();
  const double left = panel->getXOffset();
  panel->resize(701, 200);
  EXPECT_DOUBLE_EQ(panel->get_pixel_size(), p);
  EXPECT_DOUBLE_EQ(panel->getTimeWindow(), 100000.0 + 100 * p);
  EXPECT_EQ(panel->getXOffset(), left);
}

TEST_F(PanelTest, NewDataKeepsTheLeftEdgeOrJumpsToTheData) {
  // A view of about 10 s around 45 s into the data.
  auto zoomedPanel = [](VirtualEventSpace* ves) {
    // 22 forward notches give 100 000 × 0.9^22 ≈ 9 850 ms. scrollTo then moves that window to 45 s
    // into the data.
    auto p = std::make_unique<EventPaintPanel>(ves, nullptr);
    p->resize(601, 200);
    p->virtualEventSpaceChanged();
    for (int i = 0; i < 22; ++i) eventtest::wheel(p.get(), {300, 50}, 120);
    p->scrollTo(kT0 + 45000);
    return p;
  };
  struct Case {
    int64_t first;
    int64_t last;
    const char* what;
  };
  for (const Case& c : {Case{kT0 - 5000, kT0 + 200000, "overlapping: the same left edge"},
                        Case{kT0 + 500000, kT0 + 600000, "after the view: the last window"},
                        Case{kT0 - 900000, kT0 - 800000, "before the left edge: the start"}}) {
    // The panel holds a pointer to this copy. Overwriting the copy with other data, then calling
    // virtualEventSpaceChanged, stands in for the data changing under the panel.
    VirtualEventSpace ves = spaces.ves;
    auto p = zoomedPanel(&ves);
    const double window = p->getTimeWindow();
    ASSERT_LT(window, 11000);
    const double left = p->getStartTime() + p->getXOffset();
    Spaces other;
    other.add(makeSpace("Other", {c.first, c.last}, {{&vocabulary::temperature, {1, 2}}}));
    ves = other.ves;
    p->virtualEventSpaceChanged();
    EXPECT_EQ(p->getStartTime(), double(c.first)) << c.what;
    EXPECT_EQ(p->getEndTime(), double(c.last)) << c.what;
    EXPECT_DOUBLE_EQ(p->getTimeWindow(), window) << c.what;
    // When new data begins before the old start, the offset is chosen to keep the same absolute
    // left edge. If the new data ends before that edge, the view goes to its start instead. Data
    // that begins after the old start is shown in its last window, offset = span - window.
    const double expected = c.first < kT0 ? (c.last < left ? 0.0 : left - double(c.first))
                                          : double(c.last - c.first) - window;
    EXPECT_DOUBLE_EQ(p->getXOffset(), expected) << c.what;
  }
  // A panel set up on an empty space takes the first data whole.
  VirtualEventSpace empty;
  EventPaintPanel fresh(&empty, nullptr);
  fresh.resize(601, 200);
  empty = spaces.ves;
  fresh.virtualEventSpaceChanged();
  EXPECT_EQ(fresh.getTimeWindow(), 100000.0);
  EXPECT_EQ(fresh.getXOffset(), 0.0);
}

// Height is hidden, and a new space then brings Height again plus battery voltage. Height stays
// hidden and only the new attribute is added to the shown set. That leaves two lanes: Leroy's
// speed and Ricky's battery voltage.
TEST_F(PanelTest, AHiddenAttributeStaysHiddenAndANewOneIsShown) {
  std::unique_ptr<QMenu> menu = panel->buildContextMenu();
  for (QAction* a : menu->actions())
    if (a->text() == "Height") {
      a->setChecked(false);
      panel->applyContextMenuChoice(menu.get(), a);
    }
  spaces.add(makeSpace("Ricky", {kT0, kT0 + 1000},
                       {{&vocabulary::height, {1, 2}}, {&vocabulary::batteryVoltage, {3600, 3500}}}));
  panel->virtualEventSpaceChanged();
  EXPECT_EQ(panel->getShownAttributes(), (AttributeSet{&vocabulary::speedOverGround, &vocabulary::batteryVoltage}));
  EXPECT_EQ(panel->getAttributeLanes(200).size(), 2u);
}

TEST_F(PanelTest, ContextMenuTogglesAttributesAndGridFlags) {
  // The timer's lambda runs while the menu is open. It checks the action texts, makes the wanted
  // action active, and presses Return to trigger it, and show_context_menu returns once the menu
  // closes.
  auto choose = [this](const QString& text) {
    QTimer::singleShot(0, [text] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      QStringList texts;
      for (QAction* a : menu->actions()) texts << a->text();
      // Attributes in descriptor order, then the grid flags.
      const bool heightFirst = std::less<const Attribute*>()(&vocabulary::height, &vocabulary::speedOverGround);
      const QStringList attributes = heightFirst ? QStringList{"Height", "Speed over Ground"}
                                                 : QStringList{"Speed over Ground", "Height"};
      EXPECT_EQ(texts, attributes + QStringList({"Show Burst Grid", "Show Time Grid"}));
      for (QAction* a : menu->actions())
        if (a->text() == text) menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    panel->show_context_menu(QPoint(10, 10));
  };
  // Each choice toggles its item. The attribute goes off and comes back, and both grid flags start
  // on.
  choose("Speed over Ground");
  EXPECT_EQ(panel->getShownAttributes(), (AttributeSet{&vocabulary::height}));
  EXPECT_EQ(panel->getAttributeLanes(200).size(), 1u);
  choose("Speed over Ground");
  EXPECT_EQ(panel->getShownAttributes().size(), 2u);
  choose("Show Time Grid");
  EXPECT_FALSE(panel->getShowTimeGrid());
  EXPECT_TRUE(panel->getShowBurstGrid());
  choose("Show Burst Grid");
  EXPECT_FALSE(panel->getShowBurstGrid());
}

// With 100 000 / 600 ms per pixel, x = 300 gives 50 000 ms. The double click emits kT0 + 50 000
// and makes it the current time.
TEST_F(PanelTest, DoubleClickSetsTheCurrentTimeAndHoverShowsTheTime) {
  QSignalSpy spy(panel.get(), &EventPaintPanel::doubleclick_on_timestamp);
  QTest::mouseDClick(panel.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
  ASSERT_EQ(spy.count(), 1);
  const qint64 expected = qint64(100000.0 / 600 * 300 + kT0);
  EXPECT_EQ(spy.at(0).at(0).toLongLong(), expected);
  EXPECT_EQ(panel->getCurrentTime(), expected);

  // kT0 is 12:26:40, so the label reads 50.083 s later.
  eventtest::sendMouse(panel.get(), QEvent::MouseMove, {601 * 0.5, 30}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(label.text(), "2020-09-13 12:27:30.083");  // column 301 of 100 s over 601 pixels
}

// A ctrl press and first move turn the line on at the press row without panning or selecting. Each
// later move selects the fixes on the chosen side of the value under the pointer and reports lane
// name, space index and value. The release adds no further selection.
TEST_F(PanelTest, CtrlDragPlacesTheCutoffLineAndSelectsOnEveryMove) {
  QSignalSpy selections(panel.get(), &EventPaintPanel::on_time_selection_range);
  QSignalSpy cutoffs(panel.get(), &EventPaintPanel::laneCutoffSet);
  // Press at row 10, first move: the line is active at the press row, nothing is selected.
  eventtest::sendMouse(panel.get(), QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, Qt::LeftButton,
                       Qt::ControlModifier);
  eventtest::sendMouse(panel.get(), QEvent::MouseMove, {100, 20}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(panel->isCutOffLineActive());
  EXPECT_EQ(panel->getCutOffLineY(), 10);
  EXPECT_EQ(selections.count(), 0);
  EXPECT_EQ(panel->getXOffset(), 0.0);  // no pan
  // Row 25 of lane 0 (rows 0..99, speed 0..100): reference 75, the operation starts as <=.
  eventtest::sendMouse(panel.get(), QEvent::MouseMove, {100, 25}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  ASSERT_EQ(selections.count(), 1);
  // <= 75 covers the fixes with speed 0 to 75, which is kT0 to kT0 + 75 000.
  EXPECT_EQ(selections.at(0).at(0).value<std::vector<time_range>>(),
            (std::vector<time_range>{{kT0, kT0 + 75000}}));
  ASSERT_EQ(cutoffs.count(), 1);
  EXPECT_EQ(cutoffs.at(0).at(0).toString(), "Speed over Ground (m/s)");
  EXPECT_EQ(cutoffs.at(0).at(1).toInt(), 0);
  EXPECT_DOUBLE_EQ(cutoffs.at(0).at(2).toDouble(), 75.0);
  eventtest::sendMouse(panel.get(), QEvent::MouseMove, {100, 50}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(selections.count(), 2);
  EXPECT_DOUBLE_EQ(panel->getCutOffValue(), 50.0);
  eventtest::sendMouse(panel.get(), QEvent::MouseButtonRelease, {100, 50}, Qt::LeftButton, Qt::NoButton,
                       Qt::ControlModifier);
  EXPECT_EQ(selections.count(), 2);
  EXPECT_EQ(panel->getSelectedRegion(), (std::vector<time_range>{{kT0, kT0 + 50000}}));

  // The selected part of the lane (below the line for <=) is tinted.
  const QImage image = render();
  const QColor below = image.pixelColor(250, 70);
  const QColor above = image.pixelColor(250, 30);
  EXPECT_NE(below, above);

  // The other operation selects the complementary runs for the same row at once.
  panel->updateCufOffLineOperation(OP_GREATER_THAN_REFERENCE_VALUE);
  EXPECT_EQ(panel->getSelectedRegion(), (std::vector<time_range>{{kT0 + 51000, kT0 + 100000}}));
  EXPECT_EQ(selections.count(), 3);

  // A selection from elsewhere hides the line.
  panel->setSelectedRegion({{kT0, kT0 + 1}});
  EXPECT_FALSE(panel->isCutOffLineActive());
}

// The drag stays below the 200-row panel, so it falls in no lane. The line is drawn at the pointer
// row, but no value exists to select by or report.
TEST_F(PanelTest, CtrlDragOutsideEveryLaneDrawsTheLineAndSelectsNothing) {
  QSignalSpy selections(panel.get(), &EventPaintPanel::on_time_selection_range);
  QSignalSpy cutoffs(panel.get(), &EventPaintPanel::laneCutoffSet);
  leftDrag(panel.get(), {{100, 205}, {100, 210}, {100, 230}}, Qt::ControlModifier);
  EXPECT_TRUE(panel->isCutOffLineActive());
  EXPECT_EQ(panel->getCutOffLineY(), 230);
  EXPECT_EQ(selections.count(), 0);
  EXPECT_EQ(cutoffs.count(), 0);
}

// A typed value outside the lane's span is moved just inside it, 0.005 from the edge. 250 becomes
// 99.995 on row 0 and selects speeds 0 to 99. -4 becomes 0.005 on row 99.
TEST_F(PanelTest, TypedCutoffIsClampedIntoTheSpanAndAConstantLaneUsesItsMiddle) {
  QSignalSpy selections(panel.get(), &EventPaintPanel::on_time_selection_range);
  panel->setLaneCutoff("Speed over Ground (m/s)", 0, 250);
  EXPECT_DOUBLE_EQ(panel->getCutOffValue(), 100 - 0.005);
  EXPECT_EQ(panel->getCutOffLineY(), 0);
  EXPECT_EQ(selections.last().at(0).value<std::vector<time_range>>(), (std::vector<time_range>{{kT0, kT0 + 99000}}));
  panel->setLaneCutoff("Speed over Ground (m/s)", 0, -4);
  EXPECT_DOUBLE_EQ(panel->getCutOffValue(), 0.005);
  EXPECT_EQ(panel->getCutOffLineY(), 99);

  // Height is 7 everywhere: the line goes to the middle of its lane (rows 100..199).
  panel->setLaneCutoff("Height (m)", 0, 7);
  EXPECT_EQ(panel->getCutOffLineY(), 150);
  EXPECT_EQ(panel->getCutOffValue(), 7.0);
  EXPECT_EQ(selections.last().at(0).value<std::vector<time_range>>(), (std::vector<time_range>{{kT0, kT0 + 100000}}));
  // Dragging in that lane gives its one value on every row.
  leftDrag(panel.get(), {{100, 120}, {100, 121}, {100, 180}}, Qt::ControlModifier);
  EXPECT_EQ(panel->getCutOffValue(), 7.0);
  render();  // paints without dividing by zero

  // A lane name or index that matches nothing does nothing.
  const int before = selections.count();
  // The second argument is the space index. Only space 0 exists here, so index 1 matches no lane,
  // and neither does an unknown lane name.
  panel->setLaneCutoff("Height (m)", 1, 7);
  panel->setLaneCutoff("Sensor", 0, 7);
  EXPECT_EQ(selections.count(), before);
}

// Each space gives one speed lane of 50 rows. A ctrl drag in the empty space's lane emits one
// empty selection, which also clears the earlier one, and still reports the cutoff for space index
// 1.
TEST(EventPaintPanel, AnEmptySpaceSelectsNothingAndStillReportsTheCutoff) {
  Spaces spaces;
  spaces.add(makeSpace("Leroy", {1000, 2000}, {{&vocabulary::speedOverGround, {1, 2}}}));
  spaces.add(makeSpace("Empty", {}, {{&vocabulary::speedOverGround, {}}}));
  EventPaintPanel panel(&spaces.ves, nullptr);
  panel.resize(300, 100);
  panel.virtualEventSpaceChanged();
  panel.setSelectedRegion({{1000, 1500}});
  QSignalSpy selections(&panel, &EventPaintPanel::on_time_selection_range);
  QSignalSpy cutoffs(&panel, &EventPaintPanel::laneCutoffSet);
  // Lane 1 (rows 50..99) belongs to the empty space.
  leftDrag(&panel, {{10, 60}, {10, 61}, {10, 70}}, Qt::ControlModifier);
  ASSERT_EQ(selections.count(), 1);
  EXPECT_TRUE(selections.at(0).at(0).value<std::vector<time_range>>().empty());
  EXPECT_TRUE(panel.getSelectedRegion().empty());
  ASSERT_EQ(cutoffs.count(), 1);
  EXPECT_EQ(cutoffs.at(0).at(1).toInt(), 1);
  QImage image(panel.size(), QImage::Format_ARGB32);
  panel.render(&image);  // the empty lane paints its texts ("n/a") without trouble
}

// The values are replaced without calling virtualEventSpaceChanged. The next paint must still
// equal that of a panel built on the new values.
TEST(EventPaintPanel, ChangedAttributeValuesAreRepaintedNotReadFromAnOldSummary) {
  // 20,000 events over 300 columns: each column reads whole blocks of the summary.
  std::vector<int64_t> times;
  std::vector<double> rising;
  std::vector<double> wave;
  for (int i = 0; i < 20000; ++i) {
    times.push_back(1000 + i * 10);
    rising.push_back(i);
    wave.push_back(std::sin(i * 1e-3) * 100);
  }
  Spaces spaces;
  EventSpace* space = spaces.add(makeSpace("Leroy", times, {{&vocabulary::speedOverGround, rising}}));
  auto render = [](EventPaintPanel& p) {
    QImage image(p.size(), QImage::Format_ARGB32);
    p.render(&image);
    return image;
  };
  EventPaintPanel panel(&spaces.ves, nullptr);
  panel.resize(300, 100);
  panel.virtualEventSpaceChanged();
  const QImage before = render(panel);
  space->addOrReplaceAuxiliaryData(vocabulary::speedOverGround, wave);
  const QImage after = render(panel);
  EventPaintPanel fresh(&spaces.ves, nullptr);
  fresh.resize(300, 100);
  fresh.virtualEventSpaceChanged();
  EXPECT_NE(after, before);
  EXPECT_EQ(after, render(fresh));
}

namespace {
// The event view painted the plain way: every column of every lane asked of the sampler and
// drawn as a line, under the panel's own texts and overlays.
class PlainPanel : public EventPaintPanel {
 public:
  PlainPanel(VirtualEventSpace* ves) : EventPaintPanel(ves, nullptr), ves_(ves) {}

 protected:
  // Each column takes its own sampler over [t, t + m), truncated to whole milliseconds. A column
  // with no value (max below min) is skipped. Columns run from 0 to width - 2, so a 901-wide panel
  // draws 900.
  void paintEvent(QPaintEvent*) override {
    if (ves_->eventSpaces_.empty()) return;
    const std::vector<AttributeLane> lanes = getAttributeLanes(height());
    QPainter p(this);
    p.setFont(Fonts::monospace());
    p.setBackground(QBrush(Colors::white));
    p.eraseRect(rect());
    const double m = columnSpan();
    for (const AttributeLane& lane : lanes) {
      const EventSpace& space = *ves_->eventSpaces_[size_t(lane.eventSpaceIdx)];
      // t grows by m in double precision and is truncated only when a sampler is made, so rounding
      // does not build up across columns.
      double t = getStartTime() + getXOffset();
      p.setPen(lane.color);
      for (int x = 0; x < width() - 1; ++x, t += m) {
        const EventSpaceSampler2 sampler(space, int64_t(t), int64_t(t + m), lane.attribute);
        float mn, mx;
        sampler.getAttribute(mn, mx);
        if (mx < mn) continue;
        p.drawLine(x, laneValueToRow(mn, lane.minValue, lane.maxValue, lane.top, lane.height), x,
                   laneValueToRow(mx, lane.minValue, lane.maxValue, lane.top, lane.height));
      }
    }
    paintLaneTexts(p, lanes);
    paintOverlays(p, lanes);
  }

 private:
  VirtualEventSpace* ves_;
};

// The image is enlarged by the offset and scaled by the ratio, and its device pixel ratio is set.
// The widget then paints at its logical size into a larger pixel grid, and magenta marks anything
// left unpainted.
QImage renderAs(QWidget& w, QImage::Format format, QPoint offset = {}, qreal ratio = 1) {
  QImage image((w.size() + QSize(offset.x(), offset.y())) * ratio, format);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor(255, 0, 255));
  w.render(&image, offset, QRegion(), QWidget::DrawChildren);
  return image;
}
}  // namespace

// Whatever the panel keeps between paints (block summaries, the picture of its columns), it
// paints the pixels of sampling every column afresh, through pans, zooms, resizes, hidden
// lanes, changed values and overlays, on several kinds of target.
TEST(EventPaintPanel, PaintsThePixelsOfSamplingEveryColumnAfresh) {
  // Uneven steps with repeated times and gaps of hours, invalid values and a NaN; a second
  // space with a constant attribute, a third with a single fix.
  std::mt19937 rng(3);
  std::vector<int64_t> times;
  std::vector<double> wave, noise, level;
  std::vector<char> valid;
  int64_t t = kT0;
  for (int i = 0; i < 40000; ++i) {
    const unsigned r = rng() % 1000;
    // About 2 % of steps repeat a time and 0.3 % jump 0 to 4 hours. The rest advance by 0 to 8 999
    // ms.
    t += r < 20 ? 0 : r < 23 ? int64_t(rng() % 5) * 3600000 : int64_t(rng() % 9000);
    times.push_back(t);
    wave.push_back(std::sin(i * 3e-4) * 50 + double(rng() % 7));
    noise.push_back(i == 999 ? std::nan("") : double(int(rng() % 4000)) / 3.0 - 200);
    valid.push_back(rng() % 9 == 0 ? 0 : 1);
    // Height steps from 1 to 2 halfway, and about one value in nine is flagged invalid.
    level.push_back(i < 20000 ? 1 : 2);
  }
  std::vector<int64_t> fewTimes;
  // B has 3 000 fixes 70 s apart from kT0 + 500 s. Its pressure equals its own timestamps, which
  // gives a steadily rising line.
  for (int i = 0; i < 3000; ++i) fewTimes.push_back(kT0 + 500000 + int64_t(i) * 70000);
  Spaces spaces;
  EventSpace* first = spaces.add(makeSpace("A", times,
                                           {{&vocabulary::speedOverGround, wave},
                                            {&vocabulary::temperature, noise, valid},
                                            {&vocabulary::height, level}}));
  spaces.add(makeSpace("B", fewTimes,
                       {{&vocabulary::height, std::vector<double>(fewTimes.size(), 4.0)},
                        {&vocabulary::pressure, std::vector<double>(fewTimes.begin(), fewTimes.end())}}));
  spaces.add(makeSpace("C", {kT0 + 7000000}, {{&vocabulary::speedOverGround, {3}}}));

  EventPaintPanel panel(&spaces.ves, nullptr);
  PlainPanel plain(&spaces.ves);
  for (EventPaintPanel* p : {&panel, static_cast<EventPaintPanel*>(&plain)}) {
    p->resize(901, 330);
    p->virtualEventSpaceChanged();
  }
  // After each step, the two panels' pixels must match exactly. Each lane's colour must also
  // appear somewhere in the first 600 columns. C's lane is skipped, and so is every lane while a
  // cutoff line is active, since its tint changes the colours.
  const auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    const QImage image = renderAs(panel, QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(image == renderAs(plain, QImage::Format_ARGB32_Premultiplied));
    // The columns are really drawn: some pixel of every lane's colour (the single fix of C
    // shows only in a column that starts exactly at it).
    for (const AttributeLane& lane : panel.getAttributeLanes(panel.height())) {
      if (lane.groupingName == "C" || panel.isCutOffLineActive()) continue;
      bool found = false;
      for (int y = lane.top; y < lane.top + lane.height && !found; ++y)
        for (int x = 0; x < 600 && !found; ++x) found = image.pixelColor(x, y) == lane.color;
      EXPECT_TRUE(found) << lane.laneName.toStdString() << " of " << lane.groupingName.toStdString();
    }
  };
  // The same change is applied to both panels, so any difference comes from how they paint.
  const auto both = [&](auto&& change) {
    change(static_cast<EventPaintPanel&>(panel));
    change(static_cast<EventPaintPanel&>(plain));
  };

  same("whole data");
  EXPECT_TRUE(renderAs(panel, QImage::Format_ARGB32) == renderAs(plain, QImage::Format_ARGB32));
  EXPECT_TRUE(renderAs(panel, QImage::Format_RGB32) == renderAs(plain, QImage::Format_RGB32));
  EXPECT_TRUE(renderAs(panel, QImage::Format_ARGB32_Premultiplied, {3, 5}) ==
              renderAs(plain, QImage::Format_ARGB32_Premultiplied, {3, 5}));
  EXPECT_TRUE(renderAs(panel, QImage::Format_ARGB32_Premultiplied, {}, 2) ==
              renderAs(plain, QImage::Format_ARGB32_Premultiplied, {}, 2));

  both([](EventPaintPanel& p) { p.scrollTo(kT0 + 2000000); });
  same("the time moved");
  both([](EventPaintPanel& p) { p.setSelectedRegion({{kT0 + 100000, kT0 + 900000}}); });
  same("a selection");
  both([](EventPaintPanel& p) {
    for (int i = 0; i < 4; ++i) eventtest::wheel(&p, {300, 10}, -120);
  });
  same("zoomed in");
  both([](EventPaintPanel& p) { leftDrag(&p, {{400, 50}, {380, 50}, {317, 50}}); });
  same("panned");
  // Six lanes (three of A, two of B, one of C) share 1 900 rows, about 316 each. That is more than
  // the 255 rows that drawing from per-event rows allows.
  both([](EventPaintPanel& p) { p.resize(640, 1900); });
  same("lanes of more than 255 rows");
  both([](EventPaintPanel& p) { p.resize(640, 251); });
  same("resized");
  both([](EventPaintPanel& p) {
    std::unique_ptr<QMenu> menu = p.buildContextMenu();
    for (QAction* a : menu->actions())
      if (a->text() == QString::fromStdString(vocabulary::temperature.displayName_)) {
        a->setChecked(false);
        p.applyContextMenuChoice(menu.get(), a);
      }
  });
  same("a lane hidden");
  std::vector<double> changed = wave;
  for (double& v : changed) v = -v;
  // The values are changed under both panels without any notification. Painting must follow the
  // new values.
  first->addOrReplaceAuxiliaryData(vocabulary::speedOverGround, changed);
  same("values changed");
  // This targets B's constant height lane (space index 1), so the line goes to its middle row.
  both([](EventPaintPanel& p) { p.setLaneCutoff("Height (m)", 1, 4); });
  same("a cutoff line");
}
