/*
 * Checks the fixed palette of 500 lowercase #rrggbb colour names: exactly three names occur twice,
 * chosen positions hold set values, and lookups by index wrap modulo 500 in both directions.
 */
#include "model/CategoryPalette.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>

TEST(CategoryPalette, FiveHundredEntriesWithTheFixedPlacesAndThreeRepeats) {
  const std::vector<std::string> all = CategoryPalette::colorNames();
  ASSERT_EQ(all.size(), 500u);
  const QRegularExpression form("^#[0-9a-f]{6}$");
  std::map<std::string, int> seen;
  for (const std::string& c : all) {
    EXPECT_TRUE(form.match(QString::fromStdString(c)).hasMatch()) << c;
    ++seen[c];
  }
  // Three names occurring twice leave 500 - 3 = 497 distinct ones.
  EXPECT_EQ(seen.size(), 497u);
  for (const char* twice : {"#ffffff", "#cbe86b", "#000000"}) EXPECT_EQ(seen[twice], 2) << twice;

  const std::vector<std::pair<int, const char*>> fixed = {
      {0, "#69d2e7"},  {1, "#a7dbd8"},  {7, "#f9cdad"},   {9, "#83af9b"},   {14, "#53777a"}, {19, "#c44d58"},
      {24, "#c5e0dc"}, {60, "#ffffff"}, {61, "#cbe86b"},  {64, "#cbe86b"},  {136, "#ffffff"}, {137, "#000000"},
      {310, "#000000"}, {495, "#805841"}, {499, "#f5a2a2"},
  };
  for (const auto& f : fixed) EXPECT_EQ(all[static_cast<size_t>(f.first)], f.second) << f.first;
}

TEST(CategoryPalette, IndicesWrapInBothDirections) {
  EXPECT_STREQ(CategoryPalette::colorName(500), "#69d2e7");
  // Index -1 wraps to the last entry, 499, and 501 to entry 1; colours come back opaque.
  EXPECT_STREQ(CategoryPalette::colorName(-1), "#f5a2a2");
  EXPECT_EQ(CategoryPalette::colorAt(501), QColor(0xa7, 0xdb, 0xd8));
  EXPECT_EQ(CategoryPalette::colorAt(137).alpha(), 255);
}
