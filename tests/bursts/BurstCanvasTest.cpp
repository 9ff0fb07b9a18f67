// The burst canvas's geometry and navigation: pixel mapping, resize, wheel zoom, offset and
// selection drags, programmatic scrolling and selection, row layout, read-out and double-click.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWheelEvent>

#include "app/RuntimeSettings.h"
#include "tests/bursts/BurstViewTestSupport.h"

using namespace bursttest;

namespace {

// Every test gets a fresh canvas over one ten-burst line, shown at 1000 by 400 pixels.
class BurstCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Annotation categories are reset first, so categories made by an earlier test cannot change
    // this test's rows.
    AnnotationCategories::resetForTesting();
    // Ten bursts of 100 samples at 10 Hz, one a minute: virtual samples 0 .. 999.
    space = makeSpace(regular(10, 100, 60000));
    c.add(space.get());
    // The width of 1000 pixels equals the 1000 virtual samples, which is why the first resize
    // gives a pixel size of 1.
    c.show(1000, 400);
  }
  // Sends a wheel event straight to the panel at height 100 with a vertical angle delta: 120 is
  // one notch forward, -120 one notch back.
  void wheel(int x, int delta) {
    QWheelEvent e(QPointF(x, 100), c.panel->mapToGlobal(QPoint(x, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(c.panel.get(), &e);
  }
  std::unique_ptr<BurstSpace> space;
  Canvas c;
};

// After the first resize the window spans the whole line. At pixel size 1 pixel x maps to sample
// offset + x, so with offset 40 pixel 10 is sample 50.
TEST_F(BurstCanvasTest, FirstResizeShowsTheLineAndLaterResizesKeepThePixelSize) {
  BurstPaintPanel& p = *c.panel;
  EXPECT_EQ(p.end_, 1000);
  EXPECT_EQ(p.window_, 1000);
  EXPECT_DOUBLE_EQ(p.get_pixel_size(), 1.0);
  EXPECT_EQ(p.x_to_virt_sample_no(250), 250);
  EXPECT_EQ(p.virt_sample_no_to_x(250), 250);
  // Halving the width halves the window to 500 samples instead of stretching the line, so the
  // pixel size stays 1.
  p.resize(500, 400);
  QApplication::processEvents();
  EXPECT_EQ(p.window_, 500);
  EXPECT_DOUBLE_EQ(p.get_pixel_size(), 1.0);
  p.offset_time_ = 40;
  EXPECT_EQ(p.x_to_virt_sample_no(10), 50);
  EXPECT_EQ(p.virt_sample_no_to_x(50), 10);
}

// The zoom scales the current window, so in then out gives 1000 * 0.9 * 1.1 = 990, not 1000, and
// the sample under pixel 200 stays put both times.
TEST_F(BurstCanvasTest, WheelZoomsAboutThePointerWithinItsLimits) {
  BurstPaintPanel& p = *c.panel;
  const int64_t under = p.x_to_virt_sample_no(200);
  wheel(200, 120);  // forward: in by 10 %
  EXPECT_DOUBLE_EQ(p.window_, 900);
  EXPECT_EQ(p.x_to_virt_sample_no(200), under);
  wheel(200, -120);  // backward: out by 10 %
  EXPECT_DOUBLE_EQ(p.window_, 990);
  EXPECT_EQ(p.x_to_virt_sample_no(200), under);
  p.window_ = 110;  // 110 - 11 is not above 100
  wheel(200, 120);
  // The step to 99 is refused whole; the window is not cut down to the limit.
  EXPECT_DOUBLE_EQ(p.window_, 110);
  p.window_ = 1200000000;  // + 10 % would pass the upper limit
  wheel(200, -120);
  EXPECT_DOUBLE_EQ(p.window_, 1200000000);
}

// At pixel size 1 a 50-pixel drag to the right moves the offset by -50 samples. A plain drag
// neither touches the selection nor emits the selection signal.
TEST_F(BurstCanvasTest, PlainDragMovesTheViewAndKeepsTheSelection) {
  BurstPaintPanel& p = *c.panel;
  p.setSelectedRegion({{T0 + 60000, T0 + 65000}}, false);
  QSignalSpy spy(&p, &BurstPaintPanel::on_time_selection_range);
  drag(&p, {100, 100}, {150, 100});
  EXPECT_EQ(p.offset_time_, -50);  // to the right: earlier samples
  EXPECT_EQ(p.selected_sample_ranges_.size(), 1u);
  EXPECT_EQ(spy.count(), 0);
}

// A Ctrl drag from pixel 100 to 300 replaces the earlier selection of samples 0..10 with samples
// 100..300. The signal carries time ranges found from those sample numbers.
TEST_F(BurstCanvasTest, CtrlDragReplacesAndCtrlShiftDragAddsAndMerges) {
  BurstPaintPanel& p = *c.panel;
  QSignalSpy spy(&p, &BurstPaintPanel::on_time_selection_range);
  p.setSelectedRegion({{T0, T0 + 1000}}, false);
  drag(&p, {100, 100}, {300, 100}, Qt::ControlModifier);
  ASSERT_EQ(p.selected_sample_ranges_, (std::vector<time_range>{{100, 300}}));
  const time_range t100_300{p.virtual_burst_space_->findTimestampBySampleNo(100),
                            p.virtual_burst_space_->findTimestampBySampleNo(300)};
  EXPECT_EQ(p.selected_time_ranges_, std::vector<time_range>{t100_300});
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.last().at(0).value<std::vector<time_range>>(), std::vector<time_range>{t100_300});

  drag(&p, {500, 100}, {600, 100}, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(p.selected_sample_ranges_.size(), 2u);
  // Ranges that only touch are merged.
  drag(&p, {600, 100}, {700, 100}, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(p.selected_sample_ranges_.size(), 2u);
  // One range across both earlier ones leaves one range covering all three.
  drag(&p, {50, 100}, {800, 100}, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(p.selected_sample_ranges_, (std::vector<time_range>{{50, 800}}));
  EXPECT_EQ(p.selected_time_ranges_.size(), 1u);
  EXPECT_EQ(spy.last().at(0).value<std::vector<time_range>>(), p.selected_time_ranges_);
}

// A Ctrl and Alt drag neither scrolls nor selects. A press and release at one pixel then clears
// the selection and emits once with an empty list.
TEST_F(BurstCanvasTest, ClickClearsTheSelectionAndCtrlAltDoesNothing) {
  BurstPaintPanel& p = *c.panel;
  p.setSelectedRegion({{T0, T0 + 5000}}, false);
  drag(&p, {100, 100}, {300, 100}, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(p.offset_time_, 0);
  EXPECT_EQ(p.selected_sample_ranges_.size(), 1u);
  QSignalSpy spy(&p, &BurstPaintPanel::on_time_selection_range);
  mouse(&p, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  mouse(&p, QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(p.hasSelectedRegion());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_TRUE(spy.last().at(0).value<std::vector<time_range>>().empty());
}

TEST_F(BurstCanvasTest, ScrollToMarksAndCentresTheSampleAtTheTime) {
  BurstPaintPanel& p = *c.panel;
  // Burst 3 begins 180000 ms after T0, and 2550 ms at 10 Hz is sample 25.5, taken as 25, so the
  // virtual sample is 325. The view is centred by an offset of 325 minus half the 1000-sample
  // window.
  p.scrollTo(T0 + 3 * 60000 + 2550);  // burst 3, between samples 25 and 26
  EXPECT_EQ(p.cursor_sample_, 325);
  EXPECT_EQ(p.offset_time_, 325 - 500);
  // Burst 3 lasts 10 s, so 30 s after its start lies in the gap before burst 4 and maps to burst
  // 3's last sample.
  p.scrollTo(T0 + 3 * 60000 + 30000);  // behind the burst: its last sample
  EXPECT_EQ(p.cursor_sample_, 399);
  p.scrollTo(T0 - 1);  // before the line: nothing
  EXPECT_EQ(p.cursor_sample_, 399);
}

TEST_F(BurstCanvasTest, ScrollAndZoomToRange) {
  BurstPaintPanel& p = *c.panel;
  p.scrollAndZoomToRange(T0 + 60000, T0 + 65000);  // samples 100 .. 150
  // The cursor goes to (100 + 150) / 2 = 125 and the offset is the cursor minus half the window.
  // 50 samples times 1.33 is 66.5, but spans of 50, 30 and 3 samples all give 133, so small spans
  // are raised to that window.
  EXPECT_DOUBLE_EQ(p.window_, 133);
  EXPECT_EQ(p.cursor_sample_, 125);
  EXPECT_DOUBLE_EQ(p.offset_time_, 125 - 66.5);
  p.window_ = 400;
  p.scrollAndZoomToRange(T0 + 60000, T0 + 60000 + 300);  // 30 samples: 39.9 -> 133
  EXPECT_DOUBLE_EQ(p.window_, 133);
  p.window_ = 400;
  p.scrollAndZoomToRange(T0, T0 + 4 * 60000 + 9900);  // 0 .. 499
  // 499 samples times 1.33 is above that floor and is kept as it is.
  EXPECT_DOUBLE_EQ(p.window_, 499 * 1.33);
  p.scrollAndZoomToRange(T0 + 120000, T0 + 120000);  // no range: zoom stays
  EXPECT_DOUBLE_EQ(p.window_, 499 * 1.33);
  // An empty range moves the cursor to sample 200, the first of burst 2, and leaves the zoom
  // alone.
  EXPECT_EQ(p.cursor_sample_, 200);
  p.window_ = 400;
  p.scrollAndZoomToRange(T0 + 60010, T0 + 60050);  // inside one sample: widened to three
  EXPECT_DOUBLE_EQ(p.window_, 133);
}

// Without zooming, times are only mapped to samples. A range inside one sample (120010..120050 ms
// lies in sample 200) becomes 199..201, one sample either side.
TEST_F(BurstCanvasTest, SetSelectedRegionMapsTimesToSamplesWithoutSignal) {
  BurstPaintPanel& p = *c.panel;
  QSignalSpy spy(&p, &BurstPaintPanel::on_time_selection_range);
  p.setSelectedRegion({{T0 + 60000, T0 + 65000}, {T0 + 120010, T0 + 120050}}, false);
  EXPECT_EQ(p.selected_sample_ranges_, (std::vector<time_range>{{100, 150}, {199, 201}}));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_DOUBLE_EQ(p.window_, 1000);
  // With the flag true it also zooms to the range, giving the same 133 as scrollAndZoomToRange.
  p.setSelectedRegion({{T0 + 60000, T0 + 65000}}, true);
  EXPECT_DOUBLE_EQ(p.window_, 133);
}

// Two bursts move the end to 200 samples. Both an offset past that end and a view lying wholly
// before sample 0 land on 0 here, which is 200 - 200, and the window is kept.
TEST_F(BurstCanvasTest, LineChangesKeepTheLeftEdgeOnTheLine) {
  BurstPaintPanel& p = *c.panel;
  p.offset_time_ = 300;
  p.window_ = 200;
  auto shorter = makeSpace(regular(2, 100, 60000));
  c.line.removeAll();
  c.add(shorter.get());
  // The line is rebuilt before the panel is told of the change, so the panel reads the new end.
  c.line.rebuild();
  p.virtualBurstSpaceChanged();
  EXPECT_EQ(p.end_, 200);
  EXPECT_EQ(p.offset_time_, 0);  // the left edge lay behind the new end
  p.offset_time_ = -500;
  p.virtualBurstSpaceChanged();
  EXPECT_EQ(p.offset_time_, 0);  // wholly before the start: to the end minus the window
  EXPECT_EQ(p.window_, 200);
}

TEST_F(BurstCanvasTest, RowLayoutOfOneMember) {
  BurstPaintPanel& p = *c.panel;
  // Three rows fill the 400-pixel height as 14 + 368 + 18, with tops as the running sums. Turning
  // on the FFT row grows the last row by 59 pixels to 77 and takes those 59 pixels from the middle
  // row, 368 - 309.
  RowLayouter l = p.getRowLayouter();
  ASSERT_EQ(l.rows.size(), 3u);
  EXPECT_EQ(l.height, 400);
  EXPECT_EQ(l.heights, (std::vector<int>{14, 368, 18}));
  EXPECT_EQ(l.tops, (std::vector<int>{0, 14, 382}));
  p.show_acc_fft_.enabled = true;
  l = p.getRowLayouter();
  EXPECT_EQ(l.heights, (std::vector<int>{14, 309, 77}));
  EXPECT_EQ(l.tops, (std::vector<int>{0, 14, 323}));
}

TEST_F(BurstCanvasTest, RowLayoutAtScaleOneAndAHalf) {
  // The scaling is a process-wide setting, so the layout is copied first, five decreases undo the
  // five increases, and the expectations then read the copy.
  RuntimeSettings::scalingIncrease();
  RuntimeSettings::scalingIncrease();
  RuntimeSettings::scalingIncrease();
  RuntimeSettings::scalingIncrease();
  RuntimeSettings::scalingIncrease();
  const RowLayouter l = c.panel->getRowLayouter();
  for (int i = 0; i < 5; ++i) RuntimeSettings::scalingDecrease();
  // The first row's 21 pixels are its 14 at scale 1 times 1.5.
  EXPECT_EQ(l.rows[0].size, 21);
  EXPECT_EQ(l.rows[1].size, 300);
  EXPECT_EQ(l.heights[0], 21);
}

TEST_F(BurstCanvasTest, TwoMembersOfOneGroupingShowTheAnnotationRowsOnce) {
  // Three annotation layers exist, so each member gets three annotation layer rows.
  for (const char* layer : {"a", "b", "c"}) AnnotationCategories::findOrCreateCategoryName({layer, "x"});
  auto second = makeSpace(regular(10, 100, 60000), BurstSpaceType_MAG);
  auto set = BurstSpaceAnnotations::createEmpty();
  c.add(second.get());
  c.annotate(set.get());
  c.show(1000, 600);
  BurstPaintPanel& p = *c.panel;
  p.setAnnotationsEnabled(true, true);
  RowLayouter l = p.getRowLayouter();
  // Each member has its own annotation rows, but only the first member's rows get height, 14 each,
  // while the second member's stay at 0.
  ASSERT_EQ(p.annotation_layer_rows_.size(), 2u);
  for (int r : p.annotation_layer_rows_[0]) EXPECT_EQ(l.heights[r], 14);
  for (int r : p.annotation_layer_rows_[1]) EXPECT_EQ(l.heights[r], 0);
  EXPECT_EQ(p.annotation_layer_rows_[1].size(), 3u);
  // After disabling, the first member's annotation rows shrink to 0 as well.
  p.setAnnotationsEnabled(false, false);
  l = p.getRowLayouter();
  for (int r : p.annotation_layer_rows_[0]) EXPECT_EQ(l.heights[r], 0);
  // The hit test: the first member's GPS row, the second member's plot row, nothing on an FFT row.
  EXPECT_EQ(p.getBurstSpaceIndexByY(l.tops[p.gps_rows_[0]] + 3), 0);
  EXPECT_EQ(p.getBurstSpaceIndexByY(l.tops[p.plot_rows_[1]] + 30), 1);
  // -1 stands for no member under that height.
  EXPECT_EQ(p.getBurstSpaceIndexByY(l.tops[p.fft_rows_[1]] + 3), -1);
}

TEST_F(BurstCanvasTest, ReadOutLabelShowsTheSampleUnderThePointer) {
  BurstPaintPanel& p = *c.panel;
  // At pixel size 1, pixel 325 is virtual sample 325, which is burst 3 sample 25.
  mouse(&p, QEvent::MouseMove, {325, 100}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(p.cursor_sample_, 325);
  // The label shows burst 0003, sample 025, the burst's start time, the sample's offset of 25 *
  // 100 ms = 2.5 s and the 10 Hz rate.
  EXPECT_EQ(c.label->text().toStdString(),
            "burst-<b>0003</b>:sample-<i>025</i> <span style='color:#F57900'><b>2020-01-01 00:03:00.000</b> "
            "<i style='color:#729FCF'>+2.500s</i></span> <span style='color:#ac2925'>@10.000Hz</span>");
  mouse(&p, QEvent::MouseMove, {325, 395}, Qt::NoButton, Qt::NoButton);  // the FFT row
  EXPECT_EQ(c.label->text(), QString());
  mouse(&p, QEvent::MouseMove, {325, 100}, Qt::NoButton, Qt::NoButton);
  // With offset 5000, pixel 325 maps to sample 5325, past the 1000-sample line, so the label is
  // cleared.
  p.offset_time_ = 5000;  // behind the line
  mouse(&p, QEvent::MouseMove, {325, 100}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(c.label->text(), QString());
}

TEST_F(BurstCanvasTest, DoubleClickAnnouncesTheSampleTime) {
  BurstPaintPanel& p = *c.panel;
  QSignalSpy spy(&p, &BurstPaintPanel::doubleclick_on_burst);
  // The signal carries the sample's time, T0 + 180000 + 25 * 100 ms, then 0, burst 3 and virtual
  // sample 325.
  mouse(&p, QEvent::MouseButtonDblClick, {325, 100}, Qt::LeftButton, Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toLongLong(), T0 + 3 * 60000 + 2500);
  EXPECT_EQ(spy.at(0).at(1).toInt(), 0);
  EXPECT_EQ(spy.at(0).at(2).toInt(), 3);
  EXPECT_EQ(spy.at(0).at(3).toInt(), 325);
  // Its release finds no recorded press and does nothing.
  mouse(&p, QEvent::MouseButtonRelease, {325, 100}, Qt::LeftButton, Qt::NoButton);
  // A double-click on the FFT row emits nothing.
  mouse(&p, QEvent::MouseButtonDblClick, {325, 395}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(spy.count(), 1);
}

// An empty line shown at zero size gives start, end and pixel size 0. The calls that follow carry
// no expectation of their own and must just return, and afterwards no double-click signal or label
// text may appear.
TEST(BurstCanvasEmptyTest, EmptyLineZeroWidthAndOutsideViewsDoNothing) {
  Canvas c;
  c.show(0, 0);
  EXPECT_EQ(c.panel->start_, 0);
  EXPECT_EQ(c.panel->end_, 0);
  EXPECT_EQ(c.panel->get_pixel_size(), 0.0);
  // The pixel size is 0 here, and the returned position is not checked.
  c.panel->virt_sample_no_to_x(100);
  c.panel->resize(300, 200);
  QApplication::processEvents();
  QSignalSpy spy(c.panel.get(), &BurstPaintPanel::doubleclick_on_burst);
  // Painting the empty canvas, before and after the mouse calls, must also return.
  c.grab();
  drag(c.panel.get(), {10, 10}, {100, 10}, Qt::ControlModifier);
  mouse(c.panel.get(), QEvent::MouseMove, {50, 50}, Qt::NoButton, Qt::NoButton);
  mouse(c.panel.get(), QEvent::MouseButtonDblClick, {50, 50}, Qt::LeftButton, Qt::LeftButton);
  c.panel->scrollTo(T0);
  c.panel->scrollAndZoomToRange(T0, T0 + 1000);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(c.label->text(), QString());
  c.grab();
}

}  // namespace
