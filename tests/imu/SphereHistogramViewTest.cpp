// The 3-D viewer's drags, the sphere histogram's pixels, the Quat Debug window and the two
// acceleration sphere histogram views, fed by real burst spaces.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "imu/AccSphereHistogramForm.h"
#include "imu/AccSphereHistogramViewer3dClient.h"
#include "imu/QuatDebugForm.h"
#include "imu/Viewer3dForm.h"
#include "model/BurstSpace.h"
#include "model/IBurstDataProvider.h"

namespace {

constexpr double kStepDeg = 7.5;

// The unit vector at polar angle theta (from +y) and azimuth phi, degrees.
Vector3 direction(double thetaDeg, double phiDeg) {
  const double t = thetaDeg * M_PI / 180, p = phiDeg * M_PI / 180;
  return {std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p)};
}

// Facing the camera with the default model rotation: the centre of the band face below
// the equator at azimuth 266.25°.
const Vector3 kFront = direction(90 + kStepDeg / 2, 270 - kStepDeg / 2);

std::vector<size_t> facesHolding(const std::vector<SphereHistogram::Face>& faces) {
  std::vector<size_t> out;
  for (size_t i = 0; i < faces.size(); ++i)
    if (!faces[i].samples.empty()) out.push_back(i);
  return out;
}

class RecordingClient : public Viewer3dClient {
 public:
  void paint(int, int, QPainter&, int x, int y) override {
    ++paints;
    lastX = x;
    lastY = y;
  }
  int paints = 0, lastX = 0, lastY = 0;
};

// Serves fixed bursts; a burst number in `failing` cannot be read.
class FixedProvider : public IBurstDataProvider {
 public:
  const BurstData* getBurstData(const BurstIndexEntry& e) override {
    if (failing.count(e.burstNo_)) throw std::runtime_error("file no longer readable");
    return &bursts.at(size_t(e.burstNo_));
  }
  std::vector<BurstData> bursts;
  std::set<int> failing;
};

struct Burst {
  int64_t start;
  int n;
  Vector3 value;  // every sample
};

std::unique_ptr<BurstSpace> makeAccSpace(const std::vector<Burst>& spec, FixedProvider** providerOut = nullptr) {
  auto provider = std::make_shared<FixedProvider>();
  std::vector<BurstIndexEntry> entries;
  for (const Burst& b : spec) {
    std::vector<float> x(size_t(b.n), float(b.value.x)), y(size_t(b.n), float(b.value.y)),
        z(size_t(b.n), float(b.value.z));
    provider->bursts.emplace_back(b.start, 1.0, b.n, x, y, z);
    entries.emplace_back(int(entries.size()), std::streampos(0), b.start, 1.0, b.n, provider->bursts.back());
  }
  if (providerOut) *providerOut = provider.get();
  return std::make_unique<BurstSpace>(entries, provider, BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY,
                                      BurstSpaceValueRange{0, 4096}, "g", "g");
}

// Raw counts whose window mean points along `d`.
Vector3 raw(const Vector3& d) { return {2048 + 1000 * d.x, 2048 + 1000 * d.y, 2048 + 1000 * d.z}; }

class FakeHost : public IAccSphereHistogramHost {
 public:
  std::vector<BurstSpace*> primaryAccelerationSpaces() override { return spaces; }
  time_widget* timeHub() override { return nullptr; }
  std::vector<BurstSpace*> spaces;
};

// QTest::mouseMove moves the cursor, which the offscreen platform does not turn into
// events: the moves are sent by hand with the pressed button held.
void move(QWidget& w, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  QMouseEvent e(QEvent::MouseMove, to, w.mapToGlobal(to), Qt::NoButton, button, mods);
  QApplication::sendEvent(&w, &e);
}

void drag(QWidget& w, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
          Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::mousePress(&w, button, mods, from);
  move(w, from + QPoint(1, 0), button, mods);  // the first move starts the drag
  move(w, to, button, mods);
  QTest::mouseRelease(&w, button, mods, to);
}

QImage grabbed(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

struct PixelKinds {
  int red = 0, grey = 0, black = 0;
};
// Over the rows above `rows` (the red axis leaves the sphere at the bottom).
PixelKinds classify(const QImage& img, int rows = 300) {
  PixelKinds k;
  for (int y = 0; y < std::min(rows, img.height()); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (p == qRgb(0, 0, 0)) ++k.black;
      else if (qRed(p) > 40 && qGreen(p) == 0 && qBlue(p) == 0) ++k.red;
      else if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) < 255) ++k.grey;
    }
  return k;
}

TEST(Viewer3dForm, LeftDragsTurnFromWhereTheLastDragEnded) {
  auto owned = std::make_unique<RecordingClient>();
  RecordingClient* client = owned.get();
  Viewer3dForm form(std::move(owned));
  EXPECT_EQ(form.size(), QSize(400, 300));
  EXPECT_EQ(form.objectName(), "Viewer3dForm");
  EXPECT_TRUE(form.hasMouseTracking());

  drag(form, {50, 50}, {90, 45});
  EXPECT_EQ(std::make_pair(form.dragX(), form.dragY()), std::make_pair(40, -5));
  drag(form, {100, 100}, {130, 90});
  EXPECT_EQ(std::make_pair(form.dragX(), form.dragY()), std::make_pair(70, -15));

  // Neither a right drag, a Shift drag, a click nor the wheel turns the picture.
  drag(form, {100, 100}, {200, 200}, Qt::RightButton);
  drag(form, {100, 100}, {200, 200}, Qt::LeftButton, Qt::ShiftModifier);
  QTest::mouseClick(&form, Qt::LeftButton, Qt::NoModifier, {10, 10});
  QWheelEvent wheel(QPointF(50, 50), form.mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&form, &wheel);
  EXPECT_TRUE(wheel.isAccepted());
  EXPECT_EQ(std::make_pair(form.dragX(), form.dragY()), std::make_pair(70, -15));

  form.grab();
  EXPECT_GT(client->paints, 0);
  EXPECT_EQ(std::make_pair(client->lastX, client->lastY), std::make_pair(70, -15));
}

TEST(Viewer3dForm, AClientThatThrowsLeavesTheErasedArea) {
  class Throwing : public Viewer3dClient {
    void paint(int, int, QPainter&, int, int) override { throw std::runtime_error("broken"); }
  };
  Viewer3dForm form(std::make_unique<Throwing>());
  const QImage img = grabbed(form);
  EXPECT_EQ(img.pixel(200, 150), qRgb(255, 255, 255));
}

TEST(AccSphereHistogramClient, OneFullFaceIsARedPrismOnAWhiteSphere) {
  std::vector<SphereHistogram::Face> faces = SphereHistogram::createTopology();
  SphereHistogram::bin(std::vector<Vector3>(50, kFront), faces);
  ASSERT_EQ(facesHolding(faces).size(), size_t(1));
  Viewer3dForm form(std::make_unique<AccSphereHistogramViewer3dClient>(faces));
  const PixelKinds full = classify(grabbed(form));
  EXPECT_GT(full.red, 200);
  EXPECT_GT(full.grey, 20000);  // the lit white faces
  EXPECT_EQ(full.black, 0);
  // The prism reaches radius 2, close to the camera: a large square above right of the
  // centre, with the lit white sphere around it.
  const QImage img = grabbed(form);
  EXPECT_EQ(img.pixel(245, 115), qRgb(qRed(img.pixel(245, 115)), 0, 0));
  EXPECT_GT(qRed(img.pixel(245, 115)), 40);
  EXPECT_EQ(qRed(img.pixel(150, 180)), qBlue(img.pixel(150, 180)));
  EXPECT_GT(qRed(img.pixel(150, 180)), 100);

  // Without entries the sphere is black.
  Viewer3dForm empty(std::make_unique<AccSphereHistogramViewer3dClient>(SphereHistogram::createTopology()));
  const PixelKinds none = classify(grabbed(empty), 230);
  EXPECT_EQ(none.red, 0);
  EXPECT_GT(none.black, 20000);
  EXPECT_EQ(grabbed(empty).pixel(200, 150), qRgb(0, 0, 0));
  EXPECT_EQ(grabbed(empty).pixel(2, 2), qRgb(255, 255, 255));
}

TEST(AccSphereHistogramClient, ShowingAgainKeepsNothingOfTheLastPicture) {
  AccSphereHistogramViewer3dClient client(SphereHistogram::createTopology());
  QWidget viewer;
  showSphereHistogram(std::vector<Vector3>(50, kFront), client, viewer);
  ASSERT_EQ(client.totalEntries(), size_t(50));
  const std::vector<size_t> front = facesHolding(client.faces);
  showSphereHistogram({{0, 1, 0}}, client, viewer);  // the 48 north-cap faces
  EXPECT_EQ(client.totalEntries(), size_t(48));
  for (size_t i : front) EXPECT_TRUE(client.faces[i].samples.empty());
  showSphereHistogram({}, client, viewer);
  EXPECT_EQ(client.totalEntries(), size_t(0));
}

TEST(AccSphereHistogramClient, DraggingTurnsTheRedFaceAwayFromTheCentre) {
  std::vector<SphereHistogram::Face> faces = SphereHistogram::createTopology();
  SphereHistogram::bin({kFront}, faces);
  Viewer3dForm form(std::make_unique<AccSphereHistogramViewer3dClient>(faces));
  drag(form, {100, 100}, {190, 100});  // 90° about the vertical screen axis
  const QImage img = grabbed(form);
  EXPECT_NE(qGreen(img.pixel(245, 115)), 0);  // the prism has turned away
  EXPECT_GT(classify(img).red, 0);
}

TEST(QuatDebugForm, OneSharedWindowWithItsDefaultsThatCanBeReleased) {
  QuatDebugForm::releaseInstance();
  EXPECT_EQ(QuatDebugForm::existingInstance(), nullptr);
  Viewer3dForm a(std::make_unique<AccSphereHistogramViewer3dClient>(SphereHistogram::createTopology()));
  Viewer3dForm b(std::make_unique<AccSphereHistogramViewer3dClient>(SphereHistogram::createTopology()));
  a.grab();
  QPointer<QuatDebugForm> first = QuatDebugForm::existingInstance();
  ASSERT_TRUE(first);
  b.grab();
  EXPECT_EQ(QuatDebugForm::existingInstance(), first.data());
  EXPECT_EQ(first->windowTitle(), "Quat Debug");
  QApplication::processEvents();
  EXPECT_TRUE(first->isVisible());

  QuatDebugParameter p;
  p.invertYaw = false;
  p.modelRotZ = 7;
  first->toModel(p);
  EXPECT_TRUE(p.swapRollAndPitch && p.invertRoll && p.invertPitch && p.invertYaw);
  EXPECT_EQ(std::vector<double>({p.modelRotX, p.modelRotY, p.modelRotZ}), std::vector<double>({0, 0, 2}));
  EXPECT_EQ(std::vector<double>({p.worldRotX, p.worldRotY, p.worldRotZ}), std::vector<double>({-2, 0, 0}));

  // A changed slider turns the sphere at the next repaint: Z from 90° to 0°.
  const QImage before = grabbed(a);
  first->findChild<QSlider*>("horizontalSlider_RotZ")->setValue(0);
  EXPECT_NE(grabbed(a), before);

  QuatDebugForm::releaseInstance();  // what the application's end runs
  EXPECT_TRUE(first.isNull());
}

TEST(AccSphereHistogramForm, WindowMeansOfTheChosenBursts) {
  const Vector3 up{0, 0, 1};
  auto space = makeAccSpace({{0, 11, raw(up)}, {100, 10, raw(up)}, {200, 13, {2048, 2048, 3048}},
                             {300, 11, {2048, 2048, 2048}}});
  EXPECT_EQ(AccSphereHistogramForm::windowMeanDirections(*space, {1, 0, 0, 0}).size(), size_t(1));
  EXPECT_TRUE(AccSphereHistogramForm::windowMeanDirections(*space, {0, 1, 0, 0}).empty());
  const auto three = AccSphereHistogramForm::windowMeanDirections(*space, {0, 0, 1, 0});
  ASSERT_EQ(three.size(), size_t(3));
  EXPECT_EQ(three[2].x, 0.0);
  EXPECT_EQ(three[2].y, 0.0);
  EXPECT_EQ(three[2].z, 1.0);
  const auto nan = AccSphereHistogramForm::windowMeanDirections(*space, {0, 0, 0, 1});
  ASSERT_EQ(nan.size(), size_t(1));
  EXPECT_TRUE(std::isnan(nan[0].x));

  FakeHost host;
  AccSphereHistogramForm form(host);
  form.calculateSphereHistogram(space.get(), {0, 0, 0, 1});
  EXPECT_EQ(form.client()->totalEntries(), size_t(0));  // the NaN vector lands in no face
}

class AccSphereHistogramFormSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bursts starting at 5, 15, 25, 35 and 45 ms; each gives one vector into one face.
    for (int64_t t : {5, 15, 25, 35, 45}) spec.push_back({t, 11, raw(kFront)});
    space = makeAccSpace(spec, &provider);
    host.spaces = {space.get()};
    form.show();
  }
  size_t shown() { return form.client()->totalEntries(); }

  std::vector<Burst> spec;
  FixedProvider* provider = nullptr;
  std::unique_ptr<BurstSpace> space;
  FakeHost host;
  AccSphereHistogramForm form{host};
};

TEST_F(AccSphereHistogramFormSlots, SelectionHullThenCurrentTime) {
  EXPECT_EQ(form.windowTitle(), "ACC Sphere Histogram");
  form.receive_time_selection_range(nullptr, {time_range{10, 20}, time_range{30, 40}});
  // The hull [10, 40]: the bursts at 15, 25 and 35 and the one started last before 10.
  EXPECT_EQ(shown(), size_t(4));

  // A selection with an empty first range clears only the selection: the current time rules.
  form.receive_time(nullptr, 26 + 86400000);
  EXPECT_EQ(shown(), size_t(4));  // the selection still holds
  form.receive_time_selection_range(nullptr, {time_range{5, 4}, time_range{0, 100}});
  EXPECT_EQ(shown(), size_t(3));  // the day before 86400026: bursts 35, 45 and 25 (the one before)
}

TEST_F(AccSphereHistogramFormSlots, NothingChangesWithoutExactlyOneSpaceOrWhileHidden) {
  form.receive_time_selection_range(nullptr, {time_range{0, 100}});
  ASSERT_EQ(shown(), size_t(5));
  auto other = makeAccSpace(spec);
  host.spaces.push_back(other.get());
  form.receive_time_selection_range(nullptr, {time_range{10, 20}});
  EXPECT_EQ(shown(), size_t(5));
  host.spaces = {space.get()};
  form.hide();
  form.receive_time_selection_range(nullptr, {time_range{10, 20}});
  form.receive_time(nullptr, 30);
  form.region_changed();
  EXPECT_EQ(shown(), size_t(5));
}

TEST_F(AccSphereHistogramFormSlots, AnUnreadableBurstLeavesThePictureAndIsLogged) {
  form.receive_time_selection_range(nullptr, {time_range{0, 100}});
  ASSERT_EQ(shown(), size_t(5));
  provider->failing.insert(2);
  form.receive_time_selection_range(nullptr, {time_range{10, 20}});  // no burst 2: fine
  EXPECT_EQ(shown(), size_t(2));
  form.receive_time_selection_range(nullptr, {time_range{20, 40}});
  EXPECT_EQ(shown(), size_t(2));
  form.grab();  // still paints
}

TEST(InteractiveVisualisationAccSphereHistogram, RawSamplesOfTheUpdateRange) {
  InteractiveVisualisationAccSphereHistogram vis;
  EXPECT_EQ(vis.getDialogTitle(), "ACC Sphere Histogram");
  ASSERT_TRUE(vis.findChild<Viewer3dForm*>());
  FixedProvider* provider = nullptr;
  // Raw samples in units of g land as they are; counts far beyond 1 land nowhere.
  auto space = makeAccSpace({{0, 3, kFront}, {100, 4, kFront}, {200, 2, {2048, 0, 0}}}, &provider);
  InteractiveVisualisationUpdate update;
  update.burstSpace = space.get();
  update.timeRange = {50, 250};
  vis.pushUpdate(update);
  EXPECT_EQ(vis.updateCount(), 1);
  EXPECT_EQ(vis.client()->totalEntries(), size_t(7));  // bursts 0 (before 50) and 1; burst 2 outside

  update.burstSpace = nullptr;
  vis.pushUpdate(update);
  EXPECT_EQ(vis.updateCount(), 2);
  EXPECT_EQ(vis.client()->totalEntries(), size_t(7));

  provider->failing.insert(1);
  update.burstSpace = space.get();
  vis.pushUpdate(update);
  EXPECT_EQ(vis.client()->totalEntries(), size_t(7));
  EXPECT_EQ(vis.updateCount(), 3);
}

}  // namespace
