/*
 * Tests an event space built from GPS fixes, its auxiliary columns and two readers of it. The
 * space takes over the fixes, sorts them by time and derives a bounding box and time range;
 * auxiliary slots hold a value and a validity flag per fix, with minimum and maximum over valid
 * values. EventSpaceAttributeAccess answers by descriptor from the fixes or a slot, and
 * EventSpaceSampler2 folds one slot over the fixes in force within a time window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "EventSpaceTestSupport.h"
#include "model/Attribute.h"
#include "model/EventSpaceAttributeAccess.h"
#include "model/EventSpaceModificationStack.h"
#include "model/EventSpaceSampler2.h"
#include "model/vocabulary.h"

using eventspacetest::makeSpace;
using eventspacetest::makeSpaceAt;

namespace {

// Values of empty extremes: an empty box and an all-invalid column report the double maximum as
// minimum and its negative as maximum.
constexpr double kDblMax = std::numeric_limits<double>::max();
const double kNaN = std::nan("");

// Returns the what() text of any std::exception f throws, or a marker text when it returns
// normally, so messages can be compared with EXPECT_EQ.
template <typename F>
std::string thrownText(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<nothing thrown>";
}

}  // namespace

// The fixes arrive unsorted with one NaN latitude; the space keeps them sorted by time, with
// longitude as x and latitude as y of the box.
TEST(EventSpace, SortsFixesAndBuildsIndexBoxAndRange) {
  std::vector<std::unique_ptr<GpsData>> events;
  events.push_back(std::make_unique<GpsData>(GpsData{30, 5.0, 40.0}));
  events.push_back(std::make_unique<GpsData>(GpsData{10, -3.0, kNaN}));
  events.push_back(std::make_unique<GpsData>(GpsData{20, 7.5, 41.0}));
  EventSpace es(events, "stork", "file.csv");

  for (const auto& e : events) EXPECT_EQ(e, nullptr);  // taken over
  EXPECT_EQ(es.getNumEvents(), 3);
  EXPECT_EQ(es.getTimestamps(), (std::vector<int64_t>{10, 20, 30}));
  EXPECT_EQ(es.getEvent(0).longitude, -3.0);
  EXPECT_EQ(es.getEvents()[2]->latitude, 40.0);
  EXPECT_EQ(es.getFirstTimestamp(), 10);
  EXPECT_EQ(es.getLastTimestamp(), 30);
  const bounding_box box = es.getBoundingBox();
  EXPECT_EQ(box.xmin, -3.0);
  EXPECT_EQ(box.xmax, 7.5);
  EXPECT_EQ(box.ymin, 40.0);  // the NaN latitude is left out
  EXPECT_EQ(box.ymax, 41.0);
  EXPECT_EQ(es.getGroupingName(), "stork");
  EXPECT_EQ(es.getFileName(), "file.csv");
  EXPECT_NE(es.getIdentity(), Identity::NoIdentity);
  // Each space gets its own identity, distinct from NoIdentity and from any other space's.
  EXPECT_NE(makeSpaceAt({1})->getIdentity(), es.getIdentity());
  ASSERT_NE(es.getModificationStack(), nullptr);
}

// findEventNoByTime returns the first fix at a matching time, else the last one before it, and -1
// before the first fix: 20 gives 1, the first of the two 20s, and 25 gives 2. The int64 extremes
// are handled without overflow.
TEST(EventSpace, FindEventNoByTimeAroundDuplicatesAndOutsideTheRange) {
  const auto es = makeSpaceAt({20, 10, 30, 20});
  EXPECT_EQ(es->getTimestamps(), (std::vector<int64_t>{10, 20, 20, 30}));  // both 20s kept
  const std::pair<int64_t, int> cases[] = {{9, -1}, {10, 0}, {15, 0}, {20, 1}, {25, 2}, {30, 3}, {1000, 3},
                                           {std::numeric_limits<int64_t>::min(), -1},
                                           {std::numeric_limits<int64_t>::max(), 3}};
  for (const auto& c : cases) EXPECT_EQ(es->findEventNoByTime(c.first), c.second) << "t=" << c.first;
}

// Without fixes the time range and box keep their starting values, an inverted box that isEmpty
// reports as empty.
TEST(EventSpace, EmptySpaceKeepsStartValues) {
  const auto es = makeSpaceAt({});
  EXPECT_EQ(es->getNumEvents(), 0);
  EXPECT_EQ(es->findEventNoByTime(0), -1);
  EXPECT_EQ(es->getFirstTimestamp(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(es->getLastTimestamp(), std::numeric_limits<int64_t>::min());
  const bounding_box box = es->getBoundingBox();
  EXPECT_EQ(box.xmin, kDblMax);
  EXPECT_EQ(box.ymin, kDblMax);
  EXPECT_EQ(box.xmax, -kDblMax);
  EXPECT_EQ(box.ymax, -kDblMax);
  EXPECT_TRUE(box.isEmpty());
}

// The name check runs before the size checks, and both the flag and the value column must have one
// entry per fix; every refusal throws invalid_argument and adds no slot.
TEST(EventSpace, AddAuxiliaryDataRejectsDuplicatesBeforeSizesAndWrongSizes) {
  const auto es = makeSpaceAt({10, 20, 30});
  es->addAuxiliaryData(vocabulary::height, {1, 1, 1}, {1., 2., 3.});

  // The duplicate is reported even though the sizes are wrong too.
  EXPECT_EQ(thrownText([&] { es->addAuxiliaryData(vocabulary::height, {1}, {1.}); }),
            "auxiliary data with name already exists");
  EXPECT_THROW(es->addAuxiliaryData(vocabulary::height, {1, 1, 1}, {1., 2., 3.}), std::invalid_argument);
  EXPECT_EQ(thrownText([&] { es->addAuxiliaryData(vocabulary::temperature, {1, 1}, {1., 2., 3.}); }),
            "auxiliary data has wrong size");
  EXPECT_EQ(thrownText([&] { es->addAuxiliaryData(vocabulary::temperature, {1, 1, 1}, {1., 2., 3., 4.}); }),
            "auxiliary data has wrong size");
  EXPECT_THROW(es->addAuxiliaryData(vocabulary::temperature, {1, 1}, {1., 2., 3.}), std::invalid_argument);
  EXPECT_EQ(es->getNumAuxiliaryAttributes(), 1);
  EXPECT_EQ(es->findAuxiliaryIndex(&vocabulary::temperature), -1);

  // Columns passed as lvalues are copied; handed-over ones a throw leaves with the caller.
  std::vector<char> valid{1, 0, 1};
  std::vector<double> values{4., 5., 6.};
  std::vector<double> shortValues{4., 5.};
  EXPECT_THROW(es->addAuxiliaryData(vocabulary::temperature, std::move(valid), std::move(shortValues)),
               std::invalid_argument);
  EXPECT_EQ(valid, (std::vector<char>{1, 0, 1}));
  EXPECT_EQ(shortValues, (std::vector<double>{4., 5.}));
  es->addAuxiliaryData(vocabulary::temperature, valid, values);
  EXPECT_EQ(values, (std::vector<double>{4., 5., 6.}));
  EXPECT_EQ(es->getAuxiliaryValues()[1], values);
  EXPECT_EQ(es->getAuxiliaryValid()[1], valid);
}

// Extremes count only entries with a nonzero flag whose value is not NaN: height keeps just 5, the
// all-invalid temperature keeps the empty values, and char(255) counts as valid, so battery spans
// -4 to 9. The temperature slot carries the cut-off property shown.
TEST(EventSpace, MinimumAndMaximumCountOnlyValidNonNaNValues) {
  const auto es = makeSpaceAt({10, 20, 30});
  es->addAuxiliaryData(vocabulary::height, {1, 1, 0}, {5., kNaN, 1.});
  es->addAuxiliaryData(vocabulary::temperature, {0, 0, 0}, {5., 2., 1.});
  es->addAuxiliaryData(vocabulary::batteryVoltage, {char(255), 1, 1}, {-4., 2., 9.});
  EXPECT_EQ(es->getAuxiliaryMin()[0], 5.);
  EXPECT_EQ(es->getAuxiliaryMax()[0], 5.);
  EXPECT_EQ(es->getAuxiliaryMin()[1], kDblMax);
  EXPECT_EQ(es->getAuxiliaryMax()[1], -kDblMax);
  EXPECT_EQ(es->getAuxiliaryMin()[2], -4.);
  EXPECT_EQ(es->getAuxiliaryMax()[2], 9.);
  EXPECT_EQ(es->getAuxiliaryProperties()[1].at("OP_CUT_OFF_LINE"), "OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE");
}

// Replacing an existing column removes its slot and appends a new one at the end, so height moves
// from index 0 to 2, with all flags set to char(255) and extremes recomputed from the new values.
TEST(EventSpace, ReplaceAndRemoveSlots) {
  const auto es = makeSpaceAt({10, 20, 30});
  es->addAuxiliaryData(vocabulary::height, {1, 0, 1}, {1., 2., 3.});
  es->addAuxiliaryData(vocabulary::temperature, {1, 1, 1}, {4., 5., 6.});
  es->addAuxiliaryData(vocabulary::batteryVoltage, {1, 1, 1}, {7., 8., 9.});

  es->addOrReplaceAuxiliaryData(vocabulary::height, {-1., 0., 10.});
  ASSERT_EQ(es->getNumAuxiliaryAttributes(), 3);
  EXPECT_EQ(es->getAuxiliaryAttributes()[0], &vocabulary::temperature);
  EXPECT_EQ(es->getAuxiliaryAttributes()[2], &vocabulary::height);
  EXPECT_EQ(es->getAuxiliaryValues()[2], (std::vector<double>{-1., 0., 10.}));
  EXPECT_EQ(es->getAuxiliaryValid()[2], (std::vector<char>(3, char(255))));
  EXPECT_EQ(es->getAuxiliaryMin()[2], -1.);
  EXPECT_EQ(es->getAuxiliaryMax()[2], 10.);

  // A wrong-size replacement throws and keeps the existing column where it was.
  EXPECT_EQ(thrownText([&] { es->addOrReplaceAuxiliaryData(vocabulary::temperature, {1., 2.}); }),
            "auxiliary data has wrong size");
  ASSERT_EQ(es->getNumAuxiliaryAttributes(), 3);
  EXPECT_EQ(es->getAuxiliaryAttributes()[0], &vocabulary::temperature);
  EXPECT_EQ(es->getAuxiliaryValues()[0], (std::vector<double>{4., 5., 6.}));

  // Replacing a descriptor without a slot adds one.
  es->addOrReplaceAuxiliaryData(vocabulary::speedOverGround, {0., 0., 0.});
  EXPECT_EQ(es->findAuxiliaryIndex(&vocabulary::speedOverGround), 3);

  es->removeAuxiliaryData(vocabulary::dop);  // no slot: nothing happens
  EXPECT_EQ(es->getNumAuxiliaryAttributes(), 4);
  // Removing a slot shifts the later ones down, and every parallel vector shrinks with it.
  es->removeAuxiliaryData(vocabulary::temperature);
  ASSERT_EQ(es->getNumAuxiliaryAttributes(), 3);
  EXPECT_EQ(es->getAuxiliaryAttributes()[0], &vocabulary::batteryVoltage);
  EXPECT_EQ(es->getAuxiliaryValues()[0], (std::vector<double>{7., 8., 9.}));
  EXPECT_EQ(es->getAuxiliaryProperties().size(), 3u);
  EXPECT_EQ(es->getAuxiliaryMin().size(), 3u);
  EXPECT_EQ(es->getAuxiliaryValid().size(), 3u);
}

// For the fix attributes, values come from the sorted fixes and extremes from the bounding box and
// time range; integer getters truncate, so longitude -1.5 reads as -1 and the maximum 8.25 as 8. A
// descriptor without a slot reports unavailable and every getter throws logic_error.
TEST(EventSpaceAttributeAccess, FixAttributesAnswerFromTheFixesAndTheBox) {
  const auto es = makeSpace({{20, 8.25, 47.5}, {10, -1.5, 50.0}});
  EventSpaceAttributeAccess lon(es.get(), &vocabulary::longitude);
  EXPECT_TRUE(lon.isAttributeAvailable());
  EXPECT_EQ(lon.getDoubleAttributeValue(0), -1.5);
  EXPECT_EQ(lon.getDoubleAttributeMin(), -1.5);
  EXPECT_EQ(lon.getDoubleAttributeMax(), 8.25);
  EXPECT_EQ(lon.getInt64AttributeValue(0), -1);  // truncated toward zero
  EXPECT_EQ(lon.getTimestampAttributeMax(), 8);

  EventSpaceAttributeAccess lat(es.get(), &vocabulary::latitude);
  EXPECT_EQ(lat.getDoubleAttributeValue(1), 47.5);
  EXPECT_EQ(lat.getDoubleAttributeMin(), 47.5);
  EXPECT_EQ(lat.getDoubleAttributeMax(), 50.0);

  EventSpaceAttributeAccess ts(es.get(), &vocabulary::timestamp);
  EXPECT_EQ(ts.getTimestampAttributeValue(1), 20);
  EXPECT_EQ(ts.getTimestampAttributeMin(), 10);
  EXPECT_EQ(ts.getInt64AttributeMax(), 20);
  EXPECT_EQ(ts.getDoubleAttributeMax(), 20.0);

  EventSpaceAttributeAccess missing(es.get(), &vocabulary::height);
  EXPECT_FALSE(missing.isAttributeAvailable());
  EXPECT_EQ(thrownText([&] { missing.getDoubleAttributeValue(0); }), "attribute index out of range");
  EXPECT_THROW(missing.getDoubleAttributeMin(), std::logic_error);
  EXPECT_THROW(missing.getTimestampAttributeMax(), std::logic_error);
  EXPECT_THROW(missing.getInt64AttributeValue(0), std::logic_error);
  EXPECT_THROW(missing.getAttributeProperty("OP_CUT_OFF_LINE"), std::logic_error);
  // Same display name, different descriptor: not found.
  es->addAuxiliaryData(vocabulary::speedOverGround, {1, 1}, {1., 2.});
  EXPECT_FALSE(EventSpaceAttributeAccess(es.get(), &vocabulary::speedByLocation).isAttributeAvailable());
}

// Slot values convert by truncation toward zero, -2.7 to -2, also for the minimum; toInt64 maps
// NaN to 0 and clamps values beyond the int64 range to its ends. An unknown property key yields an
// empty string, and the height slot has no valid attribute colour.
TEST(EventSpaceAttributeAccess, SlotValuesTruncateAndPropertiesResolve) {
  const auto es = makeSpaceAt({10, 20});
  es->addAuxiliaryData(vocabulary::height, {1, 1}, {-2.7, 1e300});
  EventSpaceAttributeAccess h(es.get(), &vocabulary::height);
  EXPECT_EQ(h.getDoubleAttributeValue(0), -2.7);
  EXPECT_EQ(h.getTimestampAttributeValue(0), -2);
  EXPECT_EQ(h.getInt64AttributeValue(0), -2);
  EXPECT_EQ(h.getInt64AttributeMin(), -2);
  // Beyond the int64 range the integer getters saturate instead of being undefined.
  EXPECT_EQ(h.getInt64AttributeValue(1), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(h.getAttributeProperty("OP_CUT_OFF_LINE"), "OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE");
  EXPECT_EQ(h.getAttributeProperty("other"), "");
  EXPECT_EQ(EventSpaceAttributeAccess::toInt64(kNaN), 0);
  EXPECT_EQ(EventSpaceAttributeAccess::toInt64(-1e300), std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(es->getAuxiliaryAttributeColor(0).isValid());
}

// The expected numbers fit this rule: first and last are the fixes in force at the window's start
// and end, as findEventNoByTime finds them, and min and max fold the height values from first to
// last. A window starting before the first fix or after the last has no fixes, and the reversed
// 25..15 gives first 1 and last 0, an empty fold with the float extremes.
TEST(EventSpaceSampler2, WindowsCoverTheFixesInForce) {
  const auto es = makeSpaceAt({10, 20, 30});
  es->addAuxiliaryData(vocabulary::height, {1, 1, 1}, {1., 5., 3.});
  constexpr float kFltMax = std::numeric_limits<float>::max();
  struct Case {
    int64_t start, end;
    int first, last;
    float min, max;
  };
  const Case cases[] = {
      {15, 25, 0, 1, 1.f, 5.f},
      {20, 20, 1, 1, 5.f, 5.f},
      {10, 1000, 0, 2, 1.f, 5.f},
      {5, 25, -1, -1, kFltMax, -kFltMax},   // begins before the first fix
      {35, 40, -1, -1, kFltMax, -kFltMax},  // after the last fix
      {25, 15, 1, 0, kFltMax, -kFltMax},    // reversed window
  };
  for (const Case& c : cases) {
    EventSpaceSampler2 s(*es, c.start, c.end, &vocabulary::height);
    float mn = 0, mx = 0;
    s.getAttribute(mn, mx);
    EXPECT_EQ(s.getFirstEventNo(), c.first) << c.start << ".." << c.end;
    EXPECT_EQ(s.getLastEventNo(), c.last) << c.start << ".." << c.end;
    EXPECT_EQ(mn, c.min) << c.start << ".." << c.end;
    EXPECT_EQ(mx, c.max) << c.start << ".." << c.end;
  }
  // getAttributeMin and getAttributeMax report the same fold for 15..25 as getAttribute does.
  EventSpaceSampler2 s(*es, 15, 25, &vocabulary::height);
  EXPECT_EQ(s.getAttributeMin(), 1.f);
  EXPECT_EQ(s.getAttributeMax(), 5.f);
}

// The fold skips the invalid -50 and the NaN, leaving 2 and 4, while getAttributeValue returns
// what is stored.
TEST(EventSpaceSampler2, SkipsInvalidAndNaNValuesAndRejectsMissingSlots) {
  const auto es = makeSpaceAt({10, 20, 30, 40});
  es->addAuxiliaryData(vocabulary::temperature, {1, 0, 1, 1}, {2., -50., kNaN, 4.});
  EventSpaceSampler2 s(*es, 10, 40, &vocabulary::temperature);
  float mn = 0, mx = 0;
  s.getAuxiliaryAttribute(mn, mx);
  EXPECT_EQ(mn, 2.f);
  EXPECT_EQ(mx, 4.f);
  EXPECT_EQ(s.getAttributeValue(1), -50.);  // stored value, whatever its flag

  // The sampler reads only auxiliary slots, so a descriptor without one, including longitude,
  // makes the constructor throw.
  EXPECT_EQ(thrownText([&] { EventSpaceSampler2(*es, 10, 40, &vocabulary::height); }),
            "attribute index out of range");
  // The fixes' own attributes have no slot either.
  EXPECT_THROW(EventSpaceSampler2(*es, 10, 40, &vocabulary::longitude), std::logic_error);
}
