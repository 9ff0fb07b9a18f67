// The "Sphere Histogram" action and the ACC sphere histogram window built at start-up,
// both following the time hub over a study with one acceleration space.
#include <QAction>
#include <QApplication>

#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "imu/AccSphereHistogramForm.h"
#include "imu/AccSphereHistogramViewer3dClient.h"
#include "imu/ImuTestSupport.h"
#include "imu/Viewer3dForm.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/MainWindowImuParts.h"
#include "mainwindow/MainWindow_ui.h"
#include "timeviews/InteractiveVisualisationDialog.h"
#include "timeviews/time_widget.h"

using namespace imutest;

namespace {

constexpr int64_t kStart = 1'600'000'000'000LL;
constexpr int kPerBurst = 20;
constexpr int kBursts = 6;

class SphereHistogramActionTest : public WindowTest {
 protected:
  // One grouping "A" whose acceleration samples (raw counts around 2048) all point one way.
  MainWindow& open(int groupings = 1) {
    MainWindow& w = makeWindow();
    StudyMaps maps;
    const std::vector<Vec3> samples(kPerBurst * kBursts, Vec3{2048 + 300, 2048 + 400, 2048 + 500});
    for (int g = 0; g < groupings; ++g) {
      const std::string name(1, char('A' + g));
      maps.acc_burst_spaces[name] = makeSpace(BurstSpaceType_ACC, samples, kPerBurst, kStart, name);
    }
    LoadProjectContext context;
    w.onOpenGui(std::make_unique<mbstudy>(std::move(maps)), nullptr, context);
    return w;
  }
};

TEST_F(SphereHistogramActionTest, StartUpFormFollowsTheHubWhileShown) {
  MainWindow& w = open();
  EXPECT_FALSE(w.form()->action_AnalyzeData_ACC_Sphere_Histogram->isEnabled());
  AccSphereHistogramForm* form = w.imuParts().sphereForm;
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "ACC Sphere Histogram");
  EXPECT_EQ(form->viewer()->parentWidget()->objectName(), "widgetViewer3d");

  time_widget* hub = w.getTimeWidget();
  hub->set_current_time(nullptr, kStart + 25'000);
  EXPECT_EQ(form->client()->totalEntries(), size_t(0));  // hidden: ignored

  form->show();
  // The day before: bursts 0 to 2, each of 20 samples giving 10 window vectors.
  hub->set_current_time(nullptr, kStart + 25'000);
  const size_t perVector = form->client()->totalEntries() / 30;
  ASSERT_GE(perVector, size_t(1));
  EXPECT_EQ(form->client()->totalEntries(), 30 * perVector);

  hub->set_region_start_time(kStart + 30'000);
  ASSERT_TRUE(hub->isRegionActive);
  emit hub->region_changed();  // as the hub's bracket buttons do
  hub->set_current_time(nullptr, kStart + 5'000);  // the region still rules
  // Bursts 3 to 5: the region starts with burst 3.
  EXPECT_EQ(form->client()->totalEntries(), 30 * perVector);
  form->hide();
}

TEST_F(SphereHistogramActionTest, TwoStudiesWithAnAccelerationSpaceEachGiveNothing) {
  MainWindow& w = open(2);
  AccSphereHistogramForm* form = w.imuParts().sphereForm;
  form->show();
  w.getTimeWidget()->set_current_time(nullptr, kStart + 25'000);
  EXPECT_EQ(form->client()->totalEntries(), size_t(0));
  form->hide();
}

TEST_F(SphereHistogramActionTest, EachCallOpensOneMoreDialogFollowingTheTimeLine) {
  MainWindow& w = open();
  InteractiveVisualisationDialog* first = w.on_action_AnalyzeData_ACC_Sphere_Histogram_triggered();
  InteractiveVisualisationDialog* second = w.on_action_AnalyzeData_ACC_Sphere_Histogram_triggered();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  for (InteractiveVisualisationDialog* d : {first, second}) {
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), "ACC Sphere Histogram");
    auto* vis = d->findChild<InteractiveVisualisationAccSphereHistogram*>();
    ASSERT_TRUE(vis);
    EXPECT_TRUE(vis->findChild<Viewer3dForm*>());
  }
  auto* a = first->findChild<InteractiveVisualisationAccSphereHistogram*>();
  auto* b = second->findChild<InteractiveVisualisationAccSphereHistogram*>();
  const int countA = a->updateCount(), countB = b->updateCount();
  w.getTimeWidget()->set_current_time(nullptr, kStart + 25'000);
  EXPECT_GT(a->updateCount(), countA);
  EXPECT_GT(b->updateCount(), countB);
  // Raw counts lie far outside the unit sphere's faces.
  EXPECT_EQ(a->client()->totalEntries(), size_t(0));

  // The view is painted: the empty histogram is a black sphere on white.
  const QImage img = a->viewer()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint centre(img.width() / 2, img.height() / 2);
  EXPECT_EQ(img.pixel(centre), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));
}

}  // namespace
