// The particle layer: the velocity field on its 8-pixel grid (in space and time), the
// particle system's density balancing and transitions with a fixed seed, the trail drawing,
// and the layer's worker thread on a real map over a real block store.
#include "map/Wind.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "BaseLayerTestSupport.h"
#include "MapWidgetSupport.h"
#include "WindTestSupport.h"
#include "map/WindPainter.h"

using namespace windtest;

namespace {

utils_screen screenOf(int level, int xofs, int yofs, int w, int h) { return utils_screen{level, xofs, yofs, w, h}; }

void constant(double cu, double cv, double, double, double& u, double& v) {
  u = cu;
  v = cv;
}

TEST(WindFieldTest, SamplesTheScreenOnAnEightPixelGrid) {
  FixedProvider provider;
  // u is the normalised x, v the normalised y: the field then holds world pixels.
  provider.add(1000, [](double x, double y, double& u, double& v) {
    u = x;
    v = y;
  });
  WindField3 field(screenOf(2, 100, 40, 100, 60), &provider);
  EXPECT_EQ(field.gridWidth(), 12);
  EXPECT_EQ(field.gridHeight(), 7);
  field.update(1000);
  EXPECT_DOUBLE_EQ(field.cell0(3, 2).u, 100 + 24);
  EXPECT_DOUBLE_EQ(field.cell0(3, 2).v, 40 + 16);
  double u, v;
  // Between the cells, bilinear; at the last full cell and beyond, 0.
  field.get_field_vector(20, 12, u, v);
  EXPECT_DOUBLE_EQ(u, 120);
  EXPECT_DOUBLE_EQ(v, 52);
  field.get_field_vector(20.9, 12.9, u, v);  // positions are truncated to whole pixels
  EXPECT_DOUBLE_EQ(u, 120);
  field.get_field_vector(88, 12, u, v);  // column 11 has no right neighbour
  EXPECT_EQ(u, 0);
  field.get_field_vector(-50, -50, u, v);  // clamped into the corner cell
  EXPECT_DOUBLE_EQ(u, 100);
  EXPECT_DOUBLE_EQ(v, 40);
  EXPECT_TRUE(field.is_compatible(screenOf(2, 100, 40, 100, 60)));
  EXPECT_FALSE(field.is_compatible(screenOf(2, 101, 40, 100, 60)));
  EXPECT_FALSE(field.is_compatible(screenOf(3, 100, 40, 100, 60)));
}

TEST(WindFieldTest, WrapsAroundTheWorldSideways) {
  FixedProvider provider;
  provider.add(1000, [](double x, double, double& u, double& v) {
    u = x;
    v = 0;
  });
  // Level 0: the world is 256 pixels wide; the screen starts 16 pixels west of it.
  WindField3 field(screenOf(0, -16, 0, 64, 64), &provider);
  field.update(1000);
  EXPECT_DOUBLE_EQ(field.cell0(0, 0).u, 240);
  EXPECT_DOUBLE_EQ(field.cell0(1, 0).u, 248);
  EXPECT_DOUBLE_EQ(field.cell0(2, 0).u, 0);
}

TEST(WindFieldTest, InterpolatesLinearlyInTimeBetweenTheTwoRasters) {
  FixedProvider provider;
  provider.add(1000, [](double x, double y, double& u, double& v) { constant(1.0 / 256, -2.0 / 256, x, y, u, v); });
  provider.add(2000, [](double x, double y, double& u, double& v) { constant(5.0 / 256, 2.0 / 256, x, y, u, v); });
  WindField3 field(screenOf(0, 0, 0, 64, 64), &provider);
  double u, v;
  EXPECT_THROW(field.get_field_vector(8, 8, u, v), std::logic_error);
  field.update(1250);
  field.get_field_vector(8, 8, u, v);
  EXPECT_DOUBLE_EQ(u, 0.75 * 1 + 0.25 * 5);
  EXPECT_DOUBLE_EQ(v, 0.75 * -2 + 0.25 * 2);
  // At the first step only the first raster counts.
  field.update(1000);
  field.get_field_vector(8, 8, u, v);
  EXPECT_DOUBLE_EQ(u, 1);
  // Moving within the same bracket does not ask for new grids, only a new weight.
  const int queries = provider.queries;
  field.update(1500);
  EXPECT_EQ(provider.queries, queries + 1);
  field.get_field_vector(8, 8, u, v);
  EXPECT_DOUBLE_EQ(u, 3);
}

// A Wind over a still field on a 16 x 8 screen: two density cells.
struct StillWind {
  FixedProvider provider;
  Wind wind{&provider, 7};
  utils_screen screen = screenOf(0, 0, 0, 16, 8);
  StillWind() {
    provider.add(1000, [](double, double, double& u, double& v) { u = v = 0; });
    wind.update(screen, 1000);
  }
};

TEST(WindTest, SameSeedSameParticlesAndGridsOfTheScreen) {
  FixedProvider provider;
  provider.add(1000, [](double, double, double& u, double& v) { u = v = 0; });
  Wind a(&provider, 42), b(&provider, 42), c(&provider, 43);
  const utils_screen s = screenOf(0, 0, 0, 100, 60);
  a.update(s, 1000);
  b.update(s, 1000);
  c.update(s, 1000);
  ASSERT_EQ(a.getParticles().size(), size_t(Wind::PARTICLES));
  int differentFromC = 0;
  for (size_t k = 0; k < a.getParticles().size(); ++k) {
    const Particle& p = a.getParticles()[k];
    ASSERT_EQ(p.x, b.getParticles()[k].x);
    ASSERT_EQ(p.y, b.getParticles()[k].y);
    ASSERT_TRUE(p.x >= 0 && p.x < 100 && p.y >= 0 && p.y < 60);
    ASSERT_EQ(p.x, std::trunc(p.x));
    differentFromC += p.x != c.getParticles()[k].x;
  }
  EXPECT_GT(differentFromC, Wind::PARTICLES / 2);
  ASSERT_EQ(a.getTransitions().size(), b.getTransitions().size());
  for (size_t k = 0; k < a.getTransitions().size(); ++k) EXPECT_EQ(a.getTransitions()[k].x, b.getTransitions()[k].x);
  // 100 x 60 pixels: a 12 x 7 density grid, column by column.
  ASSERT_EQ(a.getDensity().size(), 84u);
  EXPECT_EQ(a.getDensity()[1].i, 0);
  EXPECT_EQ(a.getDensity()[1].j, 1);
  auto const* field = dynamic_cast<WindField3 const*>(a.getField());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->gridWidth(), 12);
  EXPECT_EQ(field->gridHeight(), 7);
  // A new frame of trails each cycle, one path per particle.
  auto frame = a.takeFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->paths.size(), size_t(Wind::PARTICLES));
  EXPECT_EQ(a.takeFrame(), nullptr);
}

TEST(WindTest, CrowdedParticleFadesOutJumpsToASparseCellAndFadesIn) {
  StillWind w;
  // Four particles in cell (0, 0), none in cell (1, 0).
  w.wind.getParticles().assign(4, Particle{false, 2, 3, 1});
  std::vector<double> alphas;
  for (int cycle = 0; cycle < 10; ++cycle) {
    w.wind.update(w.screen, 1000);
    ASSERT_EQ(w.wind.getTransitions().size(), 1u) << cycle;
    alphas.push_back(w.wind.getParticles()[0].alpha);
    EXPECT_TRUE(w.wind.getParticles()[0].inTransition);
    EXPECT_FALSE(w.wind.getParticles()[1].inTransition);
    if (cycle == 3) {
      EXPECT_EQ(w.wind.getParticles()[0].x, 2);
    }
    if (cycle == 4) {
      // Jumped into the sparse cell while invisible.
      EXPECT_GE(w.wind.getParticles()[0].x, 8);
      EXPECT_LE(w.wind.getParticles()[0].x, 15);
      EXPECT_LE(w.wind.getParticles()[0].y, 7);
    }
  }
  EXPECT_EQ(alphas, (std::vector<double>{1, 0.75, 0.5, 0.25, 0, 0, 0.25, 0.5, 0.75, 1}));
  w.wind.update(w.screen, 1000);
  EXPECT_TRUE(w.wind.getTransitions().empty());
  EXPECT_FALSE(w.wind.getParticles()[0].inTransition);
  EXPECT_EQ(w.wind.getParticles()[0].alpha, 1.0);
  // Counted again from the next cycle on, in its new cell; nothing is crowded any more.
  w.wind.update(w.screen, 1000);
  EXPECT_TRUE(w.wind.getTransitions().empty());
  EXPECT_EQ(w.wind.getDensity()[0].count, 3);
  EXPECT_EQ(w.wind.getDensity()[1].count, 1);
}

TEST(WindTest, ParticlesAdvectAndTrailsReachBackAlongTheFlow) {
  FixedProvider provider;
  // 0.01 / 256 normalised units: 0.01 pixels per unit of dt at level 0.
  provider.add(1000, [](double, double, double& u, double& v) {
    u = 0.01 / 256;
    v = 0;
  });
  Wind wind(&provider, 1);
  const utils_screen s = screenOf(0, 0, 0, 256, 256);
  wind.update(s, 1000);
  auto frame = wind.takeFrame();
  ASSERT_NE(frame, nullptr);
  // Find a particle that stayed inside the sampled area.
  for (size_t k = 0; k < frame->paths.size(); ++k) {
    const Path& p = frame->paths[k];
    if (p.xs[0] > 230 || p.ys[0] > 240) continue;
    EXPECT_DOUBLE_EQ(p.xs[0], wind.getParticles()[k].x);
    for (int v = 1; v < 12; ++v) EXPECT_NEAR(p.xs[v - 1] - p.xs[v], 9.0, 1e-9);
    EXPECT_EQ(p.ys[5], p.ys[0]);
    EXPECT_EQ(p.alpha, wind.getParticles()[k].alpha);
    return;
  }
  FAIL() << "no particle inside the screen";
}

TEST(WindTest, ScreenSmallerThanOneCellIsSkipped) {
  FixedProvider provider;
  provider.add(1000, [](double, double, double& u, double& v) { u = v = 0; });
  Wind wind(&provider, 1);
  wind.update(screenOf(0, 0, 0, 7, 500), 1000);
  wind.update(screenOf(0, 0, 0, 500, 0), 1000);
  EXPECT_EQ(wind.getField(), nullptr);
  EXPECT_TRUE(wind.getParticles().empty());
  EXPECT_EQ(wind.takeFrame(), nullptr);
  EXPECT_EQ(provider.queries, 0);
}

TEST(WindPathsTest, TrailsFadeFromThreeQuartersToNothingAndSkipSegmentsOutside) {
  QImage image(40, 20, QImage::Format_ARGB32);
  image.fill(qRgba(255, 255, 255, 0));
  WindPainter wp(image);
  wp.color = WindLayer::TRAIL_RGB;
  WindFrame frame;
  Path inside;
  for (int v = 0; v < 12; ++v) {
    inside.xs[v] = 5 + 2 * v;  // head at x 5, tail at x 27
    inside.ys[v] = 4;
  }
  inside.alpha = 1;
  Path crossing = inside;
  for (int v = 0; v < 12; ++v) {
    crossing.ys[v] = 14;
    crossing.xs[v] = 30 + 3 * v;  // after the shift: 29, 32, 35, 38, 41 (outside), ...
  }
  frame.paths = {inside, crossing};
  // Shifted by (1, -2): the inside trail lands on row 6 from column 4.
  drawWindPaths(wp, frame, 1, -2);
  const QRgb head = image.pixel(4, 6);
  EXPECT_EQ(qAlpha(head), int(0.75f * 255));
  EXPECT_EQ(qRed(head), 0xc0);
  EXPECT_EQ(qGreen(head), 0xc0);
  EXPECT_EQ(qBlue(head), 0xff);
  EXPECT_EQ(qAlpha(image.pixel(26, 6)), 0);  // the tail
  EXPECT_GT(qAlpha(image.pixel(14, 6)), qAlpha(image.pixel(20, 6)));
  // The segments of the crossing trail inside the image are drawn, the one leaving it not.
  EXPECT_GT(qAlpha(image.pixel(38, 16)), 0);
  EXPECT_EQ(qAlpha(image.pixel(39, 16)), 0);
}

// ---------------------------------------------------------------------------------------
// The layer and its worker

// A Wind with its layer on a real map; the field comes from a provider of the test.
struct LayerRig {
  maptest::MapHost host{200, 120};
  layertest::FixedTime time;
  FixedProvider provider;
  Wind wind{&provider, 3};
  WindLayer* layer = nullptr;
  std::unique_ptr<ILayerRef> ref;

  LayerRig() {
    time.now = 1000;
    provider.add(1000, [](double, double, double& u, double& v) {
      u = 0.001;
      v = 0;
    });
    auto l = std::make_unique<WindLayer>(&wind, *host.map, time);
    l->setFrameInterval(1);
    layer = l.get();
    ref = make_layer_ref(*host.map, std::move(l));
  }
  // Paints until the worker has finished `n` more cycles.
  bool paintCycles(int n) {
    const int target = layer->cycles() + n;
    return QTest::qWaitFor([&] {
      host.paint();
      return layer->cycles() >= target;
    }, 10000);
  }
};

TEST(WindLayerTest, FirstPaintStartsOneWorkerAndDestroyingTheLayerStopsIt) {
  ASSERT_EQ(WindLayer::runningWorkers(), 0);
  {
    LayerRig rig;
    EXPECT_FALSE(rig.layer->isWorkerStarted());
    ASSERT_TRUE(rig.paintCycles(3));
    EXPECT_TRUE(rig.layer->isWorkerStarted());
    EXPECT_EQ(WindLayer::runningWorkers(), 1);
    rig.host.paint();
    EXPECT_EQ(WindLayer::runningWorkers(), 1);
    rig.ref.reset();
    EXPECT_EQ(WindLayer::runningWorkers(), 0);
  }
  // A layer never painted has no worker to join.
  LayerRig idle;
  idle.ref.reset();
  EXPECT_EQ(WindLayer::runningWorkers(), 0);
}

TEST(WindLayerTest, WorkerWaitsForItsTrailsToBeDrawn) {
  LayerRig rig;
  ASSERT_TRUE(rig.paintCycles(1));
  // Without paints the worker computes at most the one cycle nobody has drawn yet.
  const int before = rig.layer->cycles();
  EXPECT_FALSE(QTest::qWaitFor([&] { return rig.layer->cycles() > before + 1; }, 200));
  ASSERT_TRUE(rig.paintCycles(2));
}

TEST(WindLayerTest, ResizedMapGetsANewBufferAndANewField) {
  LayerRig rig;
  ASSERT_TRUE(rig.paintCycles(2));
  rig.host.map->resize(160, 96);
  ASSERT_TRUE(rig.paintCycles(3));
  rig.ref.reset();  // joins: the worker's objects may be read now
  auto const* field = dynamic_cast<WindField3 const*>(rig.wind.getField());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->gridWidth(), 20);
  EXPECT_EQ(field->gridHeight(), 12);
  EXPECT_EQ(rig.wind.getScreen().xsize, 160);
}

TEST(WindLayerTest, WorkerErrorStopsTheLayerAndIsReportedOnTheGuiThread) {
  LayerRig rig;
  std::string reason;
  std::thread::id reportedOn;
  rig.layer->setFailureHandler([&](std::string const& r) {
    reason = r;
    reportedOn = std::this_thread::get_id();
  });
  rig.provider.throwOnQuery = true;
  rig.host.paint();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reason.empty(); }, 10000));
  EXPECT_EQ(reason, "provider broke");
  EXPECT_EQ(reportedOn, std::this_thread::get_id());
  EXPECT_TRUE(QTest::qWaitFor([] { return WindLayer::runningWorkers() == 0; }, 10000));
  // Painting a stopped layer is harmless and starts nothing.
  rig.host.paint();
  EXPECT_EQ(WindLayer::runningWorkers(), 0);
}

TEST(WindLayerTest, TinyMapRunsWithoutAField) {
  LayerRig rig;
  rig.host.map->resize(6, 6);
  rig.host.paint();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.layer->cycles() >= 3; }, 10000));
  rig.ref.reset();
  EXPECT_EQ(rig.wind.getField(), nullptr);
}

// Started and stopped on a real store; `make check-tsan` runs this under ThreadSanitizer.
TEST(WindLayerThreadTest, StartDrawStopOnARealStore) {
  StoreDir dir;
  VarDefXYT u(1, "wind_u", 480, 241, 4, std::vector<long long>{1000, 2000}, 32, 32);
  VarDefXYT v(2, "wind_v", 480, 241, 4, std::vector<long long>{1000, 2000}, 32, 32);
  std::vector<StoreDir::Put> puts;
  for (int t = 0; t < 2; ++t)
    for (int by = 0; by < 8; ++by)
      for (int bx = 0; bx < 15; ++bx) {
        puts.push_back({1, int16_t(bx), int16_t(by), t, constantBlock(t ? 2e-5f : 1e-5f)});
        puts.push_back({2, int16_t(bx), int16_t(by), t, constantBlock(5e-6f)});
      }
  dir.write(puts);
  BlockStoreReader reader(dir.index(), dir.data());
  WindRasterProviderBlockStoreImpl provider(&reader, &u, &v);
  Wind wind(&provider, 11);
  maptest::MapHost host(300, 200);
  // Trail pixels: blue over the black background, red and green equal and lower.
  auto trailPixels = [](QImage const& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y);
        n += qRed(p) == qGreen(p) && qBlue(p) > qRed(p) + 8;
      }
    return n;
  };
  const int before = trailPixels(host.paint());
  layertest::FixedTime time;
  time.now = 1500;
  auto layer = std::make_unique<WindLayer>(&wind, *host.map, time);
  WindLayer* l = layer.get();
  auto ref = make_layer_ref(*host.map, std::move(layer));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    host.paint();
    return l->cycles() >= 4;
  }, 20000));
  EXPECT_GT(trailPixels(host.paint()), before + 100);
  ref.reset();
  EXPECT_EQ(WindLayer::runningWorkers(), 0);
}

}  // namespace
