// The quote-aware answer reader and every response function of the parser, fed through a
// reply that serves bytes and headers.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "FakeReply.h"
#include "MovebankTestSupport.h"
#include "movebank/mb_rest_response_parser.h"
#include "movebank/rest_response_csvreader.h"
#include "model/log.h"
#include "common/FullDisk.h"

namespace {

// Checks the reader that splits a quoted, comma-separated answer into header and records, and the
// parser functions that turn a reply's body or headers into study, tag, individual, deployment,
// sensor and attribute lists. Reader tests write the bytes to a temporary file and collect the
// header plus every record through readAll. Parser tests hand a FakeReply to one shared parser
// that reports problems through a ScriptedAsker, so each test checks both the returned list and
// the messages collected in asker. On any parse error a function returns an empty list, never a
// partial one, and lastParseFailed then reports true.
std::vector<std::vector<std::string>> readAll(const QByteArray& bytes) {
  QTemporaryDir dir;
  const QString path = writeFile(dir.path() + "/a.csv", bytes);
  rest_response_csvreader r(path.toStdString());
  std::vector<std::vector<std::string>> out;
  out.push_back(r.getHeaderFields());
  while (r.nextLine()) {
    std::vector<std::string> row;
    for (size_t i = 0; i < r.getHeaderFields().size(); ++i) row.push_back(r.get(int(i)));
    out.push_back(row);
  }
  return out;
}

// Each of the five inputs must give the same rows: LF, CR LF and lone CR line ends, a last line
// without a line end, and a quoted header.
TEST(MovebankCsvReader, LineEndsQuotesAndLastLine) {
  using Rows = std::vector<std::vector<std::string>>;
  const Rows expected{{"id", "name"}, {"1", "a"}, {"2", "b"}};
  for (const QByteArray& bytes : {QByteArray("id,name\n1,a\n2,b\n"), QByteArray("id,name\r\n1,a\r\n2,b\r\n"),
                                  QByteArray("id,name\r1,a\r2,b\r"), QByteArray("id,name\n1,a\n2,b"),
                                  QByteArray("\"id\",\"name\"\n1,a\n2,b\n")})
    EXPECT_EQ(readAll(bytes), expected) << bytes.toStdString();

  // Inside quotes, "" stands for one quote and a line break is kept in the field, so record 1
  // spans two physical lines; "" alone is an empty field and "q""" reads as q".
  EXPECT_EQ(readAll("id,name\n1,\"x, \"\"y\"\"\nz\"\n2,\"\"\n3,\"q\"\"\"\n"),
            (Rows{{"id", "name"}, {"1", "x, \"y\"\nz"}, {"2", ""}, {"3", "q\""}}));
  // An empty file still yields one row, the empty header, and no records.
  EXPECT_EQ(readAll(""), (Rows{{}}));
}

TEST(MovebankCsvReader, RewindsToTheFirstRecord) {
  QTemporaryDir dir;
  rest_response_csvreader r(writeFile(dir.path() + "/a.csv", "id\n1\n2\n").toStdString());
  while (r.nextLine()) {
  }
  // Called only after nextLine has returned false, so this checks that reading can start again at
  // the first record after the header, not at the header.
  r.setFileOfsToFirstLine();
  ASSERT_TRUE(r.nextLine());
  EXPECT_EQ(r.get(0), "1");
}

class ParserTest : public ::testing::Test {
 protected:
  ScriptedAsker asker;
  // Every message the parser shows goes to asker, so tests read asker.messages and asker.texts
  // instead of seeing dialogs.
  mb_rest_response_parser parser{nullptr, &asker};
};

TEST_F(ParserTest, StudiesByVisibility) {
  FakeReply reply(
      "id,name,i_can_see_data,timestamp_first_deployed_location,timestamp_last_deployed_location\n"
      "1,A,TRUE,2020-01-01 00:00:00.000,2020-01-02 00:00:00.000\n"
      "2,B,True,,\n"
      "3,C,false,,\n"
      "4,D,,,\n"
      "5,\"E, \"\"x\"\"\",true,,\n");
  // Only studies whose i_can_see_data is some casing of true are kept: 1, 2 and 5; 3 (false) and 4
  // (empty) are dropped.
  const std::vector<movebank_study> s = parser.response_studies(&reply);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].name, "A");
  EXPECT_EQ(s[0].first_location_time, 1577836800000LL);
  // The last location is one day later: 1577836800000 + 86400000 ms.
  EXPECT_EQ(s[0].last_location_time, 1577836800000LL + 86400000LL);
  EXPECT_EQ(s[1].id, 2);
  // Empty timestamp fields become -1.
  EXPECT_EQ(s[1].first_location_time, -1);
  EXPECT_EQ(s[1].last_location_time, -1);
  EXPECT_EQ(s[2].name, "E, \"x\"");
  EXPECT_TRUE(asker.messages.empty());
}

TEST_F(ParserTest, TagsGroupedByIdInFirstRecordOrder) {
  FakeReply reply(
      "id,local_identifier,timestamp_start,timestamp_end,number_of_events,sensor_type_name\n"
      "5,T5,2020-01-01 00:00:00.000,2020-01-02 00:00:00.000,10,gps\n"
      "9,T9,,,1,gps\n"
      "5,other,,,20,acceleration\n"
      "5,T5,,bad,30,magnetometer\n");
  // Rows are grouped by id in order of first appearance, so id 5 gives one tag with three sensor
  // entries and id 9 comes second.
  const std::vector<tag_id> tags = parser.response_study_tag_id_list(&reply);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].id, 5);
  // The name comes from the first record of id 5; the later "other" does not replace it.
  EXPECT_EQ(tags[0].name, "T5");
  EXPECT_EQ(tags[0].kind, "tag");
  ASSERT_EQ(tags[0].sensor_event_infos.size(), 3u);
  EXPECT_EQ(tags[0].sensor_event_infos[0].sensor_type_name, "gps");
  EXPECT_EQ(tags[0].sensor_event_infos[0].timestamp_start, 1577836800000LL);
  EXPECT_EQ(tags[0].sensor_event_infos[1].number_of_events, 20);
  // The unparsable timestamp_end "bad" becomes -1 rather than failing the list.
  EXPECT_EQ(tags[0].sensor_event_infos[2].timestamp_end, -1);
  EXPECT_EQ(tags[1].id, 9);
  EXPECT_EQ(tags[1].sensor_event_infos.size(), 1u);

  FakeReply again(
      "id,local_identifier,timestamp_start,timestamp_end,number_of_events,sensor_type_name\n1,A,,,1,gps\n");
  // The individual list is read from the same columns but labelled with kind "individual".
  EXPECT_EQ(parser.response_study_individual_id_list(&again).at(0).kind, "individual");
}

TEST_F(ParserTest, AnErrorOffersNoPartialListAndKeepsTheAnswerOnlyForDebugging) {
  const QByteArray body =
      "id,local_identifier,deploy_on_timestamp,deploy_off_timestamp,tag_id,individual_id,timestamp_start,"
      "timestamp_end,number_of_events,sensor_type_name\n"
      "70,D70,on,off,3,5,,,1,gps\n"
      "70,D70,on,off,3,5,,,2,acceleration\n"
      "71,D71,,,3,6,,,1,gps\n"
      "72,D72,,,3,5,,,1,gps\n";
  const QString error =
      "An error occurred parsing the data: Individual-Deployment pair not found - Deployment Id:71, Individual Id6";
  {
    FakeReply reply(body);
    // Deployment 71 names individual 6, which is not in the passed individuals, so the whole list
    // is rejected even though 70 and 72 are valid.
    EXPECT_TRUE(parser.response_study_deployment_id_list(&reply, {{5, "Anna"}}, {{3, "T3"}}).empty());
    EXPECT_TRUE(parser.lastParseFailed());
    EXPECT_EQ(asker.texts(), std::vector<QString>{error});
    EXPECT_EQ(asker.messages[0].format, Qt::PlainText);
  }
  // At debug level the raw answer stays, and the message says where.
  const int level = AppLog::logLevel_.exchange(AppLog::LevelDebug);
  FakeReply reply(body);
  EXPECT_TRUE(parser.response_study_deployment_id_list(&reply, {{5, "Anna"}}, {{3, "T3"}}).empty());
  AppLog::logLevel_ = level;
  const QString text = asker.messages.back().text;
  const QString prefix = error + "\nData was saved in ";
  ASSERT_TRUE(text.startsWith(prefix)) << text.toStdString();
  // The rest of the message after the prefix is the path of the kept answer; its bytes must equal
  // the body, and the file is removed afterwards.
  EXPECT_EQ(readFile(text.mid(prefix.size())), body);
  QFile::remove(text.mid(prefix.size()));
}

TEST_F(ParserTest, NonNumericIdAndOtherAnswers) {
  FakeReply bad("id,local_identifier\n1,a\n<b>x</b>,b\n");
  EXPECT_TRUE(parser.response_study_pair_id_and_local_identifiers(&bad).empty());
  EXPECT_EQ(asker.texts(), std::vector<QString>{"An error occurred parsing the data: the value '<b>x</b>' of the "
                                                "field 'id' is not a whole number"});
  // A study id beyond 64 bits is named as such, not as "stoll".
  FakeReply huge(
      "id,name,i_can_see_data,timestamp_first_deployed_location,timestamp_last_deployed_location\n"
      "99999999999999999999,Storks,true,,\n");
  EXPECT_TRUE(parser.response_studies(&huge).empty());
  ASSERT_EQ(asker.texts().size(), 2u);
  EXPECT_EQ(asker.texts()[1], "An error occurred parsing the data: the value '99999999999999999999' of the field 'id' "
                              "is too large for a whole number");
  // Dropping the second message leaves one, so the check that the count is still 1 shows that the
  // following calls add no messages.
  asker.messages.pop_back();

  FakeReply sensors("id,sensor_type_id,tag_id\n1,653,2\n2,2365683,2\n3,653,4\n");
  // Distinct sensor_type_id values are collected; 653 appears twice but is stored once.
  EXPECT_EQ(parser.response_study_sensors(&sensors), (std::set<long long>{653, 2365683}));
  FakeReply dup("id,local_identifier\n1,a\n1,b\n");
  // With a duplicate id the first identifier, "a", is kept.
  EXPECT_EQ(parser.response_study_pair_id_and_local_identifiers(&dup).at(1), "a");
  FakeReply attributes("study_id,sensor_type_id,short_name,data_type\n1,653,location_lat,decimal\n1,653,timestamp,"
                       "datetime\n");
  EXPECT_EQ(parser.response_attributes_list(&attributes), (std::vector<std::string>{"location_lat", "timestamp"}));
  FakeReply headerOnly("id,name,i_can_see_data\n");
  EXPECT_TRUE(parser.response_studies(&headerOnly).empty());
  // A header without records is an empty result, not a failure.
  EXPECT_FALSE(parser.lastParseFailed());
  FakeReply empty("");
  EXPECT_TRUE(parser.response_attributes_list(&empty).empty());
  EXPECT_EQ(asker.messages.size(), 1u);

  // Cut off in the middle of its last line, and a list without a needed column.
  FakeReply cut("id,local_identifier\n1,a\n2,b");
  EXPECT_TRUE(parser.response_study_pair_id_and_local_identifiers(&cut).empty());
  EXPECT_EQ(asker.messages.back().text, "An error occurred parsing the data: the answer ends in the middle of a line (cut off)");
  FakeReply noId("local_identifier,sensor_type_name\nT1,gps\n");
  EXPECT_TRUE(parser.response_study_tag_id_list(&noId).empty());
  EXPECT_EQ(asker.messages.back().text, "An error occurred parsing the data: the answer has no column 'id'");
}

TEST_F(ParserTest, AFullTemporaryFolderIsSaidAsSuchAndOffersNoList) {
  QByteArray body = "id,name,i_can_see_data,sensor_type_ids,timestamp_first_deployed_location,"
                    "timestamp_last_deployed_location\n";
  // 200 study rows such as "1000,Study 0,true,,,", enough bytes that storing the answer fails
  // while FullDisk is in scope.
  for (int i = 0; i < 200; ++i) body += QByteArray::number(1000 + i) + ",Study " + QByteArray::number(i) + ",true,,,\n";
  FakeReply reply(body);
  std::vector<movebank_study> studies;
  {
    testenv::FullDisk full(4096);
    studies = parser.response_studies(&reply);
  }
  EXPECT_TRUE(studies.empty());
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_TRUE(asker.messages[0].text.startsWith("The answer could not be stored for reading in "))
      << asker.messages[0].text.toStdString();
  // The storing failure must be reported as such, not as a field-count error from reading a
  // truncated file.
  EXPECT_FALSE(asker.messages[0].text.contains("wrong number of fields"));
}

TEST_F(ParserTest, TermsHeaderMustBeExactlyTrue) {
  const std::pair<std::vector<std::pair<QByteArray, QByteArray>>, bool> cases[] = {
      {{{"accept-license", "true"}}, true},
      {{{"Content-Type", "text/html"}, {"X-A", "b"}, {"accept-license", "true"}}, true},
      {{{"accept-license", "TRUE"}}, false},
      {{{"accept-license", "true "}}, false},
      {{{"Accept-License", "true"}}, false},
      {{}, false},
  };
  // Only a header named exactly accept-license with the exact value true counts, among any other
  // headers; other casing of name or value, a trailing space or no header gives false.
  for (const auto& [headers, expected] : cases) {
    FakeReply reply("x", headers);
    EXPECT_EQ(parser.response_license_acceptance_requested(&reply), expected);
  }
}

TEST_F(ParserTest, TempFilenameStaysEmptyOnDisk) {
  // The name returned refers to a file that already exists with size 0; the test removes it.
  const std::string path = parser.getTempFilename();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
  EXPECT_EQ(QFileInfo(QString::fromStdString(path)).size(), 0);
  QFile::remove(QString::fromStdString(path));
}
}  // namespace
