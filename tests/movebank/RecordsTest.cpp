// Text forms of the Movebank records and the chunk-window lookup.
#include <gtest/gtest.h>

#include "model/Timestamp.h"
#include "movebank/abstract_element.h"

namespace {
const long long kT2020 = 1577836800000LL;  // 2020-01-01 00:00:00.000 UTC

// Compares each produced text form with its expected string. A -1 study time prints as NA, and
// pretty forms of tags and individuals end with a space.
TEST(MovebankRecords, TextForms) {
  struct Case {
    std::string got;
    std::string expected;
  };
  // The event info starts at -1. Its expected text uses the same printer for -1, so only the
  // surrounding format is pinned.
  const std::vector<entity_sensor_events_info> minusOne{{"gps", -1, kT2020, 3}};
  const Case cases[] = {
      {movebank_study("Storks", 42, kT2020, kT2020 + 1000).toPrettyString(),
       "Storks\n\tID: #42\n\tdeployments: 2020-01-01 00:00:00.000 to 2020-01-01 00:00:01.000"},
      {movebank_study("S", 1, -1, -1).toPrettyString(), "S\n\tID: #1\n\tdeployments: NA to NA"},
      {movebank_study("S", 1, kT2020, -1).toPrettyString(),
       "S\n\tID: #1\n\tdeployments: 2020-01-01 00:00:00.000 to NA"},
      {movebank_study("S", 1, 0, 0).toString(), "Study{name=S, id=1}"},
      {tag_id(42, "Max").toPrettyString(), "Max (#42) "},
      {tag_id(42, "Max").toString(), "tag ID{name=Max, id=42}"},
      {individual_id(5, "Anna", minusOne).toPrettyString(),
       "Anna (#5) [gps " + Timestamp::printMillisToTimestampUTCQt(-1) + " - 2020-01-01 00:00:00.000, n=3] "},
      {deployment_id(7, "", 3, 5, "on", "", "", "", {}).toPrettyString(),
       "#7 (Tag: #3, Animal: #5, Deploy on: on, Deploy off: ) "},
      {deployment_id(7, "D", 3, 5, "", "", "Anna", "T1", {}).display_name, "D (#7)"},
      {deployment_id(7, "D", 3, 5, "", "", "Anna", "T1", {}).tag_label, "T1"},
      {deployment_id(7, "D", 3, 5, "", "", "Anna", "T1", {}).animal_label, "Anna"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // With empty name and labels, display_name, tag_label and animal_label fall back to "#" plus the
  // matching id.
  const deployment_id d(7, "", 3, 5, "", "", "", "", {});
  EXPECT_EQ(d.kind, "deployment");
  EXPECT_EQ(d.display_name, "#7");
  EXPECT_EQ(d.tag_label, "#3");
  EXPECT_EQ(d.animal_label, "#5");
}

// The lookup matches case-sensitively and returns a pointer to the first match, or null when none
// matches.
TEST(MovebankRecords, ChunkLookupAndIndependentCopies) {
  mb_download_parameters p;
  EXPECT_EQ(p.findChunkParametersBySensorTypeName("gps"), nullptr);
  // Two entries are named "gps"; the lookup must return the first one, at index 0.
  p.chunk_parameters = {{"gps", 1, 2, 3}, {"GPS", 4, 5, 6}, {"gps", 7, 8, 9}};
  EXPECT_EQ(p.findChunkParametersBySensorTypeName("gps"), &p.chunk_parameters[0]);
  EXPECT_EQ(p.findChunkParametersBySensorTypeName("Gps"), nullptr);
  EXPECT_EQ(p.findChunkParametersBySensorTypeName("GPS")->start, 4);

  // Editing or clearing the copy must leave the original's vector untouched, so copies carry their
  // own chunk entries.
  mb_download_parameters copy = p;
  copy.chunk_parameters[0].start = 99;
  copy.chunk_parameters.clear();
  EXPECT_EQ(p.chunk_parameters.size(), 3u);
  EXPECT_EQ(p.chunk_parameters[0].start, 1);

  // Same check for a tag's sensor event infos: appending to and editing the copy leave the
  // original with one entry and a count of 3.
  tag_id t(1, "a", {{"gps", 1, 2, 3}});
  tag_id t2 = t;
  t2.sensor_event_infos.push_back({"acceleration", 1, 2, 3});
  t2.sensor_event_infos[0].number_of_events = 100;
  EXPECT_EQ(t.sensor_event_infos.size(), 1u);
  EXPECT_EQ(t.sensor_event_infos[0].number_of_events, 3);
}
}  // namespace
