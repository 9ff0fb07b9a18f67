// The event widget: its form, the cutoff controls (lane shown, typed value, operation buttons)
// and its traffic with the time hub.
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EventViewFixture.h"
#include "timeviews/EventPaintPanel.h"
#include "timeviews/EventWidget.h"
#include "timeviews/time_widget.h"

using eventtest::makeSpace;

namespace {

constexpr int64_t kT0 = 1600000000000;
using Segments = std::vector<time_range>;

// Speeds 1, 5, 5, 2, 7 at 10..50 s after kT0 in "Leroy"; the widget's space lists it.
struct WidgetTest : ::testing::Test {
  void SetUp() override {
    std::vector<int64_t> times;
    for (int i = 1; i <= 5; ++i) times.push_back(kT0 + i * 10000);
    space = makeSpace("Leroy", times, {{&vocabulary::speedOverGround, {1, 5, 5, 2, 7}}});
    widget.resize(400, 400);
    widget.virtualEventSpace->eventSpaces_.push_back(space.get());
    widget.virtualEventSpace->rebuild();
    widget.virtualEventSpaceChanged();
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    panel = widget.getPanel();
    lineEdit = widget.findChild<QLineEdit*>("lineEdit_lanes");
    spin = widget.findChild<QDoubleSpinBox*>("doubleSpinBox_cutoff");
    lessOrEqual = widget.findChild<QToolButton*>("toolButtonCutOffLineLessOrEqual");
    greater = widget.findChild<QToolButton*>("toolButtonCutOffLineGreater");
    ASSERT_TRUE(lineEdit && spin && lessOrEqual && greater);
  }

  // Types a value into the spin box and ends the edit.
  void type(double value) {
    spin->clear();
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Enter);
  }

  Segments lastSelection(QSignalSpy& spy) { return spy.last().at(1).value<Segments>(); }

  std::unique_ptr<EventSpace> space;
  EventWidget widget;
  EventPaintPanel* panel = nullptr;
  QLineEdit* lineEdit = nullptr;
  QDoubleSpinBox* spin = nullptr;
  QToolButton* lessOrEqual = nullptr;
  QToolButton* greater = nullptr;
};

}  // namespace

TEST_F(WidgetTest, FormAsDesigned) {
  EXPECT_EQ(widget.windowTitle(), "Event Data - Pendrova");
  EXPECT_EQ(widget.minimumWidth(), 250);
  EXPECT_TRUE(lineEdit->isReadOnly());
  EXPECT_EQ(lineEdit->text(), "Sensor");
  EXPECT_EQ(lineEdit->toolTip(), "Ctrl+click in sensor region to apply cutoff");
  EXPECT_TRUE(lessOrEqual->isChecked());
  EXPECT_FALSE(greater->isChecked());
  EXPECT_EQ(lessOrEqual->text(), "<=");
  EXPECT_EQ(greater->text(), ">");
  EXPECT_FALSE(spin->keyboardTracking());
  EXPECT_EQ(spin->singleStep(), 0.2);
  EXPECT_EQ(spin->minimum(), -100000000.0);
  EXPECT_EQ(spin->maximum(), 100000000.0);
  EXPECT_EQ(panel->parentWidget(), widget.findChild<QWidget*>("centralWidget"));
  // The panel writes the time under the cursor into the bottom label.
  eventtest::sendMouse(panel, QEvent::MouseMove, {0, 20}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(widget.findChild<QLabel*>("bottomLabel")->text(), "2020-09-13 12:26:50.000");
}

TEST_F(WidgetTest, ATypedValueBeforeAnyCutoffAddressesNoLane) {
  QSignalSpy selections(&widget, &EventWidget::send_time_selection_range);
  type(3);
  EXPECT_EQ(selections.count(), 0);
  EXPECT_FALSE(panel->isCutOffLineActive());
}

TEST_F(WidgetTest, CtrlDragShowsTheLaneAndValueAndTypedValuesMoveThatLine) {
  QSignalSpy selections(&widget, &EventWidget::send_time_selection_range);
  QSignalSpy cutoffs(panel, &EventPaintPanel::laneCutoffSet);
  const auto lane = panel->getAttributeLanes(panel->height()).at(0);
  // The row of the reference 2: the line at 2 selects speeds <= 2.
  const int row = laneCutoffRow(2.0, 1.f, 7.f, lane.top, lane.height);
  eventtest::leftDrag(panel, {{50, double(row)}, {50, double(row)}, {60, double(row)}}, Qt::ControlModifier);
  ASSERT_EQ(selections.count(), 1);
  EXPECT_EQ(selections.last().at(0).value<TimeClient*>(), widget.getTimeClient());
  const double reference = panel->getCutOffValue();
  EXPECT_NEAR(reference, 2.0, 6.0 / lane.height);
  EXPECT_EQ(lineEdit->text(), "Speed over Ground (m/s)[0]");
  EXPECT_EQ(lineEdit->cursorPosition(), 0);
  EXPECT_FALSE(lineEdit->hasSelectedText());
  EXPECT_DOUBLE_EQ(spin->value(), std::round(reference * 100) / 100);  // two decimals shown
  EXPECT_EQ(cutoffs.count(), 1);  // showing the value did not place the line again

  type(4.5);
  ASSERT_EQ(selections.count(), 2);
  EXPECT_EQ(panel->getCutOffValue(), 4.5);
  EXPECT_EQ(lastSelection(selections), (Segments{{kT0 + 10000, kT0 + 10000}, {kT0 + 40000, kT0 + 40000}}));
  EXPECT_EQ(panel->getCutOffLineY(), laneCutoffRow(4.5, 1.f, 7.f, lane.top, lane.height));
  EXPECT_EQ(cutoffs.count(), 2);

  // The operation buttons reselect at once for the line's row.
  const double rowValue = (7.0 - 1.0) * (1 - double(panel->getCutOffLineY() - lane.top) / lane.height) + 1.0;
  QTest::mouseClick(greater, Qt::LeftButton);
  EXPECT_TRUE(greater->isChecked());
  EXPECT_FALSE(lessOrEqual->isChecked());
  ASSERT_EQ(selections.count(), 3);
  EXPECT_EQ(lastSelection(selections), (Segments{{kT0 + 20000, kT0 + 30000}, {kT0 + 50000, kT0 + 50000}}));
  EXPECT_NEAR(panel->getCutOffValue(), rowValue, 1e-5);  // the typed value becomes its row's
  EXPECT_NEAR(spin->value(), rowValue, 0.006);
  QTest::mouseClick(lessOrEqual, Qt::LeftButton);
  ASSERT_EQ(selections.count(), 4);
  EXPECT_EQ(lastSelection(selections), (Segments{{kT0 + 10000, kT0 + 10000}, {kT0 + 40000, kT0 + 40000}}));

  // Typed values outside the attribute's span are pulled inside.
  type(-20);
  EXPECT_DOUBLE_EQ(panel->getCutOffValue(), 1.005);
  EXPECT_EQ(lastSelection(selections), (Segments{{kT0 + 10000, kT0 + 10000}}));
  type(99);
  EXPECT_DOUBLE_EQ(panel->getCutOffValue(), 6.995);
  EXPECT_EQ(lastSelection(selections), (Segments{{kT0 + 10000, kT0 + 40000}}));
}

TEST_F(WidgetTest, OperationButtonsWithoutALineOnlyChangeTheOperation) {
  QSignalSpy selections(&widget, &EventWidget::send_time_selection_range);
  QTest::mouseClick(greater, Qt::LeftButton);
  EXPECT_EQ(panel->getCutOffLineOp(), OP_GREATER_THAN_REFERENCE_VALUE);
  EXPECT_EQ(selections.count(), 0);
  const auto lane = panel->getAttributeLanes(panel->height()).at(0);
  panel->setLaneCutoff(lane.laneName, 0, 4.5);
  EXPECT_EQ(lastSelection(selections), (Segments{{kT0 + 20000, kT0 + 30000}, {kT0 + 50000, kT0 + 50000}}));
}

TEST_F(WidgetTest, TimesAndSelectionsFromOthersAreShownAndItsOwnEchoIgnored) {
  TimeClient other;
  auto* own = const_cast<TimeClient*>(widget.getTimeClient());
  widget.receive_time(&other, kT0 + 30000);
  EXPECT_EQ(panel->getCurrentTime(), kT0 + 30000);
  EXPECT_DOUBLE_EQ(panel->getStartTime() + panel->getXOffset() + 0.5 * panel->getTimeWindow(), double(kT0 + 30000));
  widget.receive_time(own, kT0 + 40000);
  widget.receive_time(nullptr, kT0 + 20000);
  EXPECT_EQ(panel->getCurrentTime(), kT0 + 20000);

  panel->setLaneCutoff("Speed over Ground (m/s)", 0, 3);
  ASSERT_TRUE(panel->isCutOffLineActive());
  widget.receive_time_selection_range(own, {{kT0, kT0 + 1}});
  EXPECT_TRUE(panel->isCutOffLineActive());
  widget.receive_time_selection_range(&other, {{kT0, kT0 + 1}});
  EXPECT_FALSE(panel->isCutOffLineActive());
  EXPECT_EQ(panel->getSelectedRegion(), (Segments{{kT0, kT0 + 1}}));

  QSignalSpy times(&widget, &EventWidget::send_time);
  QTest::mouseDClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(0, 30));
  ASSERT_EQ(times.count(), 1);
  EXPECT_EQ(times.at(0).at(0).value<TimeClient*>(), own);
  EXPECT_EQ(times.at(0).at(1).toLongLong(), qint64(panel->getStartTime() + panel->getXOffset()));

  QSignalSpy closed(&widget, &EventWidget::window_closed);
  widget.close();
  ASSERT_EQ(closed.count(), 1);
  EXPECT_EQ(closed.at(0).at(0).value<EventWidget*>(), &widget);
}

TEST_F(WidgetTest, ThroughTheTimeHubOnlyOtherViewsEventsArrive) {
  time_widget hub(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min());
  hub.setStartTimeAndEndTime(time_range{kT0, kT0 + 60000});
  QObject::connect(&hub, SIGNAL(send_time(TimeClient*, qint64)), &widget, SLOT(receive_time(TimeClient*, qint64)));
  QObject::connect(&widget, SIGNAL(send_time(TimeClient*, qint64)), &hub, SLOT(receive_time(TimeClient*, qint64)));
  QObject::connect(&hub, SIGNAL(send_time_selection_range(TimeClient*, vector<time_range>)), &widget,
                   SLOT(receive_time_selection_range(TimeClient*, vector<time_range>)));
  QObject::connect(&widget, SIGNAL(send_time_selection_range(TimeClient*, vector<time_range>)), &hub,
                   SLOT(receive_time_selection_range(TimeClient*, vector<time_range>)));
  hub.set_current_time(nullptr, kT0 + 25000);
  EXPECT_EQ(panel->getCurrentTime(), kT0 + 25000);

  // The cutoff's selection goes out and its echo leaves the line in place.
  QSignalSpy hubSelections(&hub, SIGNAL(send_time_selection_range(TimeClient*, vector<time_range>)));
  panel->setLaneCutoff("Speed over Ground (m/s)", 0, 3);
  ASSERT_EQ(hubSelections.count(), 1);
  EXPECT_TRUE(panel->isCutOffLineActive());

  // A double click sends the time; the hub's echo does not move the view again.
  const double offset = panel->getXOffset();
  QTest::mouseDClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(panel->width() / 2, 30));
  EXPECT_EQ(hub.get_current_time(), panel->getCurrentTime());
  EXPECT_EQ(panel->getXOffset(), offset);
}

namespace {

// Where `text`, drawn alone as the panel draws it (black, or grey at 0.8 over white), shows
// in `image` between rows from and to, each pixel within the few levels that smoothing a
// glyph at another place changes; (-1, -1) when nowhere.
QPoint findText(const QWidget& panel, const QImage& image, const QString& text, const QColor& pen, double opacity,
               int from, int to) {
  const QFontMetrics fm(Fonts::monospace(), &panel);
  const QRect box = fm.boundingRect(text);
  QImage sample(box.size(), QImage::Format_ARGB32);
  // The font's size in pixels as on the panel.
  sample.setDotsPerMeterX(qRound(panel.logicalDpiX() / 0.0254));
  sample.setDotsPerMeterY(qRound(panel.logicalDpiY() / 0.0254));
  sample.fill(Qt::white);
  {
    QPainter p(&sample);
    p.setFont(Fonts::monospace());
    p.setPen(pen);
    p.setOpacity(opacity);
    p.drawText(-box.x(), -box.y(), text);
  }
  for (int y = std::max(from, 0); y + sample.height() <= std::min(to, image.height()); ++y)
    for (int x = 0; x + sample.width() <= image.width(); ++x) {
      bool same = true;
      for (int sy = 0; same && sy < sample.height(); ++sy)
        for (int sx = 0; same && sx < sample.width(); ++sx)
          same = std::abs(qGray(image.pixel(x + sx, y + sy)) - qGray(sample.pixel(sx, sy))) <= 24;
      if (same) return {x, y};
    }
  return {-1, -1};
}

}  // namespace

// At the window's first size, each lane of a track with a long grouping name shows the
// grouping, the column it draws and its value texts, none drawn over by another.
TEST(EventWidget, EachLaneShowsItsGroupingAndColumnBesideItsValues) {
  std::vector<int64_t> times;
  for (int i = 0; i < 50; ++i) times.push_back(kT0 + i * 60000);
  std::vector<double> wave;
  for (int i = 0; i < 50; ++i) wave.push_back(std::sin(i * 0.3) * 40 + 100);
  const std::vector<char> none(50, 0);
  const auto space = makeSpace("individual|Leroy|tag|74", times,
                               {{&vocabulary::speedOverGround, wave, none},
                                {&vocabulary::headingDegree, wave},
                                {&vocabulary::batteryVoltage, wave},
                                {&vocabulary::temperature, wave},
                                {&vocabulary::height, wave},
                                {&vocabulary::dbbmmAverageWindowVariance, wave}});
  EventWidget widget;
  ASSERT_EQ(widget.size(), QSize(250, 550));  // as the form has it
  widget.virtualEventSpace->eventSpaces_.push_back(space.get());
  widget.virtualEventSpace->rebuild();
  widget.virtualEventSpaceChanged();
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  EventPaintPanel* panel = widget.getPanel();
  QImage image(panel->size(), QImage::Format_ARGB32);
  panel->render(&image);

  const auto lanes = panel->getAttributeLanes(panel->height());
  ASSERT_EQ(lanes.size(), 6u);
  const QPoint nowhere(-1, -1);
  for (const AttributeLane& lane : lanes) {
    const int from = lane.top + 1;
    const int to = lane.top + lane.height;
    const std::string what = lane.laneName.toStdString();
    // The title whole on one line, or the grouping and the column each on a line of its own.
    const QString title = lane.groupingName + ": " + lane.laneName;
    if (findText(*panel, image, title, Qt::black, 1, from, to) != nowhere) continue;
    EXPECT_NE(findText(*panel, image, lane.groupingName + ":", Qt::black, 1, from, to), nowhere) << what;
    EXPECT_NE(findText(*panel, image, lane.laneName, Qt::black, 1, from, to), nowhere) << what;
  }
  // The lane without any valid speed draws no columns: its value texts show on white.
  const AttributeLane& speed = lanes[0];
  ASSERT_EQ(speed.laneName, "Speed over Ground (m/s)");
  for (const char* text : {"max:      n/a m/s", "cur:      n/a m/s", "min:      n/a m/s"})
    EXPECT_NE(findText(*panel, image, text, Colors::gray, 0.8, speed.top + 1, speed.top + speed.height), nowhere)
        << text;
}
