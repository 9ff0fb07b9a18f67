// What the client does with the answers a real service can give: rows of other animals, the
// refusal of a study without download rights, bodies cut off, answers without rows, web pages,
// and the documented request forms (Basic authentication, lists without per-sensor columns).
#include <QTemporaryDir>
#include <QUrlQuery>

#include <sys/stat.h>

#include "ConnectorFixture.h"
#include "movebank/EventAnswer.h"
#include "movebank/GeneralDataEntity.h"
#include "movebank/by_tag_id_downloader.h"
#include "movebank/mbstudy_downloader.h"
#include "movebank/update_downloader.h"

#include <QFileDialog>

namespace {

const long long kDay = 86400000LL;
const long long kT = 1577836800000LL;  // 2020-01-01 00:00:00.000 UTC

TEST(EventAnswerCheck, KindsOfAnswers) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray body;
    EventEntity entity;
    EventAnswer::Kind kind;
    long long rows, foreign;
    QByteArray after;  // the file afterwards; empty: unchanged
  };
  const Case cases[] = {
      {"rows", "a,tag_id\n1,7\n2,7\n", {"tag_id", 7}, EventAnswer::Rows, 2, 0, {}},
      {"quoted line break", "a,tag_id\n\"x\ny\",7\n", {"tag_id", 7}, EventAnswer::Rows, 1, 0, {}},
      {"header only", "a,tag_id\n", {"tag_id", 7}, EventAnswer::NoRows, 0, 0, {}},
      {"empty body", "", {"tag_id", 7}, EventAnswer::NoRows, 0, 0, {}},
      {"cut mid-line", "a,tag_id\n1,7\n2,", {"tag_id", 7}, EventAnswer::CutOff, 0, 0, {}},
      {"too few fields", "a,tag_id\n1,7\n2\n", {"tag_id", 7}, EventAnswer::Malformed, 0, 0, {}},
      {"no entity column", "a,b\n1,7\n", {"tag_id", 7}, EventAnswer::Malformed, 0, 0, {}},
      {"no data available", MovebankStandIn::kNoData, {"tag_id", 7}, EventAnswer::NoPermission, 0, 0, {}},
      {"web page", "\n<html><body>Error</body></html>", {}, EventAnswer::WebPage, 0, 0, {}},
      {"other tags", "a,tag_id\r\n1,7\r\n2,8\r\n3,7\r\n", {"tag_id", 7}, EventAnswer::Rows, 2, 1,
       "a,tag_id\r\n1,7\r\n3,7\r\n"},
      {"only other tags", "a,tag_id\n2,8\n", {"tag_id", 7}, EventAnswer::NoRows, 0, 1, "a,tag_id\n"},
      {"whole study keeps all", "a,tag_id\n1,7\n2,8\n", {}, EventAnswer::Rows, 2, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QString path = writeFile(dir.path() + "/answer.csv", k.body);
    const EventAnswer a = checkEventAnswer(path, k.entity);
    EXPECT_EQ(a.kind, k.kind) << a.detail.toStdString();
    EXPECT_EQ(a.rows, k.rows);
    EXPECT_EQ(a.foreign, k.foreign);
    EXPECT_EQ(readFile(path), k.after.isEmpty() ? k.body : k.after);
  }
  // Rows of the previous window at this window's start are left out once each.
  const QString path = writeFile(dir.path() + "/chunk.csv",
                                 "timestamp,v\n2020-01-31 00:00:00.000,1\n2020-01-31 00:00:00.000,2\n"
                                 "2020-02-05 00:00:00.000,3\n2020-03-01 00:00:00.000,4\n");
  ChunkEdges edges;
  edges.start = kT + 30 * kDay;
  edges.end = kT + 60 * kDay;
  edges.atStart = {"2020-01-31 00:00:00.000,1"};
  // The window runs from kT + 30 days (2020-01-31) to kT + 60 days (2020-03-01). The first row is
  // in atStart, so it is dropped once as a duplicate, while the second row with the same time is
  // kept; the row at the end time is recorded in atEnd for the next window.
  const EventAnswer a = checkEventAnswer(path, {}, &edges);
  EXPECT_EQ(a.rows, 3);
  EXPECT_EQ(a.duplicates, 1);
  EXPECT_EQ(readFile(path), "timestamp,v\n2020-01-31 00:00:00.000,2\n2020-02-05 00:00:00.000,3\n"
                            "2020-03-01 00:00:00.000,4\n");
  EXPECT_EQ(edges.atEnd, (std::multiset<std::string>{"2020-03-01 00:00:00.000,4"}));
}

class ServiceAnswersTest : public ConnectorTest {
 protected:
  void SetUp() override {
    ConnectorTest::SetUp();
    // Temporary files go to tmp, so tests can check that no temporary file is left behind.
    oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    standIn.attributes[{42, 653}] = {"timestamp", "location_long", "location_lat", "update_ts"};
    standIn.attributes[{42, 2365683}] = {"timestamp", "eobs_accelerations_raw"};
    standIn.tags[42] = {{7, "T7"}, {8, "T8"}};
    for (int i = 0; i < 3; ++i) {
      // Three events ten days apart for each of tags 7 and 8, plus one event with an acceleration
      // value for tag 7.
      standIn.events.push_back({42, 653, 7, 5, 70, kT + i * 10 * kDay, kT + i * 10 * kDay, {}});
      standIn.events.push_back({42, 653, 8, 6, 80, kT + i * 10 * kDay + 1, kT, {}});
    }
    standIn.events.push_back({42, 2365683, 7, 5, 70, kT, -1, {{"eobs_accelerations_raw", "1 2 3"}}});
  }
  void TearDown() override {
    qputenv("TMPDIR", oldTmp);
    ConnectorTest::TearDown();
  }
  // Every file of a folder, hidden ones too.
  static QStringList allFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
  std::vector<MovebankStandIn::Logged> eventRequests(long long sensor) const {
    std::vector<MovebankStandIn::Logged> out;
    for (const auto& l : standIn.requestsOf("event"))
      if (l.query.queryItemValue("sensor_type_id").toLongLong() == sensor) out.push_back(l);
    return out;
  }
  bool anyMessageContains(const QString& text) const {
    for (const QString& t : asker.texts())
      if (t.contains(text)) return true;
    return false;
  }

  QTemporaryDir tmp;
  QTemporaryDir target;
  QByteArray oldTmp;
  const movebank_study study{"Storks", 42, kT, kT + 20 * kDay};
};

TEST_F(ServiceAnswersTest, RowsOfOtherAnimalsAreNeverWrittenNorAppended) {
  standIn.documented = true;  // the tag filter is ignored: every tag's events come back
  // With umask 022 a file created as the user would get it is rw-r--r--, the mode checked below;
  // the old mask is restored afterwards.
  const mode_t oldMask = ::umask(022);
  auto c = loggedIn();
  ASSERT_TRUE(c->download_events_for_all_sensor_types(study, 7, -1, -1, target.path(), {}));
  ::umask(oldMask);
  const QString gps = target.path() + "/gps.csv";
  const QByteArray saved = readFile(gps);
  // Header plus tag 7's three rows: four line ends, and no row of tag 8.
  EXPECT_EQ(saved.count('\n'), 4) << saved.toStdString();
  EXPECT_FALSE(saved.contains("T8"));
  // A saved download has the mode of any file the user makes, not that of a temporary file.
  EXPECT_EQ(QFileInfo(gps).permissions(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup |
                QFile::ReadOther);
  EXPECT_EQ(allFiles(target.path()), (QStringList{"acc.csv", "gps.csv"}));
  // The temporary folder must be empty: the answers were moved or removed.
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // Row counts per saved file in save order: three location rows and one acceleration row.
  EXPECT_EQ(c->savedRows(), (std::vector<std::pair<QString, long long>>{{"gps.csv", 3}, {"acc.csv", 1}}));

  // An update of the same tag: new rows of both tags come back, only tag 7's are appended.
  standIn.events.push_back({42, 653, 7, 5, 70, kT + 40 * kDay, kT + 40 * kDay, {}});
  standIn.events.push_back({42, 653, 8, 6, 80, kT + 40 * kDay, kT + 40 * kDay, {}});
  // Without this attribute list the update has no acceleration columns to fetch.
  standIn.attributes.erase({42, 2365683});
  asker.messages.clear();
  base = standIn.baseUrl();
  update_downloader u(loader, nam, base, nullptr, &asker);
  asker.handlers["movebank_login"] = loginWith("alice", "s3cret-Pw");
  asker.answers = {QMessageBox::Yes};
  mb_download_parameters p;
  p.download_updates = true;
  u.download(42, 7, -1, -1, target.path(), p);
  const QByteArray now = readFile(gps);
  // The old file must be untouched at its start, with only tag 7's new row appended.
  ASSERT_TRUE(now.startsWith(saved));
  EXPECT_EQ(now.mid(saved.size()).count('\n'), 1);
  EXPECT_FALSE(now.contains("T8"));
  EXPECT_EQ(now.count("\r\n"), 0);  // one kind of line end per file
  ASSERT_EQ(asker.messages.size(), 2u);
  // The second message reports the result; the first is the question the queued Yes answers.
  EXPECT_EQ(asker.messages[1].text, "Download Updates added:\n" + QFileInfo(gps).absoluteFilePath() + ": 1 events");
}

TEST_F(ServiceAnswersTest, WholeStudyWindowSpansEverySensorAndBoundaryRowsComeOnce) {
  standIn.lineEnd = "\r\n";
  standIn.tags[42] = {{7, "T7"}};
  standIn.events.clear();
  // Acceleration before the first and after the last location; a fix on the window boundary.
  standIn.events.push_back({42, 2365683, 7, 5, 70, kT - 5 * kDay, -1, {{"eobs_accelerations_raw", "1"}}});
  for (long long d : {0, 10, 20, 25}) standIn.events.push_back({42, 653, 7, 5, 70, kT + d * kDay, -1, {}});
  standIn.events.push_back({42, 2365683, 7, 5, 70, kT + 40 * kDay, -1, {{"eobs_accelerations_raw", "2"}}});
  base = standIn.baseUrl();
  mbstudy_downloader d(loader, nam, base, nullptr, &asker);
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
  // The window starts at the earliest event of any sensor, the acceleration at kT - 5 days
  // (2019-12-27), and the first window ends 30 days later on 2020-01-26; the second ends at kT +
  // 40 days (2020-02-10), the last acceleration.
  EXPECT_EQ(ev[0].query.queryItemValue("timestamp_start"), "20191227000000000");
  EXPECT_EQ(ev[0].query.queryItemValue("timestamp_end"), "20200126000000000");
  EXPECT_EQ(ev[1].query.queryItemValue("timestamp_end"), "20200210000000000");
  ASSERT_FALSE(asker.messages.empty());
  EXPECT_EQ(asker.messages.back().text, "Study saved in: " + file);
  const QByteArray saved = readFile(file);
  // The header plus six events, one acceleration, four fixes and one acceleration, so seven CR LF
  // ends and no bare LF.
  EXPECT_EQ(saved.count("\r\n"), 7) << saved.toStdString();  // the header and six events, each once
  EXPECT_EQ(saved.count('\n'), 7);
  // The fix at kT + 25 days lies on the boundary between the two windows and must be saved once.
  EXPECT_EQ(saved.count("2020-01-26 00:00:00.000"), 1);
}

TEST_F(ServiceAnswersTest, StudyWithoutDownloadRightsSavesNothingAndSaysWhy) {
  // The refusal is checked for status 200 and 403, on the events request alone or on every
  // request.
  for (int status : {200, 403}) {
    for (bool eventsOnly : {true, false}) {
      SCOPED_TRACE(status);
      SCOPED_TRACE(eventsOnly);
      standIn.noDownloadStudies = {42};
      standIn.noDataStatus = status;
      standIn.noDataOnEventsOnly = eventsOnly;
      asker.messages.clear();
      asker.dialogs.clear();
      QTemporaryDir folder;
      auto c = loggedIn();
      if (eventsOnly) {
        EXPECT_FALSE(c->download_events_for_all_sensor_types(study, 7, -1, -1, folder.path(), {}));
      } else {
        EXPECT_TRUE(c->download_study_tag_id_list(study, true).empty());
        // Only the login dialog appears; an empty list is not offered for choosing.
        EXPECT_EQ(asker.dialogs, (std::vector<QString>{"movebank_login"}));  // no empty list shown
      }
      EXPECT_TRUE(allFiles(folder.path()).isEmpty()) << allFiles(folder.path()).join(",").toStdString();
      ASSERT_FALSE(asker.messages.empty());
      EXPECT_TRUE(asker.messages[0].text.startsWith("The study's owner has not granted you permission to download"))
          << asker.messages[0].text.toStdString();
      // The permission message is shown once, not once per failed request.
      EXPECT_EQ(std::count_if(asker.messages.begin(), asker.messages.end(),
                              [](const ShownMessage& m) { return m.text.contains("permission"); }),
                1);
    }
  }
}

TEST_F(ServiceAnswersTest, CutOffEmptyAndHeaderOnlyAnswersAreNoDownload) {
  struct Case {
    const char* name;
    std::function<void(MovebankStandIn&)> setUp;
    bool ok;
    QStringList files;
    QString message;
  };
  const Case cases[] = {
      {"cut off without a length",
       [](MovebankStandIn& s) {
         s.fault = [](const MovebankStandIn::Logged& l) {
           return l.entity() == "event" ? MovebankStandIn::Fault::CutOffNoLength : MovebankStandIn::Fault::None;
         };
       },
       false, {}, "The download of tag 7 was cut off (the answer ends in the middle of a line). Nothing was saved."},
      {"header only", [](MovebankStandIn& s) { s.events.clear(); }, false, {},
       "The server returned no events for tag 7 in the chosen period. Nothing was saved."},
      {"empty body", [](MovebankStandIn& s) { s.generatedEventBytes = 0; }, false, {},
       "The server returned no events for tag 7 in the chosen period. Nothing was saved."},
      {"no acceleration events",
       [](MovebankStandIn& s) { s.events.pop_back(); }, true, {"gps.csv"}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MovebankStandIn fresh;
    fresh.user = standIn.user;
    fresh.password = standIn.password;
    fresh.attributes = standIn.attributes;
    fresh.events = standIn.events;
    k.setUp(fresh);
    base = fresh.baseUrl();
    asker.messages.clear();
    QTemporaryDir folder;
    mb_connector c(loader, nam, base, nullptr, &asker);
    asker.handlers["movebank_login"] = loginWith("alice", "s3cret-Pw");
    ASSERT_TRUE(c.make_mb_login());
    EXPECT_EQ(c.download_events_for_all_sensor_types(study, 7, -1, -1, folder.path(), {}), k.ok);
    EXPECT_EQ(allFiles(folder.path()), k.files);
    if (k.message.isEmpty()) {
      EXPECT_TRUE(asker.messages.empty()) << asker.texts().front().toStdString();
    } else {
      ASSERT_FALSE(asker.messages.empty());
      EXPECT_EQ(asker.messages.front().text, k.message);
    }
    // Even a failed download must leave no temporary file behind.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

TEST_F(ServiceAnswersTest, AFolderWhoseDownloadFailedIsNotListed) {
  const QString folder = abstract_element::getTagDefaultFolderPath(42, 7);
  // The tag's default folder is removed first so leftovers of earlier runs cannot make the listing
  // check pass.
  QDir(folder).removeRecursively();
  // Only the acceleration events request is cut off, so the location file is saved before the
  // failure.
  standIn.fault = [](const MovebankStandIn::Logged& l) {
    return l.entity() == "event" && l.query.queryItemValue("sensor_type_id") == "2365683"
               ? MovebankStandIn::Fault::CutOffNoLength
               : MovebankStandIn::Fault::None;
  };
  base = standIn.baseUrl();
  by_tag_id_downloader d(loader, nam, base, nullptr, &asker);
  asker.handlers["movebank_login"] = loginWith("alice", "s3cret-Pw");
  asker.handlers["show_result_list"] = pickRows({0});
  asker.handlers["DownloadParameterDialog"] = [](QDialog& dialog) {
    dialog.accept();
    return int(QDialog::Accepted);
  };
  d.download_data_by_tag_id();
  // Nothing is loaded after the failed download.
  EXPECT_TRUE(loader.loads.empty());
  EXPECT_TRUE(anyMessageContains("cut off"));
  EXPECT_TRUE(QFile::exists(folder + "/gps.csv"));  // saved before the acceleration failed
  for (const GeneralDataEntity& e : GeneralDataEntity::getAllDownloadedDataFromDefaultMovebankFolder())
    EXPECT_NE(QDir(e.getDirectory()).absolutePath(), QDir(folder).absolutePath());
}

TEST_F(ServiceAnswersTest, DocumentedLoginAndLists) {
  standIn.documented = true;
  standIn.individuals[42] = {{5, "Ina"}, {6, "Ole"}};
  standIn.deployments[42] = {{70, "D70", 7, 5}, {80, "D80", 8, 6}};
  {
    auto c = loggedIn();
    asker.handlers["show_result_list"] = pickRows({0});
    ASSERT_EQ(c->download_studies_from_mbserver(false).size(), 1u);
    // Basic authentication sends the base64 of "user:password".
    EXPECT_EQ(standIn.log.back().basic, "Basic " + QByteArray("alice:s3cret-Pw").toBase64());
    asker.handlers["show_result_list"] = pickRows({0, 1});
    const std::vector<tag_id> tags = c->download_study_tag_id_list(study, true);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[1].name, "T8");
    // Documented lists carry no per-sensor summaries.
    EXPECT_TRUE(tags[0].sensor_event_infos.empty());
    const std::vector<individual_id> individuals = c->download_study_individual_id_list(study, true);
    ASSERT_EQ(individuals.size(), 2u);
    EXPECT_EQ(individuals[0].name, "Ina");
    const std::vector<deployment_id> deployments = c->download_study_deployment_id_list(study, true);
    ASSERT_EQ(deployments.size(), 2u);
    EXPECT_EQ(deployments[1].name, "D80");
    EXPECT_TRUE(asker.messages.empty()) << asker.texts().front().toStdString();

    // Without per-sensor summaries a chunked download goes in one request per type.
    mb_download_parameters p;
    p.chunked_download = true;
    ASSERT_TRUE(c->download_events_for_all_sensor_types(study, -1, -1, 80, target.path(), p));
    // One request for the type, with no window start, since no per-sensor time range is known.
    ASSERT_EQ(eventRequests(653).size(), 1u);
    EXPECT_FALSE(eventRequests(653)[0].query.hasQueryItem("timestamp_start"));
    // Header plus the three rows of tag 8.
    EXPECT_EQ(readFile(target.path() + "/gps.csv").count('\n'), 4);
  }
  // A wrong password is refused with 401 or 403, never an empty list without a word.
  for (int status : {401, 403}) {
    SCOPED_TRACE(status);
    standIn.badCredentialsStatus = status;
    asker.messages.clear();
    auto c = makeConnector();
    asker.handlers["movebank_login"] = loginWith("alice", "wrong");
    ASSERT_TRUE(c->make_mb_login());
    EXPECT_TRUE(c->download_studies_from_mbserver(false).empty());
    ASSERT_EQ(asker.messages.size(), 1u);
    EXPECT_TRUE(asker.messages[0].text.startsWith("Access denied, please check your credentials.\n"))
        << asker.messages[0].text.toStdString();
  }
  // A list without studies says why nothing can be chosen.
  standIn.studies.clear();
  asker.messages.clear();
  auto c = loggedIn();
  EXPECT_TRUE(c->download_studies_from_mbserver(false).empty());
  // The message names both reasons an empty study list can have.
  EXPECT_EQ(asker.texts(), (std::vector<QString>{"No studies came back: the login was not accepted, or this account "
                                                 "has no studies whose data it may see."}));
}

TEST_F(ServiceAnswersTest, RadioTransmitterWindowsAndWebPageLists) {
  standIn.attributes = {{{42, 673}, {"timestamp"}}};
  standIn.sensorNames[673] = "radio-transmitter";
  standIn.events = {{42, 673, 7, -1, -1, kT, -1, {}}, {42, 673, 7, -1, -1, kT + 50 * kDay, -1, {}}};
  mb_download_parameters p;
  p.chunked_download = true;
  // From kT to kT + 50 days in 30-day windows gives two requests: days 0 to 30 and days 30 to 50.
  p.chunk_parameters = {{"radio-transmitter", kT, kT + 50 * kDay, 30 * kDay}};
  auto c = loggedIn();
  ASSERT_TRUE(c->download_events_for_all_sensor_types(study, 7, -1, -1, target.path(), p));
  EXPECT_EQ(eventRequests(673).size(), 2u);

  // Every request now gets an HTML page; the message quotes the page's text.
  standIn.fault = [](const MovebankStandIn::Logged&) { return MovebankStandIn::Fault::HtmlPage; };
  auto d = loggedIn();
  EXPECT_TRUE(d->download_studies_from_mbserver(false).empty());
  EXPECT_EQ(asker.texts(),
            (std::vector<QString>{"The server answered with a web page instead of data:\n\nDown for maintenance"}));
}

}  // namespace
