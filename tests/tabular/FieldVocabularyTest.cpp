/*
 * Checks that the field vocabulary agrees with the synonym table. The table holds 92 rows keyed by
 * unified name, each id appears once, and each name except id 0's equals
 * FieldDefinition::unifiedName of its id. lookup returns the id and category for known names. An
 * unknown name throws FieldVocabularyException and also prints the same text, plus a newline, to
 * standard error.
 */
#include "tabular/FieldVocabulary.h"

#include <gtest/gtest.h>

#include <set>

TEST(FieldVocabulary, RowsOrderAndAgreementWithUnifiedNames) {
  const auto& table = FieldVocabulary::field_by_unified_name_;
  ASSERT_EQ(table.size(), 92u);
  // Keys sort in byte order: "envdata_ASTER..." comes before "envdata_temperature" because 'A'
  // (0x41) sorts before 't' (0x74).
  EXPECT_EQ(table.begin()->first, "acc_x");
  EXPECT_EQ(table.rbegin()->first, "used_time_to_get_fix");
  EXPECT_LT(std::distance(table.begin(), table.find("envdata_ASTER_ASTGTM3_Elevation")),
            std::distance(table.begin(), table.find("envdata_temperature")));

  // Every id 0..91 appears once; every name but id 0's is the synonym table's unified name.
  std::set<int> ids;
  std::set<int> categories;
  for (const auto& [name, def] : table) {
    EXPECT_TRUE(ids.insert(def.id).second) << name;
    categories.insert(def.category);
    // Id 0 is left out of the name check; further down its row is found under "undefined".
    if (def.id != FieldDefinition::unknown)
      EXPECT_EQ(FieldDefinition::unifiedName(def.id), name);
  }
  // Together with the size check, 92 distinct ids means every row has its own id.
  EXPECT_EQ(ids.size(), 92u);
  EXPECT_EQ(categories.size(), 23u);
  EXPECT_EQ(*categories.rbegin(), 22);
}

TEST(FieldVocabulary, LookupRows) {
  struct Case {
    const char* name;
    int id;
    int category;
  } cases[] = {
      {"undefined", 0, 0},           {"quat_raw_x", 65, 16},   {"quat_raw", 91, 12},
      {"mortality_detection", 13, 17}, {"eobs_type_of_fix", 21, 1}, {"label", 82, 21},
      {"ornitela_transmission_protocol", 57, 22}, {"barometric_depth", 69, 6},
  };
  for (const auto& c : cases) {
    const FieldDefinition d = FieldVocabulary::lookup(c.name);
    EXPECT_EQ(d.id, c.id) << c.name;
    EXPECT_EQ(d.category, c.category) << c.name;
    EXPECT_TRUE(FieldVocabulary::contains(c.name));
  }
  // categoryDisplayName maps a category constant to the text shown for it.
  EXPECT_EQ(FieldVocabulary::categoryDisplayName(FieldDefinition::Category_Magnetometer), "Magentometer");
  EXPECT_EQ(FieldVocabulary::categoryDisplayName(FieldDefinition::Category_EnvData), "ENV Data");
}

TEST(FieldVocabulary, UnknownNameFailsWithQuotedText) {
  EXPECT_FALSE(FieldVocabulary::contains("unknown"));
  // Standard error is captured before the lookup, because lookup writes the message there as well
  // as into the exception.
  testing::internal::CaptureStderr();
  try {
    FieldVocabulary::lookup("unknown");
    FAIL() << "no exception";
  } catch (const FieldVocabularyException& e) {
    EXPECT_STREQ(e.what(), "'unknown' not defined in vocabulary");
  }
  // The standard-error copy ends in a newline; the exception text does not.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "'unknown' not defined in vocabulary\n");
}
