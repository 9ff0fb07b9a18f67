/*
 * Tests the modification stack of an event space: a bottom Input layer reads the space, and layers
 * stacked on it pass attributes through or transform them, such as smoothing positions or deriving
 * a colour attribute. Constructing an EventSpaceModificationStackAccess brings the stack up to
 * date, evaluating only layers whose cache token changed and every layer above them, and exposes a
 * combined token that draw caches can compare. Spy layers count evaluations to make this visible,
 * and column changes are checked to renew that token only where a layer reads the column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EventSpaceTestSupport.h"
#include "model/Attribute.h"
#include "model/EventSpaceModificationLayerColoringImpl.h"
#include "model/EventSpaceModificationLayerForwarding.h"
#include "model/EventSpaceModificationLayerSmoothingImpl.h"
#include "model/EventSpaceModificationStack.h"
#include "model/EventSpaceModificationStackUtils.h"
#include "model/vocabulary.h"

using eventspacetest::Fix;
using eventspacetest::makeSpace;
using eventspacetest::makeSpaceAt;
using Token = EventSpaceModificationLayerCacheToken;

namespace {

// Passes everything through and counts its evaluations; its token is renewed on demand.
class SpyLayer : public EventSpaceModificationLayerForwarding {
 public:
  // Starts with a fresh token, so the first access after adding the spy evaluates it.
  explicit SpyLayer(std::string name) : name_(std::move(name)), token_(Token::make()) {}
  const std::string& getName() const override { return name_; }
  // Records its input and counts the call; failNext makes one call throw, clearing itself first so
  // the retry succeeds.
  void evaluate(EventSpaceModificationLayer* input) override {
    input_ = input;
    ++evaluations;
    if (failNext) {
      failNext = false;
      throw std::runtime_error("spy failed");
    }
  }
  // The token changes only through touch, so the stack treats the spy as unchanged until then.
  Token getCacheToken() override { return token_; }
  // With readsColumns false the spy claims to read no column; otherwise the forwarding base
  // decides, which the column test expects to count as reading the changed column.
  bool readsAuxiliaryColumn(const Attribute* attribute) const override {
    return readsColumns && EventSpaceModificationLayerForwarding::readsAuxiliaryColumn(attribute);
  }
  void touch() { token_ = Token::make(); }

  int evaluations = 0;
  bool failNext = false;
  bool readsColumns = true;

 private:
  std::string name_;
  Token token_;
};

// The stack takes ownership, and the raw pointer lets the test drive the spy afterwards.
SpyLayer* addSpy(EventSpaceModificationStack* stack, const std::string& name) {
  auto spy = std::make_unique<SpyLayer>(name);
  SpyLayer* raw = spy.get();
  stack->addLayer(std::move(spy));
  return raw;
}

// Opaque ARGB grey with the level in each of red, green and blue, so grey(127) is 0xFF7F7F7F;
// grey(0) equals kBlack, so the lowest level and black look the same.
int64_t grey(int level) { return 0xFF000000LL + int64_t(level) * 0x010101; }
constexpr int64_t kBlack = 0xFF000000LL;

// Each call builds a fresh access, which brings the stack up to date before the colours are read.
std::vector<int64_t> colours(EventSpaceModificationStack* stack) {
  EventSpaceModificationStackAccess access(stack);
  std::vector<int64_t> out;
  for (int i = 0; i < stack->getEventSpace()->getNumEvents(); ++i)
    out.push_back(access.getInt64AttributeValue(&vocabulary::color, i));
  return out;
}

std::vector<double> longitudes(EventSpaceModificationStack* stack) {
  EventSpaceModificationStackAccess access(stack);
  std::vector<double> out;
  for (int i = 0; i < stack->getEventSpace()->getNumEvents(); ++i)
    out.push_back(access.getDoubleAttributeValue(&vocabulary::longitude, i));
  return out;
}

// The moving average exactly as defined, summed in index order.
std::vector<double> naiveSmooth(const std::vector<double>& v, int w) {
  const int n = int(v.size());
  std::vector<double> out(v.size(), 0.);
  for (int i = 0; i < n; ++i) {
    double s = 0.;
    int c = 0;
    // Integer division truncates toward zero: w = 3 gives k from -1 to 1, w = 4 gives -2 to 2, and
    // w = -3 gives 1 to -1, an empty loop.
    for (int k = w / -2; k <= w / 2; ++k) {
      if (i + k < 0 || i + k >= n) continue;
      s += v[size_t(i + k)];
      ++c;
    }
    // A fix whose window holds no index gets 0, and a NaN in the window makes its mean NaN.
    out[size_t(i)] = c ? s / c : 0.;
  }
  return out;
}

}  // namespace

// A new stack has only the Input layer, which serves the sorted fixes and the space's slots;
// colour exists only once a colouring layer adds it, and an attribute without a source throws
// logic_error.
TEST(ModificationStack, NewStackReadsTheEventSpaceThroughInput) {
  const auto es = makeSpace({{20, 8.0, 47.0}, {10, 7.0, 46.0}});
  es->addAuxiliaryData(vocabulary::height, {1, 1}, {100., 120.5});
  EventSpaceModificationStack* stack = es->getModificationStack();
  ASSERT_EQ(stack->getNumLayers(), 1);
  EXPECT_TRUE(stack->hasLayer("Input"));
  EXPECT_EQ(stack->getLayer("Input")->getName(), "Input");
  EXPECT_EQ(stack->getLayer("Smoothing"), nullptr);

  EventSpaceModificationStackAccess access(stack);
  EXPECT_EQ(access.getTimestampAttributeValue(&vocabulary::timestamp, 0), 10);
  EXPECT_EQ(access.getDoubleAttributeValue(&vocabulary::longitude, 1), 8.0);
  EXPECT_EQ(access.getDoubleAttributeValue(&vocabulary::latitude, 0), 46.0);
  EXPECT_EQ(access.getDoubleAttributeValue(&vocabulary::height, 1), 120.5);
  EXPECT_TRUE(access.isAttributeAvailable(&vocabulary::height));
  EXPECT_FALSE(access.isAttributeAvailable(&vocabulary::color));
  EXPECT_THROW(access.getDoubleAttributeValue(&vocabulary::temperature, 0), std::logic_error);
  EXPECT_NE(access.getCacheToken(), Token());

  // Removing an absent layer changes nothing but the recorded tokens.
  const Token before = access.getCacheToken();
  stack->removeLayer("Smoothing");
  EXPECT_EQ(stack->getNumLayers(), 1);
  EventSpaceModificationStackAccess again(stack);
  EXPECT_EQ(again.getDoubleAttributeValue(&vocabulary::longitude, 1), 8.0);
  EXPECT_EQ(EventSpaceModificationStackAccess(stack).getCacheToken(), again.getCacheToken());
  EXPECT_NE(before, Token());
}

// Made tokens grow and differ from the default-constructed token.
TEST(ModificationStack, TokensAreUniqueAndNeverZero) {
  const Token a = Token::make();
  const Token b = Token::make();
  EXPECT_NE(a, b);
  EXPECT_NE(a, Token());
  EXPECT_GT(b.value(), a.value());
}

// Three spies over Input; the first access evaluates each once.
TEST(ModificationStack, EvaluatesOnlyChangedLayersAndThoseAbove) {
  const auto es = makeSpaceAt({10, 20, 30});
  EventSpaceModificationStack* stack = es->getModificationStack();
  SpyLayer* a = addSpy(stack, "A");
  SpyLayer* b = addSpy(stack, "B");
  SpyLayer* c = addSpy(stack, "C");

  const Token t1 = EventSpaceModificationStackAccess(stack).getCacheToken();
  EXPECT_EQ(a->evaluations, 1);
  EXPECT_EQ(b->evaluations, 1);
  EXPECT_EQ(c->evaluations, 1);

  // Nothing changed: no evaluation, same token.
  const Token t2 = EventSpaceModificationStackAccess(stack).getCacheToken();
  EXPECT_EQ(t2, t1);
  EXPECT_EQ(a->evaluations + b->evaluations + c->evaluations, 3);

  // A change in the middle re-evaluates it and everything above, not below; the access's
  // token changes although the top layer's own token did not.
  b->touch();
  const Token t3 = EventSpaceModificationStackAccess(stack).getCacheToken();
  EXPECT_EQ(a->evaluations, 1);
  EXPECT_EQ(b->evaluations, 2);
  EXPECT_EQ(c->evaluations, 2);
  EXPECT_NE(t3, t2);

  c->touch();
  // A temporary access built only for its side effect of updating the stack.
  EventSpaceModificationStackAccess{stack};
  EXPECT_EQ(b->evaluations, 2);
  EXPECT_EQ(c->evaluations, 3);

  // Invalidation and changes of the layer list evaluate every layer once more.
  stack->invalidateLayerConsistency();
  EventSpaceModificationStackAccess{stack};
  EXPECT_EQ(a->evaluations, 2);
  EXPECT_EQ(c->evaluations, 4);
  stack->removeLayer("B");
  const Token t4 = EventSpaceModificationStackAccess(stack).getCacheToken();
  EXPECT_EQ(a->evaluations, 3);
  EXPECT_EQ(c->evaluations, 5);
  EXPECT_FALSE(stack->hasLayer("B"));
  EXPECT_NE(t4, t3);
}

// B's failure escapes the access constructor after the stack token has moved on, so the next
// access evaluates B again: once at the start, once failing, once on the retry, while A stays at
// one.
TEST(ModificationStack, FailedEvaluationPropagatesAndIsRetried) {
  const auto es = makeSpaceAt({10, 20});
  EventSpaceModificationStack* stack = es->getModificationStack();
  SpyLayer* a = addSpy(stack, "A");
  SpyLayer* b = addSpy(stack, "B");
  EventSpaceModificationStackAccess{stack};
  const Token good = EventSpaceModificationStackAccess(stack).getCacheToken();

  b->touch();
  b->failNext = true;
  EXPECT_THROW(EventSpaceModificationStackAccess{stack}, std::runtime_error);
  EXPECT_NE(stack->getStackToken(), good);
  EventSpaceModificationStackAccess{stack};  // retried, A is not re-evaluated
  EXPECT_EQ(a->evaluations, 1);
  EXPECT_EQ(b->evaluations, 3);
}

// Window 3 averages each fix with its neighbours, and the ends with the one neighbour they have:
// (0 + 3) / 2 = 1.5 and (6 + 9) / 2 = 7.5; latitude is smoothed the same way, (10 + 20) / 2 = 15.
TEST(ModificationStack, SmoothingAveragesACentredWindow) {
  const auto es = makeSpace({{0, 0., 10.}, {1, 3., 20.}, {2, 6., 30.}, {3, 9., 40.}});
  EventSpaceModificationStack* stack = es->getModificationStack();
  EventSpaceModificationStackUtils::enableSmoothing(stack, true, 3);
  ASSERT_TRUE(stack->hasLayer("Smoothing"));
  EXPECT_EQ(longitudes(stack), (std::vector<double>{1.5, 3., 6., 7.5}));
  {
    EventSpaceModificationStackAccess access(stack);
    EXPECT_EQ(access.getDoubleAttributeValue(&vocabulary::latitude, 0), 15.);
    EXPECT_EQ(access.getTimestampAttributeValue(&vocabulary::timestamp, 3), 3);  // forwarded
    // Minimum and maximum stay those of the raw track.
    EXPECT_EQ(stack->getTopLayer()->getDoubleAttributeMin(&vocabulary::longitude), 0.);
    EXPECT_EQ(stack->getTopLayer()->getNumEvents(), 4);
  }

  // Windows follow naiveSmooth: 0, 1 and -1 leave the track as is, 2 acts like 3, 4 covers five
  // places so fix 1 gets (0 + 3 + 6 + 9) / 4 = 4.5, 100 covers all four, and -3 selects none,
  // giving 0.
  const std::pair<int, std::vector<double>> cases[] = {
      {0, {0., 3., 6., 9.}},
      {1, {0., 3., 6., 9.}},
      {2, {1.5, 3., 6., 7.5}},
      {4, {3., 4.5, 4.5, 6.}},  // an even window covers w + 1 fixes
      {100, {4.5, 4.5, 4.5, 4.5}},
      {-1, {0., 3., 6., 9.}},
      {-3, {0., 0., 0., 0.}},  // no event qualifies
  };
  for (const auto& c : cases) {
    EventSpaceModificationStackUtils::enableSmoothing(stack, true, c.first);
    EXPECT_EQ(longitudes(stack), c.second) << "window " << c.first;
  }

  // Disabling removes the layer and the raw track returns.
  EventSpaceModificationStackUtils::enableSmoothing(stack, false, 3);
  EXPECT_FALSE(stack->hasLayer("Smoothing"));
  EXPECT_EQ(longitudes(stack), (std::vector<double>{0., 3., 6., 9.}));
  EventSpaceModificationStackUtils::enableSmoothing(stack, false, 3);  // absent: nothing
  EXPECT_EQ(stack->getNumLayers(), 1);
}

// Five thousand pseudo-random values near 170 and, at every seventh index, near -170, with one
// NaN, compared against the direct sum for windows up to longer than the data, within a relative
// 1e-12.
TEST(ModificationStack, LongSmoothingWindowsMatchTheDirectAverage) {
  std::vector<double> v;
  uint32_t seed = 12345;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v.push_back(170.0 + double(seed % 100000) / 1e4 - (i % 7 == 0 ? 340.0 : 0.0));
  }
  v[2500] = std::nan("");
  for (int w : {63, 64, 65, 200, 1001, 20000}) {
    const std::vector<double> fast = EventSpaceModificaitonLayerSmoothingImpl::smooth(v, w);
    const std::vector<double> ref = naiveSmooth(v, w);
    ASSERT_EQ(fast.size(), ref.size());
    for (size_t i = 0; i < v.size(); ++i) {
      if (std::isnan(ref[i])) {
        ASSERT_TRUE(std::isnan(fast[i])) << "w=" << w << " i=" << i;
      } else {
        ASSERT_NEAR(fast[i], ref[i], 1e-12 * std::max(1.0, std::fabs(ref[i]))) << "w=" << w << " i=" << i;
      }
    }
    // A NaN only spoils the windows that contain it.
    if (w / 2 < 2500) EXPECT_FALSE(std::isnan(fast[2500 - size_t(w / 2) - 1])) << w;
  }
  // Short windows are summed exactly as defined.
  const std::vector<double> s9 = EventSpaceModificaitonLayerSmoothingImpl::smooth(v, 9);
  const std::vector<double> r9 = naiveSmooth(v, 9);
  for (size_t i = 0; i < v.size(); ++i)
    if (!std::isnan(r9[i])) ASSERT_EQ(s9[i], r9[i]) << i;
}

// By point index the level is i / (n - 1) * 255 truncated, so 127.5 for the middle fix reads 127.
// By time it is (t - first) / (last - first) * 255, so 2000 gives 1000 / 3000 * 255 = 85.
TEST(ModificationStack, ColoringByPointIndexAndTimestamp) {
  const auto es = makeSpaceAt({1000, 2000, 4000});
  EventSpaceModificationStack* stack = es->getModificationStack();
  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorPointIndex);
  {
    EventSpaceModificationStackAccess access(stack);
    EXPECT_TRUE(access.isAttributeAvailable(&vocabulary::color));
  }
  EXPECT_EQ(colours(stack), (std::vector<int64_t>{grey(0), grey(127), grey(255)}));
  EXPECT_EQ(grey(255), 0xFFFFFFFFLL);  // no sign extension

  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorTimestamp);
  EXPECT_EQ(colours(stack), (std::vector<int64_t>{grey(0), grey(85), grey(255)}));

  // The default mode and the annotation mode colour every fix black.
  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorDefault);
  EXPECT_EQ(colours(stack), (std::vector<int64_t>(3, kBlack)));
  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorAnnotation);  // not an attribute mode
  EXPECT_EQ(colours(stack), (std::vector<int64_t>(3, kBlack)));

  // Disabling removes the layer, and with it the colour attribute.
  EventSpaceModificationStackUtils::enableColoring(stack, false, ColorDefault);
  EXPECT_FALSE(stack->hasLayer("Coloring"));
  EXPECT_FALSE(EventSpaceModificationStackAccess(stack).isAttributeAvailable(&vocabulary::color));

  // A track of one fix is black in every mode.
  const auto single = makeSpaceAt({5});
  EventSpaceModificationStackUtils::enableColoring(single->getModificationStack(), true, ColorPointIndex);
  // With one fix the index and time ranges are zero, and a zero range gives black.
  EXPECT_EQ(colours(single->getModificationStack()), (std::vector<int64_t>{kBlack}));
  EventSpaceModificationStackUtils::enableColoring(single->getModificationStack(), true, ColorTimestamp);
  EXPECT_EQ(colours(single->getModificationStack()), (std::vector<int64_t>{kBlack}));
}

// Each mode scales its column from the minimum to the maximum onto 0..255, truncating, as the
// expected values show.
TEST(ModificationStack, ColoringByAttributes) {
  const auto es = makeSpaceAt({10, 20, 30, 40, 50});
  EventSpaceModificationStack* stack = es->getModificationStack();
  const double nan = std::nan("");
  es->addAuxiliaryData(vocabulary::height, {1, 1, 1, 1, 1}, {100., 200., nan, 150., 300.});
  es->addAuxiliaryData(vocabulary::temperature, {1, 1, 1, 1, 1}, {7., 7., 7., 7., 7.});
  es->addAuxiliaryData(vocabulary::batteryVoltage, {1, 1, 1, 1, 0}, {3600., 3700., 3800., 3900., 5000.});
  es->addAuxiliaryData(vocabulary::dbbmmAverageWindowVariance, {1, 1, 1, 1, 1}, {0., 1., 2., 3., 4.});

  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorHeight);
  // (v - 100) / 200 * 255; the NaN height is black.
  EXPECT_EQ(colours(stack), (std::vector<int64_t>{grey(0), grey(127), kBlack, grey(63), grey(255)}));

  // All temperatures equal 7, a zero range, so every fix is black.
  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorTemperature);  // zero range
  EXPECT_EQ(colours(stack), (std::vector<int64_t>(5, kBlack)));

  // The invalid last value still lies above the maximum of the valid ones: out of range, black.
  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorBatteryVoltage);
  // The range is over the valid values 3600..3900: 3700 gives 100 / 300 * 255 = 85.
  EXPECT_EQ(colours(stack), (std::vector<int64_t>{grey(0), grey(85), grey(170), grey(255), kBlack}));

  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorDbbmmAverageWindowVariance);
  // 0..4 in steps of 63.75 gives 63, 127 and 191 after truncation.
  EXPECT_EQ(colours(stack), (std::vector<int64_t>{grey(0), grey(63), grey(127), grey(191), grey(255)}));

  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorSpeedOverGround);  // no speed slot
  EXPECT_EQ(colours(stack), (std::vector<int64_t>(5, kBlack)));

  // A slot added later shows on the next read without any explicit update.
  es->addAuxiliaryData(vocabulary::speedOverGround, {1, 1, 1, 1, 1}, {0., 0., 0., 0., 10.});
  // The zeros map to grey(0), which equals kBlack, and 10 maps to 255.
  EXPECT_EQ(colours(stack), (std::vector<int64_t>{kBlack, kBlack, kBlack, kBlack, grey(255)}));
}

// Smoothing, colouring and a spy on top make four layers with Input.
TEST(ModificationStack, UpdatesReEvaluateAndChangeTheAccessToken) {
  const auto es = makeSpace({{0, 0., 0.}, {1, 3., 0.}, {2, 6., 0.}, {3, 9., 0.}});
  EventSpaceModificationStack* stack = es->getModificationStack();
  EventSpaceModificationStackUtils::enableSmoothing(stack, true, 3);
  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorPointIndex);
  SpyLayer* top = addSpy(stack, "Spy");
  ASSERT_EQ(stack->getNumLayers(), 4);

  const Token t1 = EventSpaceModificationStackAccess(stack).getCacheToken();
  EXPECT_EQ(top->evaluations, 1);

  // A smoothing change below the colouring and spy layers: both above are evaluated and
  // the access's token changes, so a draw cache does not keep the old track.
  EventSpaceModificationStackUtils::enableSmoothing(stack, true, 5);
  EventSpaceModificationStackAccess access(stack);
  EXPECT_EQ(top->evaluations, 2);
  EXPECT_NE(access.getCacheToken(), t1);
  // Window 5 averages fixes 0, 1 and 2 for the first fix: (0 + 3 + 6) / 3 = 3.
  EXPECT_EQ(access.getDoubleAttributeValue(&vocabulary::longitude, 0), 3.);

  // Unchanged settings still take a new token: one more evaluation.
  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorPointIndex);
  const Token t3 = EventSpaceModificationStackAccess(stack).getCacheToken();
  EXPECT_EQ(top->evaluations, 3);
  EXPECT_NE(t3, access.getCacheToken());
  EXPECT_EQ(EventSpaceModificationStackAccess(stack).getCacheToken(), t3);
  EXPECT_EQ(top->evaluations, 3);

  // Switching off a layer that is not there costs nothing.
  EventSpaceModificationStackUtils::enableSmoothing(stack, true, 5);
  EventSpaceModificationStackUtils::enableSmoothing(stack, false, 5);
  EventSpaceModificationStackAccess{stack};
  EXPECT_EQ(top->evaluations, 4);
  EventSpaceModificationStackUtils::enableSmoothing(stack, false, 5);
  // Disabling an absent layer leaves the token alone, and two accesses in a row agree.
  EXPECT_EQ(EventSpaceModificationStackAccess(stack).getCacheToken(), EventSpaceModificationStackAccess(stack).getCacheToken());
  EXPECT_EQ(top->evaluations, 4);
  EXPECT_EQ(stack->getNumLayers(), 3);
}

// A column change evaluates again only the layers that read the column (and those above
// them); a column no layer reads keeps the stack's token, so the map keeps its projected track.
TEST(ModificationStack, ColumnChangesRenewTheTokenOnlyWhereALayerReadsTheColumn) {
  // Each case builds a fresh space and stack, changes a column the colouring may read, and checks
  // whether each change renews the access token.
  struct Case {
    const char* what;
    bool smoothing;
    ColorTrackBy colouring;  // ColorDefault: no colouring layer
    bool topReadsColumns;    // a layer that does not tell which columns it reads
    bool renewed;
  };
  const Case cases[] = {
      {"input only", false, ColorDefault, false, false},
      {"smoothing", true, ColorDefault, false, false},
      {"colouring by another column", true, ColorHeight, false, false},
      {"colouring by time", false, ColorTimestamp, false, false},
      {"colouring by the column", true, ColorDbbmmAverageWindowVariance, false, true},
      {"a layer that may read any column", false, ColorDefault, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto es = makeSpace({{0, 0., 0.}, {1, 3., 0.}, {2, 6., 0.}});
    es->addAuxiliaryData(vocabulary::height, {1, 1, 1}, {1., 2., 3.});
    EventSpaceModificationStack* stack = es->getModificationStack();
    EventSpaceModificationStackUtils::enableSmoothing(stack, c.smoothing, 3);
    // ColorDefault means disabling, which on a new stack removes nothing.
    EventSpaceModificationStackUtils::enableColoring(stack, c.colouring != ColorDefault, c.colouring);
    SpyLayer* top = addSpy(stack, "Spy");
    top->readsColumns = c.topReadsColumns;
    // The first read evaluates every layer, the spy once.
    const Token before = EventSpaceModificationStackAccess(stack).getCacheToken();
    ASSERT_EQ(top->evaluations, 1);

    // Added, replaced and removed.
    es->addAuxiliaryData(vocabulary::dbbmmAverageWindowVariance, {1, 1, 1}, {0., 1., 2.});
    const Token added = EventSpaceModificationStackAccess(stack).getCacheToken();
    // Of the cases here, only colouring by this column or a spy deferring to the forwarding base
    // renews the token.
    EXPECT_EQ(added != before, c.renewed);
    if (c.colouring == ColorDbbmmAverageWindowVariance)
      EXPECT_EQ(colours(stack), (std::vector<int64_t>{grey(0), grey(127), grey(255)}));
    es->addOrReplaceAuxiliaryData(vocabulary::dbbmmAverageWindowVariance, {2., 1., 0.});
    const Token replaced = EventSpaceModificationStackAccess(stack).getCacheToken();
    EXPECT_EQ(replaced != added, c.renewed);
    if (c.colouring == ColorDbbmmAverageWindowVariance)
      EXPECT_EQ(colours(stack), (std::vector<int64_t>{grey(255), grey(127), grey(0)}));
    es->removeAuxiliaryData(vocabulary::dbbmmAverageWindowVariance);
    EXPECT_EQ(EventSpaceModificationStackAccess(stack).getCacheToken() != replaced, c.renewed);
    // The layer on top is evaluated again once per read after each change that renewed the token.
    EXPECT_EQ(top->evaluations, c.renewed ? 4 : 1);

    // Whatever the layers, the new column reads through the stack at once.
    es->addAuxiliaryData(vocabulary::temperature, {1, 1, 1}, {5., 6., 7.});
    EventSpaceModificationStackAccess access(stack);
    EXPECT_TRUE(access.isAttributeAvailable(&vocabulary::temperature));
    EXPECT_EQ(access.getDoubleAttributeValue(&vocabulary::temperature, 2), 7.);
  }
}
