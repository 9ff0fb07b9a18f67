/*
 * Tests the colouring that enableColoring installs on an event space's modification stack: each
 * GPS event gets, in the vocabulary::color attribute, the registry colour of the annotation chosen
 * for its timestamp. The fixture clears the static AnnotationCategories registry around each test,
 * defines three coloured categories and builds two one-second bursts at 0 and 5000 ms. Cases cover
 * which of several covering annotations wins, how burst, sample and timestamp granularities map to
 * time, re-evaluation when the set's version changes, argument checks, and a random comparison
 * against a direct rule.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "annotation/AnnotationCategories.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "annotation/EventSpaceColoringByAnnotation.h"
#include "model/Attribute.h"
#include "model/BurstSpace.h"
#include "model/EventSpace.h"
#include "model/EventSpaceModificationStack.h"
#include "model/EventSpaceModificationStackUtils.h"
#include "model/vocabulary.h"

namespace {

// Expected colour attribute values as int64. While the set has entries, uncovered events and
// events with an unknown category get kBlack; an empty set gives 0 instead.
constexpr int64_t kBlack = 0xFF000000LL;
constexpr int64_t kRed = 0xFFFF0000LL;
constexpr int64_t kGreen = 0xFF00FF00LL;
constexpr int64_t kBlue = 0xFF0000FFLL;

using G = BurstAnnotation::AnnotationGranularity;

// Every event gets the same coordinates, so only the time differs, and events keep the order of
// the times given.
std::unique_ptr<EventSpace> spaceAt(const std::vector<int64_t>& times) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (int64_t t : times) events.push_back(std::make_unique<GpsData>(GpsData{t, 1.0, 2.0}));
  return std::make_unique<EventSpace>(events, "g", "f.csv");
}

// 20 Hz bursts of 20 samples: each covers one second from its start.
std::unique_ptr<BurstSpace> burstsAt(const std::vector<int64_t>& starts) {
  std::vector<BurstIndexEntry> entries;
  for (size_t k = 0; k < starts.size(); ++k)
    entries.emplace_back(int(k), std::streampos(0), starts[k], 20.0, 20, -1.f, 1.f, -1.f, 1.f, -1.f, 1.f);
  // No data provider is given, so the colouring has only the index entries to work with.
  return std::make_unique<BurstSpace>(entries, std::shared_ptr<IBurstDataProvider>(), BurstSpaceType_ACC,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{}, "g", "f.csv");
}

// Reads the colour attribute of every event through an access object on the stack, which evaluates
// the installed layers.
std::vector<int64_t> colours(EventSpace* es) {
  EventSpaceModificationStackAccess access(es->getModificationStack());
  std::vector<int64_t> out;
  for (int i = 0; i < es->getNumEvents(); ++i) out.push_back(access.getInt64AttributeValue(&vocabulary::color, i));
  return out;
}

class ColoringByAnnotation : public ::testing::Test {
 protected:
  // The registry is static, so it is reset before and after every test to keep categories from
  // carrying over between tests.
  void SetUp() override {
    AnnotationCategories::resetForTesting();
    define("walk", "fast", Qt::red);
    define("behaviour", "rest", Qt::green);
    define("behaviour", "fly", QColor(0, 0, 255, 100));  // made opaque on the track
  }
  void TearDown() override { AnnotationCategories::resetForTesting(); }
  static void define(const std::string& layer, const std::string& category, const QColor& c) {
    AnnotationCategories::findOrCreateCategoryName({layer, category});
    AnnotationCategories::setColorByCategoryName({layer, category}, c);
  }
  // The bursts cover [0, 1000) and [5000, 6000) ms.
  std::unique_ptr<BurstSpace> bursts_ = burstsAt({0, 5000});
};

}  // namespace

// Both annotations start at 0. Up to 49999 both cover the event, and green shows because
// "behaviour" sorts before "walk". The end is exclusive, so at 50000 only walk is left, and at
// 100000 nothing is.
TEST_F(ColoringByAnnotation, SameStartPrefersTheSmallestLayerName) {
  auto es = spaceAt({-1, 0, 30000, 49999, 50000, 70000, 100000});
  BurstSpaceAnnotations set({{"walk", "fast", 0, 100000, G::GRANULARITY_TIMESTAMP},
                             {"behaviour", "rest", 0, 50000, G::GRANULARITY_TIMESTAMP}});
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, &set, bursts_.get());
  EXPECT_EQ(colours(es.get()), (std::vector<int64_t>{kBlack, kGreen, kGreen, kGreen, kRed, kRed, kBlack}));
}

// 10000 lies only in walk; 55000 lies in both, with rest the later start; 60000 is rest's
// exclusive end. That gives red, green, red, red.
TEST_F(ColoringByAnnotation, FixInsideALongAnnotationKeepsItsColourAfterAShorterOne) {
  auto es = spaceAt({10000, 55000, 60000, 70000});
  BurstSpaceAnnotations set({{"walk", "fast", 0, 100000, G::GRANULARITY_TIMESTAMP},
                             {"behaviour", "rest", 50000, 60000, G::GRANULARITY_TIMESTAMP}});
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, &set, bursts_.get());
  // Inside both, the one that started last wins; after it ends the long one shows again.
  EXPECT_EQ(colours(es.get()), (std::vector<int64_t>{kRed, kGreen, kRed, kRed}));
}

// All three start at 0. "behaviour" sorts before "other", and within behaviour the later entry,
// fly, wins. Both events therefore show fly's colour with its alpha raised to full (kBlue).
TEST_F(ColoringByAnnotation, WithinOneLayerTheLaterAnnotationWinsAndColoursAreOpaque) {
  auto es = spaceAt({10, 20});
  BurstSpaceAnnotations set({{"behaviour", "rest", 0, 100, G::GRANULARITY_TIMESTAMP},
                             {"behaviour", "fly", 0, 100, G::GRANULARITY_TIMESTAMP},
                             {"other", "unknown", 0, 100, G::GRANULARITY_TIMESTAMP}});
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, &set, bursts_.get());
  EXPECT_EQ(colours(es.get()), (std::vector<int64_t>{kBlue, kBlue}));

  // A category the registry does not know gets the registry's answer: black.
  BurstSpaceAnnotations unknown({{"other", "unknown", 0, 100, G::GRANULARITY_TIMESTAMP}});
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, &unknown, bursts_.get());
  EXPECT_EQ(colours(es.get()), (std::vector<int64_t>{kBlack, kBlack}));
}

// Burst granularity snaps times to whole bursts. 0..0 covers burst 0 alone, [0, 1000), so 999 is
// red and 1000 is black. In the early case the gap between the bursts is coloured too (1000 and
// 4999 are red), while 6000, past burst 1, stays black.
TEST_F(ColoringByAnnotation, BurstGranularityCoversWholeBursts) {
  auto es = spaceAt({-100, 0, 999, 1000, 4999, 5000, 5999, 6000});
  BurstSpaceAnnotations first({{"walk", "fast", 0, 0, G::GRANULARITY_BURST}});
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, &first, bursts_.get());
  EXPECT_EQ(colours(es.get()),
            (std::vector<int64_t>{kBlack, kRed, kRed, kBlack, kBlack, kBlack, kBlack, kBlack}));

  // Starting before the first burst: from the first burst to the end of the last one.
  BurstSpaceAnnotations early({{"walk", "fast", -500, 5000, G::GRANULARITY_BURST}});
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, &early, bursts_.get());
  EXPECT_EQ(colours(es.get()), (std::vector<int64_t>{kBlack, kRed, kRed, kRed, kRed, kRed, kRed, kBlack}));

  // Starting after burst 0 has ended: the interval begins with the next burst.
  BurstSpaceAnnotations late({{"walk", "fast", 2000, 5000, G::GRANULARITY_BURST}});
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, &late, bursts_.get());
  EXPECT_EQ(colours(es.get()), (std::vector<int64_t>{kBlack, kBlack, kBlack, kBlack, kBlack, kRed, kRed, kBlack}));

  // Entirely before the bursts: skipped.
  BurstSpaceAnnotations before({{"walk", "fast", -900, -500, G::GRANULARITY_BURST}});
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, &before, bursts_.get());
  EXPECT_EQ(colours(es.get()), std::vector<int64_t>(8, kBlack));
}

// Events at 249 and 550 fall just outside the sample interval. The sample annotation between the
// bursts is placed nowhere (3000 stays black) instead of throwing. The timestamp annotation
// 5100..5100 is empty under the exclusive end, so 5100 stays black too.
TEST_F(ColoringByAnnotation, SampleGranularityIsPlacedThroughTheBurstSpaceAndNeverThrows) {
  auto es = spaceAt({249, 250, 549, 550, 3000, 5100});
  // Samples 5 to 10 of burst 0 (50 ms apart): up to the end of sample 10 at 550 ms.
  BurstSpaceAnnotations set({{"walk", "fast", 250, 500, G::GRANULARITY_SAMPLE},
                             {"behaviour", "rest", 2500, 3000, G::GRANULARITY_SAMPLE},  // between bursts
                             {"behaviour", "fly", 5100, 5100, G::GRANULARITY_TIMESTAMP}});
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, &set, bursts_.get());
  std::vector<int64_t> c;
  ASSERT_NO_THROW(c = colours(es.get()));
  EXPECT_EQ(c, (std::vector<int64_t>{kBlack, kRed, kRed, kBlack, kBlack, kBlack}));
}

// With an empty set the attribute exists but every value is 0. The layer tracks the set itself:
// addAnnotation alone changes the stack's cache token, and turning colouring off removes the layer
// named "Coloring by annotation".
TEST_F(ColoringByAnnotation, FollowsTheSetsVersionAndAnEmptySetGivesNoColours) {
  auto es = spaceAt({10, 20});
  BurstSpaceAnnotations set({});
  EventSpaceModificationStack* stack = es->getModificationStack();
  EventSpaceModificationStackUtils::enableColoring(stack, true, &set, bursts_.get());
  EXPECT_EQ(colours(es.get()), (std::vector<int64_t>{0, 0}));
  EXPECT_TRUE(EventSpaceModificationStackAccess(stack).isAttributeAvailable(&vocabulary::color));

  // The token is taken before the change so the test can see that adding an annotation invalidates
  // the stack's cache with no further enableColoring call.
  const auto t1 = EventSpaceModificationStackAccess(stack).getCacheToken();
  set.addAnnotation({"walk", "fast", 15, 30, G::GRANULARITY_TIMESTAMP});
  EventSpaceModificationStackAccess after(stack);
  EXPECT_NE(after.getCacheToken(), t1);
  EXPECT_EQ(colours(es.get()), (std::vector<int64_t>{kBlack, kRed}));
  // Reading the colours again does not change the token, so the layer re-evaluates only on a new
  // set version.
  EXPECT_EQ(EventSpaceModificationStackAccess(stack).getCacheToken(), after.getCacheToken());

  EventSpaceModificationStackUtils::enableColoring(stack, false, nullptr, nullptr);
  EXPECT_FALSE(stack->hasLayer("Coloring by annotation"));
}

// A null set or a null burst space throws invalid_argument naming the missing argument, and the
// stack stays at one layer. A rejected call after a successful one leaves the installed layer and
// its cache token as they were.
TEST_F(ColoringByAnnotation, MissingSetOrBurstSpaceIsRejectedAndLeavesTheStack) {
  auto es = spaceAt({10});
  BurstSpaceAnnotations set({});
  EventSpaceModificationStack* stack = es->getModificationStack();
  // Returns the invalid_argument message, or an empty string when nothing was thrown; other
  // exception types pass through.
  auto text = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(text([&] { EventSpaceModificationStackUtils::enableColoring(stack, true, nullptr, bursts_.get()); }),
            "expected IBurstSpaceAnnotations");
  EXPECT_EQ(text([&] { EventSpaceModificationStackUtils::enableColoring(stack, true, &set, nullptr); }),
            "expected BurstSpace");
  EXPECT_EQ(stack->getNumLayers(), 1);

  EventSpaceModificationStackUtils::enableColoring(stack, true, &set, bursts_.get());
  const auto token = EventSpaceModificationStackAccess(stack).getCacheToken();
  EXPECT_EQ(text([&] { EventSpaceModificationStackUtils::enableColoring(stack, true, &set, nullptr); }),
            "expected BurstSpace");
  EXPECT_EQ(EventSpaceModificationStackAccess(stack).getCacheToken(), token);  // unchanged, no re-evaluation
}

// Checks 3000 random event times against 300 timestamp annotations using the rule written out
// below. Among annotations with start <= t < end, only those with the latest start count. Within a
// layer the later one in set order wins, and across layers the smallest layer name wins. The seed
// is fixed, so every run sees the same data.
TEST_F(ColoringByAnnotation, AgreesWithTheRuleOnRandomAnnotations) {
  std::mt19937 rng(7);
  std::vector<int64_t> times;
  for (int i = 0; i < 3000; ++i) times.push_back(int64_t(rng() % 100000));
  auto es = spaceAt(times);
  const std::string layers[] = {"walk", "behaviour"};
  const std::string cats[] = {"rest", "fly"};
  std::vector<BurstAnnotation> anns;
  for (int k = 0; k < 300; ++k) {
    const int64_t s = int64_t(rng() % 100000) / 100 * 100;  // shared starts happen
    const int64_t len = int64_t(rng() % 20000);
    const int l = int(rng() % 2);
    // walk only uses fast, and behaviour uses rest or fly, so every chosen pair has a colour in
    // colourOf and at() never throws. A length of 0 gives an annotation that covers nothing.
    anns.push_back({layers[l], l == 0 ? "fast" : cats[rng() % 2], s, s + len, G::GRANULARITY_TIMESTAMP});
  }
  BurstSpaceAnnotations set(anns);
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, &set, bursts_.get());
  const std::vector<int64_t> got = colours(es.get());

  const std::map<std::string, int64_t> colourOf = {{"walk|fast", kRed}, {"behaviour|rest", kGreen},
                                                   {"behaviour|fly", kBlue}};
  for (int i = 0; i < es->getNumEvents(); ++i) {
    const int64_t t = es->getTimestamps()[size_t(i)];
    int64_t latest = std::numeric_limits<int64_t>::min();
    for (const auto& a : anns)
      if (a.start <= t && t < a.end) latest = std::max(latest, a.start);
    // Map assignment keeps the last covering annotation per layer, and begin() yields the smallest
    // layer name.
    std::map<std::string, const BurstAnnotation*> perLayer;
    for (const auto& a : anns)
      if (a.start == latest && a.start <= t && t < a.end) perLayer[a.layer] = &a;
    const int64_t want =
        perLayer.empty() ? kBlack : colourOf.at(perLayer.begin()->second->layer + "|" + perLayer.begin()->second->category);
    ASSERT_EQ(got[size_t(i)], want) << "t=" << t;
  }
}
