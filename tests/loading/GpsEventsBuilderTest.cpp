// The column store of per-fix attribute values against a plain reference: entries in add order,
// put in time order by a stable sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "loading/GpsEventsBuilder.h"
#include "model/vocabulary.h"

namespace {

using Data = GpsEventsBuilder::AttributeArray::Data;

struct Reference {
  std::vector<Data> data;
  void sort() {
    std::stable_sort(data.begin(), data.end(), [](const Data& a, const Data& b) { return a.timestamp < b.timestamp; });
  }
};

void expectSame(const GpsEventsBuilder::AttributeArray& array, const Reference& ref, const char* what) {
  ASSERT_EQ(array.data.size(), ref.data.size()) << what;
  const std::vector<double> values = array.values();
  const std::vector<char> valid = array.validFlags();
  std::vector<char> valid2;
  std::vector<double> values2;
  array.copyTo(valid2, values2);
  for (size_t k = 0; k < ref.data.size(); ++k) {
    const Data d = array.data[k];
    EXPECT_EQ(d.timestamp, ref.data[k].timestamp) << what << " " << k;
    EXPECT_EQ(d.valid, ref.data[k].valid) << what << " " << k;
    // Bit for bit: -0.0 and 0.0 are different values to keep.
    EXPECT_EQ(std::memcmp(&values[k], &ref.data[k].value, sizeof(double)), 0) << what << " " << k;
    EXPECT_EQ(std::memcmp(&values2[k], &ref.data[k].value, sizeof(double)), 0) << what << " " << k;
    EXPECT_EQ(valid[k], char(ref.data[k].valid)) << what << " " << k;
    EXPECT_EQ(valid2[k], char(ref.data[k].valid)) << what << " " << k;
  }
}

TEST(GpsEventsBuilder, ColumnsMatchAStableSortOfTheirEntries) {
  // Rows as the GPS road adds them (one value per attribute and fix), with some arrays that
  // leave the rows (a value at another time, a missing value), runs of one value, repeated and
  // falling timestamps, sizes past several blocks, and more values after a first sort.
  const DoubleAttribute* attrs[] = {&vocabulary::height, &vocabulary::temperature, &vocabulary::hdop,
                                    &vocabulary::dop, &vocabulary::pressure};
  struct Case {
    const char* name;
    size_t rows;
    bool inOrder;
  };
  for (const Case& c : {Case{"small in order", 40, true}, Case{"small shuffled", 40, false},
                        Case{"blocks in order", 40000, true}, Case{"blocks shuffled", 40000, false}}) {
    std::mt19937 rng(12345);
    GpsEventsBuilder b;
    std::map<const DoubleAttribute*, Reference> ref;
    auto add = [&](const DoubleAttribute& a, int64_t t, bool valid, double v) {
      b.add(a, t, valid, v);
      ref[&a].data.push_back({t, uint8_t(valid ? 0xFF : 0), v});
    };
    auto rowsPass = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        const int64_t t = c.inOrder ? int64_t(i / 3) : int64_t(rng() % 500);
        add(vocabulary::height, t, true, double(i));                                   // follows the rows
        add(vocabulary::temperature, t, i % 7 != 0, i % 7 != 0 ? 20.5 : 0.);          // constant run
        add(vocabulary::hdop, t, false, i < to / 2 ? 0. : (i % 2 ? -0.0 : 0.));         // invalid, then -0.0
        if (i % 1000 != 999) add(vocabulary::dop, t, true, double(i) * 0.5);           // skips a row now and then
        add(vocabulary::pressure, i % 5 == 0 ? t + 1 : t, i % 3 == 0, double(rng() % 100));  // other times
      }
    };
    rowsPass(0, c.rows);
    for (const DoubleAttribute* a : attrs) {
      auto* array = b.find(*a);
      ASSERT_NE(array, nullptr);
      EXPECT_FALSE(array->sorted);
      array->ensureSorted();
      EXPECT_TRUE(array->sorted);
      ref[a].sort();
      expectSame(*array, ref[a], c.name);
    }
    // A copy keeps its own entries while the original grows.
    const GpsEventsBuilder copy = b;
    const auto snapshot = ref;
    rowsPass(c.rows, c.rows + c.rows / 2);
    for (const DoubleAttribute* a : attrs) {
      auto* array = b.find(*a);
      array->ensureSorted();
      ref[a].sort();
      expectSame(*array, ref[a], c.name);
      expectSame(*copy.find(*a), snapshot.at(a), c.name);
    }
    EXPECT_EQ(b.find(vocabulary::hdop)->anyValid, false);
    b.find(vocabulary::height)->release();
    EXPECT_EQ(b.find(vocabulary::height)->data.size(), 0u);
  }
}

}  // namespace
