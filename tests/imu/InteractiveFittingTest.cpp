/*
 * Tests the magnetic calibration view and form. The paint panel is checked by grabbing a 400 × 300
 * image and searching it for colours: three 150-pixel squares show projections of the fitted
 * ellipsoid and the raw samples, and the bottom-right quarter stays empty. The form runs fits on a
 * worker thread against a fake host that only returns groupings and an active name; tests either
 * push results in directly through resultReady or start real fits on synthetic ellipsoid data with
 * receive_time_selection_range, then wait for the thread and the event queue before reading the
 * labels.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <cmath>

#include "ImuTestSupport.h"
#include "imu/EllipsoidFittingPaintPanel.h"
#include "imu/ImuCalibrationHost.h"
#include "imu/interactiveellipsoidfittingform.h"

using namespace imutest;

namespace {

const QRgb kBlackPx = qRgb(0, 0, 0);

// Only the diagonal entries 0, 4 and 8 are set, which gives the identity whichever order the nine
// entries are read in.
InteractiveCalibrationResult identityResult() {
  InteractiveCalibrationResult r;
  r.matrix[0] = r.matrix[4] = r.matrix[8] = 1.0;
  return r;
}

// Whether a pixel within one of (x, y) has the colour (positions are truncated).
bool near(const QImage& img, int x, int y, QRgb colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (img.pixel(x + dx, y + dy) == colour) return true;
  return false;
}

// The fixed size sets the layout the tests rely on: squares at (0, 0), (200, 0) and (0, 150), each
// 150 pixels wide.
QImage paint(EllipsoidFittingPaintPanel& panel) {
  panel.resize(400, 300);
  return panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Horizontal extent of pixels of one colour in the 150-pixel square at (x0, y0), rows from
// y0 + skip (below the label) to just above the next quarter's label.
std::pair<int, int> spanOf(const QImage& img, QRgb colour, int x0, int y0, int skip) {
  // hi stays -1 when no pixel of the colour is found; the singular-matrix test relies on that.
  int lo = 1 << 30, hi = -1;
  for (int y = y0 + skip; y < y0 + 145; ++y)
    for (int x = x0; x < x0 + 150; ++x)
      if (img.pixel(x, y) == colour) {
        lo = std::min(lo, x - x0);
        hi = std::max(hi, x - x0);
      }
  return {lo, hi};
}

// The scale is 150 pixels for 2.5 units centred on 75, so a unit circle spans 75 − 60 = 15 to 75 +
// 60 = 135; rows start 20 below each square's top so the label text is not counted.
TEST(EllipsoidFittingPaintPanel, UnitRingsFillTheMiddleOfEachSquare) {
  EllipsoidFittingPaintPanel panel;
  panel.setInteractiveResult(identityResult());
  const QImage img = paint(panel);
  // Below the labels (with their descenders), so the text does not count.
  const int squares[3][2] = {{0, 0}, {200, 0}, {0, 150}};
  for (const auto& sq : squares) {
    const auto [lo, hi] = spanOf(img, kBlackPx, sq[0], sq[1], 20);
    EXPECT_NEAR(lo, 15, 1) << sq[0] << "," << sq[1];
    EXPECT_NEAR(hi, 135, 1) << sq[0] << "," << sq[1];
  }
  // Labels: black text at the top left of each quarter.
  for (const auto& at : {QPoint(2, 12), QPoint(202, 12), QPoint(2, 162)}) {
    bool text = false;
    for (int y = at.y() - 10; y <= at.y(); ++y)
      for (int x = at.x(); x < at.x() + 20; ++x) text = text || img.pixel(x, y) == kBlackPx;
    EXPECT_TRUE(text) << at.x() << "," << at.y();
  }
  // The cross and the empty bottom-right quarter.
  EXPECT_EQ(img.pixel(300, 150), qRgb(127, 127, 127));
  EXPECT_EQ(img.pixel(300, 220), qRgb(255, 255, 255));
}

// An outlier mark of 0 draws the sample in its square's colour (red, blue, green); marks of 1 and
// NaN draw it grey. Sample (0.5, -0.5, -0.5) lands at (105, 45) in the first square, so a negative
// value moves up in the image.
TEST(EllipsoidFittingPaintPanel, SamplesAreColouredByTheirOutlierMark) {
  EllipsoidFittingPaintPanel panel;
  InteractiveCalibrationResult r = identityResult();
  // E = 2.5 around 0: 0.5 lies at 105 of a square's 150 pixels, -0.5 at 45.
  r.rawX = {0.5, -0.5, 0.5};
  r.rawY = {0.5, -0.5, -0.5};
  r.rawZ = {0.5, -0.5, -0.5};
  r.outlier = {0.0, 1.0, NAN};
  panel.setInteractiveResult(std::move(r));
  const QImage img = paint(panel);
  EXPECT_TRUE(near(img, 105, 105, qRgb(255, 0, 0)));
  EXPECT_TRUE(near(img, 200 + 105, 105, qRgb(0, 0, 255)));
  EXPECT_TRUE(near(img, 105, 150 + 105, qRgb(0, 255, 0)));
  EXPECT_TRUE(near(img, 45, 45, qRgb(127, 127, 127)));
  EXPECT_TRUE(near(img, 105, 45, qRgb(127, 127, 127)));  // the NaN mark
}

// A determinant of 1e-25, below 1e-20, or a NaN entry leaves no black ring pixel below the label.
// The identity matrix with centre (1, 2, 3) on axes 0 and 1 gives 360 points whose first and last
// agree, and the first B value is 1 + 2 = 3.
TEST(EllipsoidFittingPaintPanel, SingularOrNonFiniteMatricesDrawNoRing) {
  for (int variant = 0; variant < 2; ++variant) {
    EllipsoidFittingPaintPanel panel;
    InteractiveCalibrationResult r = identityResult();
    if (variant == 0)
      r.matrix[8] = 1e-25;  // |det| < 1e-20
    else
      r.matrix[4] = NAN;
    panel.setInteractiveResult(std::move(r));
    const QImage img = paint(panel);
    const auto [lo, hi] = spanOf(img, kBlackPx, 0, 0, 20);
    EXPECT_EQ(hi, -1) << variant;
  }
  std::vector<double> A, B;
  const double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, c[3] = {1, 2, 3};
  CalcEllipsoidPoints(M, c, 0, 1, A, B);
  ASSERT_EQ(A.size(), size_t(360));
  EXPECT_NEAR(A.front(), A.back(), 1e-12);
  EXPECT_DOUBLE_EQ(B.front(), 3.0);  // cos 0 + c_y
  EXPECT_DOUBLE_EQ(Matrix3_Det(M), 1.0);
}

// A study stand-in: groupings with magnetometer spaces.
class FakeHost : public IImuCalibrationHost {
 public:
  std::vector<ImuGroupingSpaces> groupings;
  std::string active;
  std::vector<ImuGroupingSpaces> scanGroupings() override { return groupings; }
  std::string activeGroupingName() override { return active; }
  void uncheckRow(GuiSensor*) override {}
  void removeDerivedSpace(GuiSensor*, mbstudy*, BurstSpace*) override {}
  void addDerivedSpace(GuiGrouping*, mbstudy*, std::unique_ptr<BurstSpace>&) override {}
  void treeChangesDone() override {}
};

class InteractiveFormTest : public ::testing::Test {
 protected:
  // Maps 1000 Fibonacci-lattice directions through the known ellipsoid with the given centre and
  // packs them into ten magnetic bursts of 100 samples. The fit should return that centre as its
  // zero point, with no outliers.
  std::unique_ptr<BurstSpace> ellipsoidSpace(Vec3 centre) {
    Ellipsoid e;
    e.centre = centre;
    std::vector<Vec3> pts;
    for (const Vec3& u : sphereDirections(1000)) pts.push_back(e.raw(u));
    return makeSpace(BurstSpaceType_MAG, pts, 100);
  }
  // Only the name and the primary magnetic space are filled in.
  void addGrouping(const std::string& name, BurstSpace* mag) {
    ImuGroupingSpaces g;
    g.name = name;
    g.magPrimary = mag;
    host.groupings.push_back(g);
  }
  QString text(const char* label) { return form->findChild<QLabel*>(label)->text(); }
  // Waits for the running fit's thread, then lets its result arrive.
  void waitForResult() {
    // A fit may never have started or may have finished already; otherwise the test waits up to 10
    // s for the thread to end. The result then reaches the form only while events are processed,
    // so the loop keeps pumping until the form is no longer busy or the deadline passes.
    auto* worker = form->findChild<InteractiveEllipsoidFittingWorkerThread*>();
    if (worker && !worker->isFinished()) {
      QSignalSpy finished(worker, &QThread::finished);
      ASSERT_TRUE(finished.wait(10000));
    }
    QDeadlineTimer deadline(10000);
    while (form->isBusy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(form->isBusy());
  }
  // Covers every burst, since the synthetic bursts start at 1 600 000 000 000.
  std::vector<time_range> everything() { return {time_range{0, INT64_MAX / 2}}; }

  FakeHost host;
  // Held in a unique_ptr so that a test can destroy the form while a fit is still running.
  std::unique_ptr<InteractiveEllipsoidFittingForm> form = std::make_unique<InteractiveEllipsoidFittingForm>(host);
};

// Each of the 200 samples counts toward the percentage: 6 marked gives 3% and a solution, 7 gives
// 3.5% and none, and 200 gives 100%, printed as 1e+02. Only a solution enables the group box and
// turns the status green.
TEST_F(InteractiveFormTest, VerdictsAndNumbers) {
  EXPECT_EQ(form->windowTitle(), "Magnetic Field Calibration: Interactive Ellipsoid Fitting");
  EXPECT_EQ(text("label_Status"), "No solution found");
  struct Case {
    int marked;
    const char* status;
    bool enabled;
  };
  for (const Case& c : {Case{6, "Solution found (3% Outliers)", true}, Case{7, "No solution found (3.5% Outliers)", false},
                        Case{200, "No solution found (1e+02% Outliers)", false}}) {
    auto* r = new InteractiveCalibrationResult;
    for (int i = 0; i < 9; ++i) r->matrix[i] = i + 1;
    r->zero[0] = 10.00049;
    r->zero[1] = -20;
    r->zero[2] = 1.23456;
    r->outlier.assign(200, 0.0);
    for (int i = 0; i < c.marked; ++i) r->outlier[i] = 1.0;
    form->resultReady(r);
    EXPECT_EQ(text("label_Status"), c.status);
    EXPECT_EQ(form->findChild<QGroupBox*>("groupBox")->isEnabled(), c.enabled);
    const QColor fg = form->findChild<QLabel*>("label_Status")->palette().color(QPalette::WindowText);
    EXPECT_EQ(fg, c.enabled ? QColor(Qt::darkGreen) : QColor(Qt::darkRed));
  }
  // The zero point is shown with three decimals, so 10.00049 becomes 10.000 and 1.23456 becomes
  // 1.235.
  EXPECT_EQ(text("label_zeroX"), "10.000");
  EXPECT_EQ(text("label_zeroZ"), "1.235");
  // label_m10 shows matrix[1] and label_m01 shows matrix[3]: the index is the first digit plus
  // three times the second, in three-decimal scientific notation.
  const char* order[9] = {"label_m00", "label_m10", "label_m20", "label_m01", "label_m11",
                          "label_m21", "label_m02", "label_m12", "label_m22"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(text(order[i]), QString("%1.000E+00").arg(i + 1)) << order[i];
  EXPECT_TRUE(form->panel()->isInteractive());
  EXPECT_EQ(form->panel()->interactiveResult().outlier.size(), size_t(200));

  // No samples: no solution, not "Solution found (nan% ...)".
  auto* empty = new InteractiveCalibrationResult;
  form->resultReady(empty);
  EXPECT_TRUE(text("label_Status").startsWith("No solution found")) << text("label_Status").toStdString();
}

// A real fit recovers each grouping's centre to three decimals; once host.active names "second",
// the next selection fits that grouping's data.
TEST_F(InteractiveFormTest, ARealFitShowsTheCentreOfTheActiveGrouping) {
  auto first = ellipsoidSpace({10, -20, 30});
  auto second = ellipsoidSpace({-5, 7, 12.5});
  addGrouping("first", first.get());
  addGrouping("second", second.get());
  form->show();

  form->receive_time_selection_range(nullptr, everything());
  EXPECT_TRUE(form->isBusy());
  waitForResult();
  EXPECT_EQ(text("label_zeroX"), "10.000");
  EXPECT_EQ(text("label_zeroY"), "-20.000");
  EXPECT_EQ(text("label_zeroZ"), "30.000");
  EXPECT_EQ(text("label_Status"), "Solution found (0% Outliers)");

  host.active = "second";
  form->receive_time_selection_range(nullptr, everything());
  waitForResult();
  EXPECT_EQ(text("label_zeroX"), "-5.000");
  EXPECT_EQ(text("label_zeroZ"), "12.500");
}

// While the form is hidden a selection starts nothing and the status is unchanged. Once it is
// shown, a second selection arriving during a fit is dropped, so exactly one worker thread exists.
TEST_F(InteractiveFormTest, HiddenWindowsAndBusyFormsDropSelections) {
  auto mag = ellipsoidSpace({10, -20, 30});
  addGrouping("a", mag.get());
  form->receive_time_selection_range(nullptr, everything());
  EXPECT_FALSE(form->isBusy());
  EXPECT_EQ(text("label_Status"), "No solution found");

  form->show();
  form->receive_time_selection_range(nullptr, everything());
  form->receive_time_selection_range(nullptr, everything());  // dropped: a fit runs
  EXPECT_EQ(form->findChildren<InteractiveEllipsoidFittingWorkerThread*>().size(), 1);
  waitForResult();
  EXPECT_EQ(text("label_zeroX"), "10.000");
}

// The range 0 to 1000 ends before the first burst, so the fit fails with a message, a red status,
// a disabled group box and a panel that is no longer interactive; a later full selection succeeds
// again.
TEST_F(InteractiveFormTest, AFailedFitIsShownAndTheFormStaysUsable) {
  auto mag = ellipsoidSpace({10, -20, 30});
  addGrouping("a", mag.get());
  form->show();
  form->receive_time_selection_range(nullptr, {time_range{0, 1000}});  // before every burst
  waitForResult();
  EXPECT_EQ(text("label_Status"), "No solution found (No magnetometer data in the selection)");
  EXPECT_FALSE(form->findChild<QGroupBox*>("groupBox")->isEnabled());
  EXPECT_EQ(form->findChild<QLabel*>("label_Status")->palette().color(QPalette::WindowText), QColor(Qt::darkRed));
  EXPECT_FALSE(form->panel()->isInteractive());

  form->receive_time_selection_range(nullptr, everything());
  waitForResult();
  EXPECT_TRUE(form->findChild<QGroupBox*>("groupBox")->isEnabled());
}

TEST_F(InteractiveFormTest, DestroyingTheFormWaitsForTheRunningFit) {
  auto mag = ellipsoidSpace({10, -20, 30});
  addGrouping("a", mag.get());
  form->show();
  form->receive_time_selection_range(nullptr, everything());
  auto* thread = form->findChild<QThread*>();
  ASSERT_NE(thread, nullptr);
  QPointer<QThread> worker(thread);
  std::atomic<bool> ended{thread->isFinished()};
  // A direct connection runs the lambda in the thread that emits finished, so the flag is set
  // without needing an event loop; it is atomic because that thread is not the test's.
  QObject::connect(thread, &QThread::finished, thread, [&ended] { ended = true; }, Qt::DirectConnection);
  // After reset the thread must have finished and its object must be deleted, which is why mag is
  // freed only afterwards.
  form.reset();  // must not leave a thread reading the space that goes next
  EXPECT_TRUE(ended);
  EXPECT_TRUE(worker.isNull());
  mag.reset();
}

}  // namespace
