// The download folder tree, "metadata.xml" byte for byte, and the scan that reads it back.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "MovebankTestSupport.h"
#include "common/FullDisk.h"
#include "common/TestEnv.h"
#include "movebank/DownloadFolderTree.h"
#include "movebank/GeneralDataEntity.h"
#include "movebank/abstract_element.h"

namespace {

// Wipes the whole default download root before and after each test, so descriptors and folders
// from one test can never change another test's scan or file comparisons.
class FolderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { QDir(abstract_element::getMovebankDefaultFolderPath()).removeRecursively(); }
  void TearDown() override { QDir(abstract_element::getMovebankDefaultFolderPath()).removeRecursively(); }
};

// Checks the derived folder paths under the home directory and the exact descriptor written for a
// tag, with &, " and < escaped. It then checks that reading the file gives back the original names
// and that a second write replaces the file.
TEST_F(FolderTreeTest, PathsAndTheSixLines) {
  const QString home = testenv::homeDir();
  EXPECT_EQ(abstract_element::getTagDefaultFolderPath(987, 1234567), home + "/movebank_downloads/study-987/tag-1234567");
  EXPECT_EQ(abstract_element::getIndividualDefaultFolderPath(987, 55), home + "/movebank_downloads/study-987/individual-55");
  EXPECT_FALSE(QDir(abstract_element::getStudyDefaultFolderPath(987)).exists());  // only computed

  const movebank_study study("Storks & \"friends\"", 987, 0, 0);
  const tag_id tag(1234567, "T<1>");
  QString error;
  // On failure writeMetadataFile fills the error string, which the assertion prints.
  ASSERT_TRUE(writeMetadataFile(study, tag, &error)) << error.toStdString();
  const QString folder = home + "/movebank_downloads/study-987/tag-1234567";
  EXPECT_EQ(readFile(folder + "/metadata.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<metadata>\n"
            "    <study id=\"987\" name=\"Storks &amp; &quot;friends&quot;\">\n"
            "        <tag id=\"1234567\" name=\"T&lt;1&gt;\"/>\n"
            "    </study>\n"
            "</metadata>\n");
  GeneralDataEntity e;
  e.readXmlMetadata(QFileInfo(folder + "/metadata.xml"));
  EXPECT_EQ(e.dataId.studyName, "Storks & \"friends\"");
  EXPECT_EQ(e.dataId.entityName, "T<1>");
  EXPECT_EQ(e.dataId.entityType, "tag");
  EXPECT_EQ(e.dataId.entityId, "1234567");
  EXPECT_EQ(e.dataId.studyId, "987");
  // A tag descriptor has no info attribute, so entityInfo reads back empty.
  EXPECT_EQ(e.dataId.entityInfo, "");
  // A second download replaces the descriptor completely.
  ASSERT_TRUE(writeMetadataFile(movebank_study("S", 987, 0, 0), tag, &error));
  EXPECT_TRUE(readFile(folder + "/metadata.xml").contains("name=\"S\""));
  // After the replacement, no temporary or backup file is left next to the descriptor.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"metadata.xml"});
}

// Deployment descriptors store the deploy-on and deploy-off times in an info attribute. Each bound
// that is present adds " from=..." or " to=..." with a leading space, so {"2020-01-01", ""} gives
// " from=2020-01-01". When both bounds are empty, info="" is still written. Reading the file
// returns the same string.
TEST_F(FolderTreeTest, DeploymentInfoInItsFourForms) {
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"2020-01-01", "2020-02-01"}, " from=2020-01-01 to=2020-02-01"},
      {{"2020-01-01", ""}, " from=2020-01-01"},
      {{"", "2020-02-01"}, " to=2020-02-01"},
      {{"", ""}, ""},
  };
  for (const auto& [times, info] : cases) {
    // Every case uses study 1 and deployment 70, so each case overwrites the same metadata.xml and
    // only the current case's content is checked.
    const deployment_id d(70, "D", 3, 5, times.first, times.second, "", "", {});
    QString error;
    ASSERT_TRUE(writeMetadataFile(movebank_study("S", 1, 0, 0), d, &error));
    const QString file = abstract_element::getDeploymentDefaultFolderPath(1, 70) + "/metadata.xml";
    EXPECT_TRUE(readFile(file).contains("info=\"" + QByteArray::fromStdString(info) + "\""));
    GeneralDataEntity e;
    e.readXmlMetadata(QFileInfo(file));
    EXPECT_EQ(e.dataId.entityInfo, info);
    EXPECT_EQ(e.dataId.entityType, "deployment");
  }
}

// While a write is blocked, writeMetadataFile must return false with a message and leave the
// earlier descriptor byte for byte, with no leftover file beside it.
TEST_F(FolderTreeTest, FailedWriteReportsAndKeepsTheOldDescriptor) {
  const tag_id tag(5, "T");
  const movebank_study study("S", 2, 0, 0);
  QString error;
  ASSERT_TRUE(writeMetadataFile(study, tag, &error));
  const QString folder = abstract_element::getTagDefaultFolderPath(2, 5);
  const QByteArray before = readFile(folder + "/metadata.xml");
  {
    // Writes fail only while the FullDisk guard exists; the inner block ends it before the file is
    // read back for comparison.
    testenv::FullDisk full(40);
    EXPECT_FALSE(writeMetadataFile(movebank_study("Other", 2, 0, 0), tag, &error));
  }
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(readFile(folder + "/metadata.xml"), before);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"metadata.xml"});
}

// Builds a tree that mixes valid, incomplete, wrongly named and broken folders. It then checks
// which entities the scan keeps, how they are sorted, which are marked damaged with a reason, and
// what goes to std::cerr.
TEST_F(FolderTreeTest, ScanSkipsReportsAndSorts) {
  const QString root = abstract_element::getMovebankDefaultFolderPath();
  // Builds a one-line descriptor; a null name leaves out the name attribute, so the entity has to
  // fall back to its id.
  auto descriptor = [](const char* study, const char* kind, const char* id, const char* name) {
    return QByteArray("<?xml version=\"1.0\"?><metadata><study id=\"1\" name=\"") + study + "\"><" + kind +
           " id=\"" + id + "\"" + (name ? QByteArray(" name=\"") + name + "\"" : QByteArray()) + "/></study></metadata>";
  };
  // tag-12 holds data but no descriptor, so it is logged and skipped.
  writeFile(root + "/study-1/tag-12/gps.csv", "x");  // no descriptor
  // deployment-7 has a descriptor, but radiotel.csv on its own is not enough for it to be listed,
  // so it is logged and skipped.
  writeFile(root + "/study-1/deployment-7/radiotel.csv", "x");  // no qualifying file
  writeFile(root + "/study-1/deployment-7/metadata.xml", descriptor("A", "deployment", "7", "x"));
  // "Tag-12", "animal-3" and "Study-5" do not match the expected lowercase prefixes; the log
  // checks below confirm the scan ignores them without a message.
  writeFile(root + "/study-1/Tag-12/gps.csv", "x");
  writeFile(root + "/study-1/animal-3/gps.csv", "x");
  writeFile(root + "/Study-5/tag-1/gps.csv", "x");
  // Of tag-20's files, only acc, annotation2, gps and radiotel end up in its file list, sorted by
  // name. animal.csv, magnetic.csv and quat.csv are left out.
  writeFile(root + "/study-1/tag-20/animal.csv", "x");
  for (const char* f : {"acc.csv", "magnetic.csv", "quat.csv", "annotation2.csv", "gps.csv", "radiotel.csv"})
    writeFile(root + "/study-1/tag-20/" + f, "x");
  // The name " 12" with a leading space tests sorting. tag-23's all-blank name and tag-26's
  // missing name both display as "#" plus the id.
  writeFile(root + "/study-1/tag-20/metadata.xml", descriptor("Storks", "tag", "20", " 12"));
  writeFile(root + "/study-1/tag-21/acc.csv", "x");
  writeFile(root + "/study-1/tag-21/metadata.xml", descriptor("Storks", "tag", "21", "#7"));
  // A lone accessory.csv is enough for tag-22 to be listed.
  writeFile(root + "/study-1/tag-22/accessory.csv", "x");
  writeFile(root + "/study-1/tag-22/metadata.xml", descriptor("Storks", "tag", "22", "5"));
  writeFile(root + "/study-1/tag-23/acc.csv", "x");
  writeFile(root + "/study-1/tag-23/metadata.xml", descriptor("Storks", "tag", "23", "   "));
  writeFile(root + "/study-1/tag-24/acc.csv", "x");
  // A descriptor element other than tag, deployment or individual makes tag-24 damaged with
  // "unexpected node type". The empty file in tag-25 fails XML parsing.
  writeFile(root + "/study-1/tag-24/metadata.xml", descriptor("Storks", "animal", "24", "x"));
  writeFile(root + "/study-1/tag-25/acc.csv", "x");
  writeFile(root + "/study-1/tag-25/metadata.xml", "");
  writeFile(root + "/study-1/tag-26/acc.csv", "x");
  writeFile(root + "/study-1/tag-26/metadata.xml", descriptor("Aardvarks", "individual", "26", nullptr));

  std::ostringstream err;
  // Redirects std::cerr into a string stream for the duration of the scan and restores it before
  // any assertion runs.
  std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
  const QList<GeneralDataEntity> all = GeneralDataEntity::getAllDownloadedDataFromDefaultMovebankFolder();
  std::cerr.rdbuf(old);
  const std::string log = err.str();

  std::vector<std::string> keys;
  QStringList damaged;
  for (const GeneralDataEntity& e : all) {
    if (e.isDamaged())
      damaged << QFileInfo(e.getDirectory()).fileName() + ": " + e.damage;
    else
      keys.push_back(e.dataId.studyName + "/" + e.dataId.getEntityNameOrId());
  }
  // Study name comes first, so Aardvarks sorts before Storks. Within Storks, "5" and " 12" sort as
  // the numbers 5 and 12 ahead of names starting with '#'. Those names compare as text, so "#23"
  // comes before "#7".
  EXPECT_EQ(keys, (std::vector<std::string>{"Aardvarks/#26", "Storks/5", "Storks/ 12", "Storks/#23", "Storks/#7"}));
  // Folders whose descriptor cannot be read are listed last as damaged, with the reason.
  ASSERT_EQ(damaged.size(), 2);
  // Damaged entries come after all readable ones, tag-24 before tag-25; the parse message after
  // the colon varies, so only its prefix is checked for tag-25.
  EXPECT_EQ(damaged[0], "tag-24: unexpected node type");
  EXPECT_TRUE(damaged[1].startsWith("tag-25: metadata.xml is no XML document: ")) << damaged[1].toStdString();
  EXPECT_NE(log.find("No metadata.xml was found in folder: " + (root + "/study-1/tag-12").toStdString()),
            std::string::npos);
  EXPECT_NE(log.find("No GPS/ACC/Accessory files in folder: " + (root + "/study-1/deployment-7").toStdString()),
            std::string::npos);
  EXPECT_NE(log.find("skipped folder" + (root + "/study-1/").toStdString() + "tag-24" +
                     "due to a logic error: unexpected node type"),
            std::string::npos);
  EXPECT_EQ(log.find("Tag-12"), std::string::npos);
  EXPECT_EQ(log.find("animal-3"), std::string::npos);
  EXPECT_EQ(log.find("Study-5"), std::string::npos);

  // Index 2 is tag-20: the undamaged order is Aardvarks/#26 (tag-26), Storks/5 (tag-22), then
  // Storks/ 12 (tag-20).
  const GeneralDataEntity& t20 = all[2];
  QStringList names;
  for (const QString& f : t20.getFileNames()) names << QFileInfo(f).fileName();
  EXPECT_EQ(names, (QStringList{"acc.csv", "annotation2.csv", "gps.csv", "radiotel.csv"}));
  EXPECT_EQ(t20.getDirectory(), root + "/study-1/tag-20");
  // tag-26's descriptor has no name attribute, so entityName stays empty and the displayed "#26"
  // comes only from the id.
  EXPECT_EQ(all[0].dataId.entityName, "");
  EXPECT_EQ(all[0].dataId.entityInfo, "");
}

// lessThan must be a strict ordering that std::sort can use while keeping natural order. Whole
// numbers sort numerically ahead of text, so 9 < 10 < Anna. Names that only contain digits compare
// as text, so "Bird 10" comes before "Bird 9". A 20-digit number still sorts after "1". Equal
// values such as "+3" and "03" fall back to text, and '+' sorts before '0'.
TEST(EntityOrder, IsATotalOrderAndKeepsTheUsualCases) {
  auto entity = [](const char* study, const char* name) {
    GeneralDataEntity e;
    e.dataId.studyName = study;
    e.dataId.entityName = name;
    // Every entity gets the same id, so only the study and entity names can decide the order.
    e.dataId.entityId = "1";
    return e;
  };
  const std::vector<std::pair<std::vector<const char*>, std::vector<const char*>>> cases = {
      {{"10", "Anna", "9"}, {"9", "10", "Anna"}},
      {{"Bird 9", "Bird 10"}, {"Bird 10", "Bird 9"}},
      {{"#7", " 12", "5"}, {"5", " 12", "#7"}},
      {{"99999999999999999999", "1", "x"}, {"1", "99999999999999999999", "x"}},
      {{"+3", "-2", "03"}, {"-2", "+3", "03"}},
  };
  for (const auto& [input, expected] : cases) {
    QList<GeneralDataEntity> list;
    for (const char* n : input) list << entity("S", n);
    std::sort(list.begin(), list.end(), &GeneralDataEntity::lessThan);
    std::vector<std::string> got;
    for (const GeneralDataEntity& e : list) got.push_back(e.dataId.entityName);
    EXPECT_EQ(got, std::vector<std::string>(expected.begin(), expected.end()));
  }
  // Irreflexive and transitive over a mixed set.
  const std::vector<GeneralDataEntity> all{entity("S", " 12"), entity("S", "#7"), entity("S", "5"),
                                           entity("S", "12"),  entity("S", "a"),  entity("T", "1")};
  for (const auto& a : all) {
    EXPECT_FALSE(GeneralDataEntity::lessThan(a, a));
    for (const auto& b : all)
      for (const auto& c : all)
        if (GeneralDataEntity::lessThan(a, b) && GeneralDataEntity::lessThan(b, c))
          EXPECT_TRUE(GeneralDataEntity::lessThan(a, c));
  }
}
}  // namespace
