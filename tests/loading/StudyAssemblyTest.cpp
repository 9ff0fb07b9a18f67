// What the assembly makes of line-wise rows, read through the real study reader: TechnoSmart
// event spaces, in-memory burst spaces with their value ranges and per-sample attributes,
// activity bursts, and the duplicate rules across the files of one request.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "loading/LoaderMbstudy.h"
#include "loading/StudyAssembly.h"
#include "model/Attribute.h"
#include "model/Timestamp.h"
#include "model/vocabulary.h"
#include "LoaderMbstudyTestSupport.h"

namespace {

// Loads the rows and returns the message of the std::logic_error they raise, or "(no error)", so a
// missing throw shows up as a string mismatch in EXPECT_EQ; exceptions of other types pass on to
// the test.
std::string expectLogicError(LoaderMbstudy& loader, const QTemporaryDir& dir, const std::string& name,
                             const std::string& csv) {
  try {
    mbtest::load(loader, dir, name, csv);
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "(no error)";
}

// Rows of one Ornitela grouping at 20 Hz; `n` rows.
std::string ornitelaRows(const std::string& tag, int n) {
  // Rows are 50 ms apart, which gives the 20 Hz spacing: i = 0, 1 and 2 yield the milliseconds
  // 100, 150 and 200, all within the same second.
  std::string csv = "tag-local-identifier,sensor-type,timestamp,acc-x,acc-y,acc-z\n";
  for (int i = 0; i < n; ++i)
    csv += tag + ",SENSORS,2020-06-01 10:00:00." + std::to_string(100 + i * 50).substr(0, 3) + ",1,2,3\n";
  return csv;
}

}  // namespace

// All four Date/Time rows form one acceleration burst, while only the rows that carry a position
// feed the event space.
TEST(StudyAssembly, TechnoSmartFileGivesEventsAndAccelerationWithSampleAttributes) {
  QTemporaryDir dir;
  LoaderMbstudy loader;
  mbtest::load(loader, dir, "ts.csv",
               "tag-local-identifier,Date,Time,X,Y,Z,location-lat,location-long,height,ground-speed,satellites,"
               "hdop,Pressure,temperature\n"
               "T1,01/06/2020,10:00:00.000,1,2,3,,,,,,,1013,\n"
               "T1,01/06/2020,10:00:00.040,1,2,3,47.5,8.5,500,1.5,7,1.2,,\n"
               "T1,01/06/2020,10:00:00.080,1,2,3,47.5,8.5,500,1.5,7,1.2,1012,\n"
               "T1,01/06/2020,10:00:00.120,1,2,3,47.6,8.5,510,1.5,7,1.2,,\n");
  // Groupings are keyed as "tag|" followed by the tag-local-identifier value.
  ASSERT_EQ(loader.maps.event_spaces.count("tag|T1"), 1u);
  const EventSpace& events = *loader.maps.event_spaces["tag|T1"];
  // Three rows have a position, yet two events are expected, with heights 500 and 510: the second
  // and third rows repeat the fix at 47.5/8.5 with height 500 and count once.
  ASSERT_EQ(events.getNumEvents(), 2);
  // Each of these optional columns must have become an auxiliary column of the event space; a
  // negative index means the column is absent.
  for (const DoubleAttribute* a :
       {&vocabulary::height, &vocabulary::speedOverGround, &vocabulary::satelliteCount, &vocabulary::hdop})
    EXPECT_GE(events.findAuxiliaryIndex(a), 0) << a->key_;
  EXPECT_EQ(events.getAuxiliaryValues()[size_t(events.findAuxiliaryIndex(&vocabulary::height))],
            (std::vector<double>{500, 510}));

  ASSERT_EQ(loader.maps.acc_burst_spaces.count("tag|T1"), 1u);
  const BurstSpace& acc = *loader.maps.acc_burst_spaces["tag|T1"];
  EXPECT_EQ(acc.type_, BurstSpaceType_ACC);
  EXPECT_EQ(acc.generation_, BurstSpaceGeneration_PRIMARY);
  EXPECT_EQ(acc.groupingName_, "tag|T1");
  EXPECT_EQ(acc.getNumBursts(), 1);
  // Four rows 40 ms apart stay within one burst, so its sample count equals the row count.
  EXPECT_EQ(acc.totalNumSamples_, 4);
  const int p = acc.findAuxiliarySampleDataIndex(&vocabulary::pressure);
  ASSERT_GE(p, 0);
  // Rows without pressure read -1 in the per-sample column, which keeps the column aligned with
  // the four samples.
  EXPECT_EQ(acc.sampleAuxData_[size_t(p)], (std::vector<double>{1013, -1, 1012, -1}));
  // A column without any valid value is left out.
  EXPECT_LT(acc.findAuxiliarySampleDataIndex(&vocabulary::temperature), 0);
  // The samples are served from memory.
  const BurstData* data = acc.getBurstData(0);
  ASSERT_NE(data, nullptr);
  // x is 1 in every row, so the burst must return exactly the four parsed values.
  EXPECT_EQ(data->x_, (std::vector<float>{1, 1, 1, 1}));
}

TEST(StudyAssembly, SevenActivitySamplesGiveThreeBursts) {
  // Seven rows five minutes apart, from 10:00 to 10:30. Minutes below 10 are zero-padded, and x
  // carries the row number, so each burst's first sample shows which row it starts at.
  std::string csv = "tag-local-identifier,UTC-Date,UTC-Time,activity-x,activity-y,activity-z\n";
  for (int i = 0; i < 7; ++i)
    csv += "V1,2020-06-01,10:" + std::string(i * 5 < 10 ? "0" : "") + std::to_string(i * 5) + ":00," +
           std::to_string(i) + ",0,0\n";
  QTemporaryDir dir;
  LoaderMbstudy loader;
  mbtest::load(loader, dir, "act.csv", csv);
  ASSERT_EQ(loader.maps.act_burst_spaces.count("tag|V1"), 1u);
  const BurstSpace& act = *loader.maps.act_burst_spaces["tag|V1"];
  EXPECT_EQ(act.type_, BurstSpaceType_ACTIVITY);
  // The expected split of the seven samples is 3, 3 and 1.
  ASSERT_EQ(act.getNumBursts(), 3);
  const int64_t t0 = Timestamp::parseTimestampToMillisUTCStd("2020-06-01 10:00:00");
  const int expectedSamples[3] = {3, 3, 1};
  for (int b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    const BurstIndexEntry& e = act.entries_[size_t(b)];
    EXPECT_EQ(e.burstNo_, b);
    EXPECT_EQ(e.numSamples_, expectedSamples[b]);
    // Each burst starts three samples after the previous one, 3 × 300000 ms later, so b = 2 starts
    // 1800000 ms (30 minutes) after t0.
    EXPECT_EQ(e.startTimestamp_, t0 + b * 3 * 300000);
    // One sample every 300 s is a frequency of 1/300 Hz.
    EXPECT_DOUBLE_EQ(e.frequency_, 1.0 / 300.0);
    // The first x of burst b is the row number b × 3, for example 6 for the third burst.
    EXPECT_EQ(act.getBurstData(b)->x_.front(), float(b * 3));
  }
}

TEST(StudyAssembly, ValueRangesPerSensorType) {
  QTemporaryDir dir;
  LoaderMbstudy loader;
  std::string csv =
      "tag-local-identifier,timestamp,magnetic-field-x-raw,magnetic-field-y-raw,magnetic-field-z-raw,quat-w-raw,"
      "quat-x-raw,quat-y-raw,quat-z-raw\n";
  for (int i = 0; i < 5; ++i)
    csv += "R1,2020-06-01 10:00:0" + std::to_string(i) + ",1,2,3,16384,1,0,0\n";
  // Both files go into one loader, and the second adds an acceleration space for another tag.
  mbtest::load(loader, dir, "raw.csv", csv);
  mbtest::load(loader, dir, "orn.csv", ornitelaRows("O1", 3));
  ASSERT_TRUE(loader.maps.quat_burst_spaces.count("tag|R1"));
  ASSERT_TRUE(loader.maps.mag_burst_spaces.count("tag|R1"));
  ASSERT_TRUE(loader.maps.acc_burst_spaces.count("tag|O1"));
  struct Case {
    const BurstSpace* space;
    BurstSpaceType type;
    double min, max;
  };
  // The expected range depends only on the sensor type: -1 to 1 for the quaternion space, 0 to
  // 4096 for the magnetometer and acceleration spaces.
  for (const Case& c : {Case{loader.maps.quat_burst_spaces["tag|R1"].get(), BurstSpaceType_QUAT, -1, 1},
                        Case{loader.maps.mag_burst_spaces["tag|R1"].get(), BurstSpaceType_MAG, 0, 4096},
                        Case{loader.maps.acc_burst_spaces["tag|O1"].get(), BurstSpaceType_ACC, 0, 4096}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.space->type_, c.type);
    EXPECT_EQ(c.space->valueRange_.min_, c.min);
    EXPECT_EQ(c.space->valueRange_.max_, c.max);
  }
  EXPECT_EQ(loader.maps.quat_burst_spaces["tag|R1"]->getNumBursts(), 1);
  // The quaternion space carries four components, one per quat column.
  EXPECT_EQ(loader.maps.quat_burst_spaces["tag|R1"]->components_, 4);
  // Three Ornitela samples make no burst of the default minimum length: the space is empty.
  EXPECT_EQ(loader.maps.acc_burst_spaces["tag|O1"]->getNumBursts(), 0);
}

TEST(StudyAssembly, DuplicatesAcrossFilesOfOneRequest) {
  QTemporaryDir dir;
  LoaderMbstudy loader;
  mbtest::load(loader, dir, "a.csv", ornitelaRows("O1", 3));
  // Keeps the address of the space, so the next load can be checked to leave the very same object
  // in the map.
  BurstSpace* first = loader.maps.acc_burst_spaces["tag|O1"].get();
  // Ornitela rows for a grouping that already has acceleration are ignored.
  mbtest::load(loader, dir, "b.csv", ornitelaRows("O1", 3));
  EXPECT_EQ(loader.maps.acc_burst_spaces["tag|O1"].get(), first);

  // Event-based acceleration for the same grouping is an error, and the file adds nothing.
  EXPECT_EQ(expectLogicError(loader, dir, "c.csv",
                             "tag-local-identifier,sensor-type,timestamp,acc-x,acc-y,acc-z\n"
                             "O1,SEN_ALL_20Hz_START,2020-06-01 10:00:00,1,2,3\n"
                             "O2,SEN_ALL_20Hz_START,2020-06-01 10:00:00,1,2,3\n"),
            "there is already an acc burst space with this grouping name");
  // The file fails as a whole: O2, whose row follows the clashing O1 row, gets no space either.
  EXPECT_EQ(loader.maps.acc_burst_spaces.count("tag|O2"), 0u);

  // TechnoSmart events for a grouping with a GPS track from an earlier file.
  mbtest::load(loader, dir, "gps.csv",
               "tag-local-identifier,sensor-type,timestamp,location-long,location-lat\n"
               "T1,gps,2020-06-01 10:00:00,8.5,47.5\n");
  // The GPS row loaded just before created the event space "tag|T1", so these rows with positions
  // cannot create it a second time.
  EXPECT_EQ(expectLogicError(loader, dir, "ts.csv",
                             "tag-local-identifier,Date,Time,X,Y,Z,location-lat,location-long,height,ground-speed,"
                             "hdop\n"
                             "T1,01/06/2020,10:00:00.040,1,2,3,47.5,8.5,500,1.5,1.2\n"),
            "MbStudy/Events: there is already an event space with this grouping name: 'tag|T1'");
}

TEST(StudyAssembly, LineWiseBurstsSharingAStartTimeKeepTheirOwnSamples) {
  // A TechnoSmart logger restarted within a second: two bursts of two samples begin at the same
  // millisecond. Each must read back its own samples (they were once stored by start time).
  QTemporaryDir dir;
  LoaderMbstudy loader;
  // With both burst bounds at 2, the four rows make exactly two bursts, and each starts at
  // 10:00:00.000 of the same day.
  LoaderMbstudyParameters p = mbtest::defaultParameters();
  p.minBurstSamples_ = 2;
  p.maxBurstSamples_ = 2;
  mbtest::CountingProgress progress;
  // Called directly rather than through mbtest::load so that the changed parameters take effect.
  loader.loadMbStudy(p,
                     mbtest::writeFile(dir, "ts.csv",
                                       "tag-local-identifier,Date,Time,X,Y,Z,location-lat,location-long\n"
                                       "T1,01/06/2020,10:00:00.000,1,2,3,,\n"
                                       "T1,01/06/2020,10:00:00.040,4,5,6,,\n"
                                       "T1,01/06/2020,10:00:00.000,7,8,9,,\n"
                                       "T1,01/06/2020,10:00:00.040,10,11,12,,\n"),
                     progress, "", "");
  BurstSpace& acc = *loader.maps.acc_burst_spaces.at("tag|T1");
  ASSERT_EQ(acc.getNumBursts(), 2);
  // Both bursts share one start, so a lookup by start time could not tell them apart; the reads
  // below require burst 1 to give 7 and 10, not 1 and 4.
  EXPECT_EQ(acc.entries_[0].startTimestamp_, acc.entries_[1].startTimestamp_);
  EXPECT_EQ(acc.getBurstData(0)->x_, (std::vector<float>{1, 4}));
  EXPECT_EQ(acc.getBurstData(1)->x_, (std::vector<float>{7, 10}));
  EXPECT_EQ(acc.getBurstData(1)->z_, (std::vector<float>{9, 12}));
  // Moving the space moves what its bursts say of their start.
  acc.shiftStartToTimestamp(acc.startTimestamp_ + 1000);
  // The shift moves every entry by the same amount; burst data read afterwards carries the entry's
  // new start and the unchanged samples.
  EXPECT_EQ(acc.getBurstData(1)->timestamp_, acc.entries_[1].startTimestamp_);
  EXPECT_EQ(acc.getBurstData(1)->x_, (std::vector<float>{7, 10}));
}

TEST(StudyAssembly, InCoreProviderTakesTheBurstsOver) {
  std::vector<BurstData> bursts;
  bursts.emplace_back(1000, 10.0, 2, std::vector<float>{1, 2}, std::vector<float>{3, 4}, std::vector<float>{5, 6});
  bursts.emplace_back(2000, 10.0, 1, std::vector<float>{7}, std::vector<float>{8}, std::vector<float>{9});
  // The third burst repeats the first one's start time of 1000 but has different values.
  bursts.emplace_back(1000, 10.0, 1, std::vector<float>{-1}, std::vector<float>{-1}, std::vector<float>{-1});
  // The bursts are moved into the provider, leaving the caller's vector empty.
  std::unique_ptr<LineWiseBurstDataProvider> p = StudyAssembly::takeIntoInCoreProvider(bursts);
  EXPECT_TRUE(bursts.empty());
  ASSERT_EQ(p->size(), 3u);
  // The lookup entries differ in their first argument, 0 to 3, which addresses the stored bursts
  // in order; the zeros fill the remaining fields.
  const BurstIndexEntry first(0, std::streampos(0), 1000, 10.0, 2, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(p->getBurstData(first)->x_, (std::vector<float>{1, 2}));
  const BurstIndexEntry second(1, std::streampos(0), 2000, 10.0, 1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(p->getBurstData(second)->z_, (std::vector<float>{9}));
  const BurstIndexEntry third(2, std::streampos(0), 1000, 10.0, 1, 0, 0, 0, 0, 0, 0);
  // The third entry has the first one's start, yet it receives its own -1 values, so the provider
  // goes by burst number and not by start time.
  EXPECT_EQ(p->getBurstData(third)->x_, (std::vector<float>{-1}));  // same start as the first
  const BurstIndexEntry beyond(3, std::streampos(0), 3000, 10.0, 1, 0, 0, 0, 0, 0, 0);
  // Burst number 3 lies past the three stored bursts and throws std::out_of_range.
  EXPECT_THROW(p->getBurstData(beyond), std::out_of_range);
}
