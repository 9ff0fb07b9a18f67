// Reference data: header and rows, grouping names by the study rule, bad files.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loading/MovebankGrouping.h"
#include "loading/ReferenceData.h"
#include "tabular/LoaderExceptions.h"

#include "TempFilesFixture.h"

namespace {

using Strings = std::vector<std::string>;

class ReferenceDataTest : public TempFilesTest {
 protected:
  // Each call writes a new file from the "%1" pattern.
  std::string write(const std::string& content) { return writeNumbered("ref%1.csv", content); }
};

}  // namespace

TEST_F(ReferenceDataTest, HeaderRowsAndGroupingNames) {
  ReferenceData data(write("animal-id,tag-id,sex\nA1,T7,f\n,T8,m\nA3,,NA\n"));
  // A "grouping-name" column is put in front of the file's own columns.
  EXPECT_EQ(data.header, (Strings{"grouping-name", "animal-id", "tag-id", "sex"}));
  ASSERT_EQ(data.rows.size(), 3u);
  EXPECT_EQ(data.rows[0], (Strings{"individual|A1|tag|T7", "A1", "T7", "f"}));
  // An empty animal leaves the tag alone in the name; NA is a value like any other.
  EXPECT_EQ(data.rows[1], (Strings{"tag|T8", "", "T8", "m"}));
  EXPECT_EQ(data.rows[2], (Strings{"individual|A3", "A3", "", "NA"}));
  EXPECT_EQ(data.groupingNames, (Strings{"individual|A1|tag|T7", "tag|T8", "individual|A3"}));
}

TEST_F(ReferenceDataTest, UnderscoreHeaderAndFirstNonEmptyIdentifierColumnWins) {
  // Underscores in header names become hyphens, and ';' works as a separator as well as ',' and
  // tab.
  ReferenceData data(write("animal_id;individual_id;tag_id;other_col\nZ;A;;1\nZ;;T;2\n;;;3\n"));
  EXPECT_EQ(data.header, (Strings{"grouping-name", "animal-id", "individual-id", "tag-id", "other-col"}));
  ASSERT_EQ(data.rows.size(), 3u);
  // Row 0 has animal Z and individual A; individual-id wins, and tag is empty.
  EXPECT_EQ(data.groupingNames[0], "individual|A");  // "individual-id" before "animal-id"
  EXPECT_EQ(data.groupingNames[1], "individual|Z|tag|T");
  EXPECT_EQ(data.groupingNames[2], "") << "a line without identifiers matches no grouping";
  EXPECT_EQ(data.rows[2], (Strings{"", "", "", "", "3"}));
}

TEST_F(ReferenceDataTest, HeaderOnlyFileGivesNoRows) {
  ReferenceData data(write("tag-id\tdeploy-on\n"));
  EXPECT_EQ(data.header, (Strings{"grouping-name", "tag-id", "deploy-on"}));
  EXPECT_TRUE(data.rows.empty());
  EXPECT_TRUE(data.groupingNames.empty());
}

TEST_F(ReferenceDataTest, ShortLineFailsTheWholeReading) {
  const std::string path = write("animal-id,tag-id,sex\nA1,T7,f\nA2,T9\n");
  // The third line has two fields for three columns, so the whole reading fails with no partial
  // result.
  EXPECT_THROW(ReferenceData{path}, std::logic_error);
}

TEST_F(ReferenceDataTest, UnreadableFileThrowsLoaderException) {
  EXPECT_THROW(ReferenceData{dir_.filePath("missing.csv").toStdString()}, LoaderFileAccessException);
  // A missing file raises the access exception; an empty file raises the header one.
  EXPECT_THROW(ReferenceData{write("")}, LoaderWrongHeaderException);
}

TEST(MovebankGrouping, NameRule) {
  struct Case {
    MovebankGrouping g;
    const char* name;
  };
  const Case cases[] = {
      {{"Bob", "", "1234", "", "", ""}, "individual|Bob|tag|1234"},
      {{"", "", "", "77", "5", ""}, "tag|#77|deployment|#5"},
      {{"", "12", "", "", "", ""}, "individual|#12"},
      {{"", "", "", "", "", "ABC"}, "ABC"},
      {{"Bob", "12", "", "77", "", "ABC"}, "individual|Bob|tag|#77"},
      {{"", "", "", "", "", ""}, ""},
  };
  // When the first field is set it names the individual even if the second is too. The sixth field
  // gives the name only when no other field is set.
  for (const Case& c : cases) EXPECT_EQ(c.g.getGroupingName(), c.name);
}
