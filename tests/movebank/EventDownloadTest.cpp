// The event download by sensor type against the stand-in: which files, which columns, which
// windows, updates appended, and failures that leave nothing half-done.
#include <QTemporaryDir>
#include <QUrlQuery>

#include "ConnectorFixture.h"
#include "movebank/abstract_element.h"

namespace {

const long long kDay = 86400000LL;
const long long kT = 1577836800000LL;  // 2020-01-01 00:00:00.000 UTC

// Study 42 has attributes for sensor 653, which goes to gps.csv, and for sensor 2365683, which
// goes to acc.csv. Tag 7 has three 653 events ten days apart and one 2365683 event.
class EventDownloadTest : public ConnectorTest {
 protected:
  void SetUp() override {
    ConnectorTest::SetUp();
    // Temporary files of the downloads land here, so a test can see what stays.
    oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    standIn.attributes[{42, 653}] = {"timestamp", "location_long", "location_lat", "update_ts"};
    standIn.attributes[{42, 2365683}] = {"timestamp", "eobs_accelerations_raw"};
    for (int i = 0; i < 3; ++i)
      standIn.events.push_back({42, 653, 7, -1, -1, kT + i * 10 * kDay, kT + i * 10 * kDay,
                                {{"location_long", "13.4"}, {"location_lat", "52.5"}}});
    standIn.events.push_back({42, 2365683, 7, -1, -1, kT, -1, {{"eobs_accelerations_raw", "1 2 3"}}});
  }
  void TearDown() override {
    qputenv("TMPDIR", oldTmp);
    ConnectorTest::TearDown();
  }
  QStringList leftInTmp() const { return QDir(tmp.path()).entryList(QDir::Files); }
  // Only the logged event requests whose sensor_type_id equals the given sensor.
  std::vector<MovebankStandIn::Logged> eventRequests(long long sensor) const {
    std::vector<MovebankStandIn::Logged> out;
    for (const auto& l : standIn.requestsOf("event"))
      if (l.query.queryItemValue("sensor_type_id").toLongLong() == sensor) out.push_back(l);
    return out;
  }

  QTemporaryDir tmp;
  QTemporaryDir target;
  QByteArray oldTmp;
  // Study 42 runs from kT to kT + 20 days.
  const movebank_study study{"Storks", 42, kT, kT + 20 * kDay};
};

TEST_F(EventDownloadTest, GpsWinsOverRadioTelemetryAndColumnsAreSorted) {
  // Sensor 673 has attributes here as well, but with 653 present it is never requested.
  standIn.attributes[{42, 673}] = {"timestamp"};
  auto c = loggedIn();
  ASSERT_TRUE(c->download_events_for_all_sensor_types(study, 7, -1, -1, target.path(), {}));
  EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), (QStringList{"acc.csv", "gps.csv"}));
  EXPECT_TRUE(eventRequests(673).empty());
  ASSERT_EQ(eventRequests(653).size(), 1u);
  // The requested columns are the sensor's attributes plus the naming columns sensor_type_id,
  // study_id, tag_id and tag_local_identifier, sorted by name.
  EXPECT_EQ(eventRequests(653)[0].query.queryItemValue("attributes", QUrl::FullyDecoded),
            "location_lat,location_long,sensor_type_id,study_id,tag_id,tag_local_identifier,timestamp,update_ts");
  EXPECT_EQ(eventRequests(653)[0].query.queryItemValue("tag_id"), "7");
  // Every temporary file the download used has been removed.
  EXPECT_TRUE(leftInTmp().isEmpty()) << leftInTmp().join(",").toStdString();
  EXPECT_TRUE(asker.messages.empty());

  // Radio telemetry alone gives radiotel.csv; a deployment names all five naming columns.
  standIn.attributes.erase({42, 653});
  standIn.events.push_back({42, 673, 7, 5, 70, kT, -1, {}});
  QTemporaryDir second;
  auto d = loggedIn();
  // The download goes by deployment 70 alone; tag and individual are -1.
  ASSERT_TRUE(d->download_events_for_all_sensor_types(study, -1, -1, 70, second.path(), {}));
  // Deployment 70 has no acceleration events: no acc.csv of a header alone.
  EXPECT_EQ(QDir(second.path()).entryList(QDir::Files), (QStringList{"radiotel.csv"}));
  EXPECT_EQ(eventRequests(673).back().query.queryItemValue("attributes", QUrl::FullyDecoded),
            "deployment_id,individual_id,individual_local_identifier,sensor_type_id,study_id,tag_id,"
            "tag_local_identifier,timestamp");
}

TEST_F(EventDownloadTest, UpdateAsksForNewerRowsAndAppendsThemInTheFilesLineEnd) {
  const QString gps = target.path() + "/gps.csv";
  const QByteArray old =
      "location_lat,location_long,sensor_type_id,study_id,tag_id,tag_local_identifier,timestamp,update_ts\n"
      "52.5,13.4,653,42,7,T7,2019-12-01 00:00:00.000,2020-01-01 00:00:00.000\n";
  // The newest stored update_ts is 2020-01-01 00:00:00.000, which is kT.
  writeFile(gps, old);
  standIn.events.push_back({42, 653, 7, -1, -1, kT + 40 * kDay, kT + 40 * kDay, {}});
  standIn.attributes.erase({42, 2365683});
  auto c = loggedIn();
  mb_download_parameters p;
  p.download_updates = true;
  asker.answers = {QMessageBox::Yes};  // the existing file is touched only when the user agrees
  ASSERT_TRUE(c->download_events_for_all_sensor_types(study, 7, -1, -1, target.path(), p));
  ASSERT_EQ(eventRequests(653).size(), 1u);
  // One millisecond after the stored newest update, in yyyyMMddHHmmsszzz form.
  EXPECT_EQ(eventRequests(653)[0].query.queryItemValue("update_ts_start"), "20200101000000001");
  const QByteArray now = readFile(gps);
  ASSERT_TRUE(now.startsWith(old));
  // Events updated after kT: kT + 10 days, kT + 20 days and kT + 40 days; the event at kT itself
  // is not asked for again.
  EXPECT_EQ(now.mid(old.size()).count('\n'), 3);  // rows updated after the stored newest one
  // The old file ends its lines with "\n", and the appended rows do the same.
  EXPECT_EQ(now.count("\r\n"), 0);
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_EQ(asker.messages[0].title, "Save GPS data");
}

// Each case gives one gps chunk window of 30 days.
TEST_F(EventDownloadTest, ChunkWindows) {
  standIn.attributes.erase({42, 2365683});
  struct Case {
    const char* name;
    long long start, end;
    std::vector<std::pair<QString, QString>> windows;
    bool ok;
  };
  // 2020 is a leap year, so kT + 60 days is 2020-03-01. The windows share their borders, one extra
  // millisecond adds a third window one millisecond long, a zero span gives a single empty window,
  // and a reversed span sends no request at all.
  const Case cases[] = {
      {"60 days", kT, kT + 60 * kDay,
       {{"20200101000000000", "20200131000000000"}, {"20200131000000000", "20200301000000000"}}, true},
      {"+1 ms", kT, kT + 60 * kDay + 1,
       {{"20200101000000000", "20200131000000000"},
        {"20200131000000000", "20200301000000000"},
        {"20200301000000000", "20200301000000001"}},
       true},
      {"zero length", kT, kT, {{"20200101000000000", "20200101000000000"}}, true},
      {"reversed", kT + kDay, kT, {}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The log and the messages are cleared each case, so every check sees this case alone.
    standIn.log.clear();
    asker.messages.clear();
    QTemporaryDir folder;
    mb_download_parameters p;
    p.chunked_download = true;
    p.overwrite_existing = true;
    p.chunk_parameters = {{"gps", k.start, k.end, 30 * kDay}};
    auto c = loggedIn();
    EXPECT_EQ(c->download_events_for_all_sensor_types(study, 7, -1, -1, folder.path(), p), k.ok);
    std::vector<std::pair<QString, QString>> windows;
    for (const auto& l : eventRequests(653))
      windows.emplace_back(l.query.queryItemValue("timestamp_start"), l.query.queryItemValue("timestamp_end"));
    EXPECT_EQ(windows, k.windows);
    if (!k.ok) {
      EXPECT_EQ(asker.texts(),
                (std::vector<QString>{"GPS data not saved. (invalid parameters for chunk download)"}));
    } else {
      // Chunk answers merge into one file with one header.
      EXPECT_EQ(readFile(folder.path() + "/gps.csv").count("location_lat"), 1);
    }
    EXPECT_TRUE(leftInTmp().isEmpty()) << leftInTmp().join(",").toStdString();
  }
}

// The first 30-day window succeeds and the second fails with a server error.
TEST_F(EventDownloadTest, FailingSecondChunkRemovesTheFirstChunksFile) {
  int n = 0;
  // Because of &&, only event requests advance n, so the second event request is the one that
  // fails.
  standIn.fault = [&n](const MovebankStandIn::Logged& l) {
    return l.entity() == "event" && ++n == 2 ? MovebankStandIn::Fault::ServerError : MovebankStandIn::Fault::None;
  };
  mb_download_parameters p;
  p.chunked_download = true;
  p.chunk_parameters = {{"gps", kT, kT + 60 * kDay, 30 * kDay}};
  auto c = loggedIn();
  EXPECT_FALSE(c->download_events_for_all_sensor_types(study, 7, -1, -1, target.path(), p));
  EXPECT_EQ(eventRequests(653).size(), 2u);
  EXPECT_TRUE(leftInTmp().isEmpty()) << leftInTmp().join(",").toStdString();
  // The first window's rows do not end up in gps.csv either.
  EXPECT_FALSE(QFile::exists(target.path() + "/gps.csv"));
  ASSERT_EQ(asker.messages.size(), 2u);
  EXPECT_TRUE(asker.messages[0].text.contains("HTTP error code: 500"));
  // The HTTP error is reported first, then the file that was not saved.
  EXPECT_EQ(asker.messages[1].text, "GPS data not saved.");
}

// Chunk parameters are given for five names, but the three extra sensor types are each requested
// once with no window.
TEST_F(EventDownloadTest, OnlyGpsAndAccelerationAreChunkedAndAFailedTypeStopsTheRest) {
  standIn.attributes[{42, 77740402}] = {"mag_x"};
  standIn.attributes[{42, 819073350}] = {"q0"};
  standIn.attributes[{42, 7842954}] = {"acc_v"};
  mb_download_parameters p;
  p.chunked_download = true;
  p.overwrite_existing = true;
  for (const char* name : {"gps", "acceleration", "magnetometer", "orientation", "accessory"})
    p.chunk_parameters.push_back({name, kT, kT + 60 * kDay, 30 * kDay});
  {
    auto c = loggedIn();
    ASSERT_TRUE(c->download_events_for_all_sensor_types(study, 7, -1, -1, target.path(), p));
    EXPECT_EQ(eventRequests(653).size(), 2u);
    EXPECT_EQ(eventRequests(2365683).size(), 2u);
    for (long long s : {77740402LL, 819073350LL, 7842954LL}) {
      ASSERT_EQ(eventRequests(s).size(), 1u) << s;
      EXPECT_FALSE(eventRequests(s)[0].query.hasQueryItem("timestamp_start"));
    }
  }
  standIn.log.clear();
  // Now every acceleration event request fails, with the default parameters, into an empty folder.
  standIn.fault = [](const MovebankStandIn::Logged& l) {
    return l.entity() == "event" && l.query.queryItemValue("sensor_type_id") == "2365683"
               ? MovebankStandIn::Fault::ServerError
               : MovebankStandIn::Fault::None;
  };
  QTemporaryDir folder;
  auto c = loggedIn();
  EXPECT_FALSE(c->download_events_for_all_sensor_types(study, 7, -1, -1, folder.path(), {}));
  // gps.csv was already written before acceleration failed, and it stays.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"gps.csv"});
  // After the failed type, no later type is requested.
  EXPECT_TRUE(eventRequests(77740402).empty());
  EXPECT_EQ(asker.messages.back().text, "Acceleration data not saved.");
}

TEST_F(EventDownloadTest, FailedAttributeRequestFailsTheEntity) {
  standIn.fault = [](const MovebankStandIn::Logged& l) {
    return l.entity() == "study_attribute" && l.query.queryItemValue("sensor_type_id") == "2365683"
               ? MovebankStandIn::Fault::ServerError
               : MovebankStandIn::Fault::None;
  };
  auto c = loggedIn();
  EXPECT_FALSE(c->download_events_for_all_sensor_types(study, 7, -1, -1, target.path(), {}));
  EXPECT_EQ(asker.messages.size(), 1u);
  // Both attribute requests were sent, the failed one included, but the entity fails with one
  // message.
  EXPECT_TRUE(standIn.requestsOf("study_attribute").size() == 2u);
}

TEST_F(EventDownloadTest, EmptyAnswersOfAllChunksAreEmptyData) {
  standIn.events.clear();
  standIn.attributes.erase({42, 2365683});
  mb_download_parameters p;
  p.chunked_download = true;
  p.chunk_parameters = {{"gps", kT, kT + 60 * kDay, 30 * kDay}};
  // The server answers every window with an empty body, not even a header line.
  standIn.generatedEventBytes = 0;  // bodies without even a header
  auto c = loggedIn();
  // Two empty windows add up to no data, which counts as failure with a message naming the tag.
  EXPECT_FALSE(c->download_events_for_all_sensor_types(study, 7, -1, -1, target.path(), p));
  EXPECT_EQ(asker.texts(),
            (std::vector<QString>{"The server returned no events for tag 7 in the chosen period. Nothing was saved."}));
  EXPECT_TRUE(leftInTmp().isEmpty());
}
}  // namespace

#include <QFileDialog>

#include <sys/stat.h>

#include <optional>

#include "common/FullDisk.h"
#include "movebank/mbstudy_downloader.h"

namespace {
TEST_F(EventDownloadTest, WholeStudyWithoutALastTimeIsChunkedUpToNow) {
  // The study has no last time (-1), so the download runs up to the time d.now gives.
  standIn.studies = {{42, "Storks", kT, -1}};
  base = standIn.baseUrl();
  mbstudy_downloader d(loader, nam, base, nullptr, &asker);
  // Now is kT + 40 days, which is 2020-02-10.
  d.now = [] { return kT + 40 * kDay; };
  // Scripted dialogs: the login, the first row of the study list, and the target file in the file
  // dialog.
  asker.handlers["movebank_login"] = loginWith("alice", "s3cret-Pw");
  asker.handlers["show_result_list"] = pickRows({0});
  const QString file = target.path() + "/study.csv";
  asker.handlers["QFileDialog"] = [&file](QDialog& dialog) {
    static_cast<QFileDialog&>(dialog).selectFile(file);
    return int(QDialog::Accepted);
  };
  d.download_mbstudy();
  const auto ev = standIn.requestsOf("event");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].query.queryItemValue("timestamp_start"), "20200101000000000");
  EXPECT_EQ(ev[1].query.queryItemValue("timestamp_end"), "20200210000000000");
  // A whole-study request names no sensor type.
  EXPECT_FALSE(ev[0].query.hasQueryItem("sensor_type_id"));
  ASSERT_FALSE(asker.messages.empty());
  EXPECT_EQ(asker.messages.back().text, "Study saved in: " + file);
  // The chunks were merged into one file with one header.
  EXPECT_EQ(readFile(file).count("sensor_type_id"), 1);
  EXPECT_TRUE(leftInTmp().isEmpty());
}
TEST_F(EventDownloadTest, WholeStudyOntoAFullDiskKeepsTheOldFileAndSaysWhereAndWhy) {
  // The study is downloaded into the system's temporary folder and copied onto the chosen
  // file's own file system, which is full.
  QTemporaryDir other("/dev/shm/pendrova-test-XXXXXX");
  struct stat a {}, b {};
  // Same st_dev means one file system, so the copy would not cross file systems and the test is
  // skipped.
  if (!other.isValid() || ::stat(QFile::encodeName(tmp.path()).constData(), &a) != 0 ||
      ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system for the chosen file";
  standIn.studies = {{42, "Storks", kT, kT + 20 * kDay}};
  base = standIn.baseUrl();
  mbstudy_downloader d(loader, nam, base, nullptr, &asker);
  asker.handlers["movebank_login"] = loginWith("alice", "s3cret-Pw");
  asker.handlers["show_result_list"] = pickRows({0});
  // The file already exists with older content; a failed copy must leave it as it is.
  const QString file = writeFile(other.path() + "/study.csv", "older study\n");
  std::optional<testenv::FullDisk> full;
  asker.handlers["QFileDialog"] = [&](QDialog& dialog) {
    static_cast<QFileDialog&>(dialog).selectFile(file);
    full.emplace(64);  // the download is whole; the disk of the chosen file is full
    return int(QDialog::Accepted);
  };
  d.download_mbstudy();
  // The full disk ends before the checks read any files.
  full.reset();
  ASSERT_FALSE(asker.messages.empty());
  EXPECT_EQ(asker.messages.back().text, "Study not saved.\nIt could not be written to " + file + ": File too large");
  EXPECT_EQ(readFile(file), "older study\n");
  // Hidden entries are listed too, so a partly written dot-file left next to the target would show
  // up.
  EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"study.csv"});
  EXPECT_TRUE(leftInTmp().isEmpty());
}

TEST_F(EventDownloadTest, AnUpdateOntoAFullDiskKeepsTheFileAndSaysWhereAndWhy) {
  const QString gps = target.path() + "/gps.csv";
  QByteArray old =
      "location_lat,location_long,sensor_type_id,study_id,tag_id,tag_local_identifier,timestamp,update_ts\n";
  while (old.size() < 8192) old += "52.5,13.4,653,42,7,T7,2019-12-01 00:00:00.000,2020-01-01 00:00:00.000\n";
  writeFile(gps, old);
  standIn.events.push_back({42, 653, 7, -1, -1, kT + 40 * kDay, kT + 40 * kDay, {}});
  standIn.attributes.erase({42, 2365683});
  auto c = loggedIn();
  mb_download_parameters p;
  p.download_updates = true;
  asker.answers = {QMessageBox::Yes};
  bool ok = true;
  {
    // The downloaded rows fit in the room left; the file to append them to is past it.
    testenv::FullDisk full(4096);
    ok = c->download_events_for_all_sensor_types(study, 7, -1, -1, target.path(), p);
  }
  EXPECT_FALSE(ok);
  // The append failed, and the file is byte for byte what it was.
  EXPECT_EQ(readFile(gps), old);
  ASSERT_FALSE(asker.messages.empty());
  EXPECT_EQ(asker.messages.back().text, "GPS data not saved.\nIt could not be written to " + gps + ": File too large");
  EXPECT_TRUE(leftInTmp().isEmpty());
}
}  // namespace
