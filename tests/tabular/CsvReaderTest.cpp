/*
 * Tests for the CSV readers. Most are typed tests that run the same checks through ICsvReader
 * against both CsvReader and CsvReaderStdCFileStream: line endings, header normalisation,
 * separator guessing, rereads from offsets, byte order marks, blank lines, line limits and files
 * changed while read. A separate group pins down where the two readers differ.
 * SimpleStreamReader's push-back is checked on its own. Two real Movebank exports are read whole
 * when the shared data directory holds them, and those tests are skipped otherwise.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TabularTestUtil.h"
#include "tabular/CsvReader.h"
#include "tabular/LoaderExceptions.h"

namespace {

using tabtest::writeFile;

// Splits the current line into all its fields with the reader's current splitter.
std::vector<std::string> fieldsOf(ICsvReader& r) {
  std::vector<std::string> out;
  for (int i = 0; i < r.getCurrentSplitter()->getNumFields(); ++i)
    out.push_back(r.getCurrentSplitter()->get(r.getCurrentLine(), i));
  return out;
}

std::vector<std::string> headerOf(const ICsvReader& r) {
  std::vector<std::string> out;
  for (size_t i = 0; i < r.getNumHeaderFields(); ++i)
    out.push_back(r.getHeaderFieldAt(static_cast<int>(i)));
  return out;
}

// Reads to the end, so the reader is exhausted afterwards.
std::vector<std::string> allLines(ICsvReader& r) {
  std::vector<std::string> out;
  while (r.nextLine()) out.push_back(r.getCurrentLine());
  return out;
}

template <typename Reader>
class CsvReaderBoth : public ::testing::Test {
 protected:
  // A separator of 0 and a count of 0 ask the reader to guess both from the header. Every call
  // rewrites f.csv, so each call replaces the previous test file.
  std::unique_ptr<ICsvReader> open(const std::string& bytes, bool hasHeader = true, int n = 0,
                                   char sep = 0) {
    return std::make_unique<Reader>(writeFile(dir_, "f.csv", bytes), hasHeader, n, sep);
  }
  QTemporaryDir dir_;
};

using Readers = ::testing::Types<CsvReader, CsvReaderStdCFileStream>;
TYPED_TEST_SUITE(CsvReaderBoth, Readers);

TYPED_TEST(CsvReaderBoth, LineEndingsGiveTheSameLines) {
  const std::vector<std::string> expected = {"1,2", "3,\"x\"", "5,6"};
  for (const std::string& eol : {std::string("\n"), std::string("\r\n"), std::string("\r")}) {
    const std::string body = "a,b" + eol + "1,2" + eol + "3,\"x\"" + eol + "5,6";
    for (const std::string& tail : {std::string(), eol}) {
      auto r = this->open(body + tail);
      EXPECT_EQ(allLines(*r), expected) << "eol size " << eol.size() << " tail " << tail.size();
      EXPECT_FALSE(r->nextLine());
      // The file size counts every byte, including CRs and an optional final terminator.
      EXPECT_EQ(r->getFileSize(), std::streampos(std::streamoff(body.size() + tail.size())));
    }
  }
}

TYPED_TEST(CsvReaderBoth, HeaderNormalisation) {
  auto r = this->open(" \"location_long\" ,location_lat,\"sensor.type.id\"\t\n1,2,3\n");
  // The raw header line keeps its quotes and blanks, and only underscores become hyphens. The
  // parsed names are also trimmed and unquoted.
  EXPECT_EQ(r->getHeaderLine(), " \"location-long\" ,location-lat,\"sensor.type.id\"\t");
  EXPECT_EQ(headerOf(*r), (std::vector<std::string>{"location-long", "location-lat", "sensor.type.id"}));
  EXPECT_EQ(r->getHeaderField("location-long"), 0);
  // Lookups match the normalised name exactly, so neither the underscore spelling nor another
  // letter case is found.
  EXPECT_EQ(r->getHeaderField("location_long"), -1);
  EXPECT_EQ(r->getHeaderField("Location-long"), -1);  // case matters
  EXPECT_EQ(r->getHeaderField("sensor.type.id"), 2);

  // The header split ignores quotes: a separator inside quotes splits the name.
  auto q = this->open("\"a,b\",c\n1,2,3\n");
  EXPECT_EQ(headerOf(*q), (std::vector<std::string>{"\"a", "b\"", "c"}));

  // A trailing separator adds no field; longer data lines are cut to the header's count.
  auto t = this->open("a,b,\n1,2,3\n");
  EXPECT_EQ(headerOf(*t).size(), 2u);
  ASSERT_TRUE(t->nextLine());
  EXPECT_EQ(fieldsOf(*t), (std::vector<std::string>{"1", "2"}));
}

TYPED_TEST(CsvReaderBoth, SeparatorGuessing) {
  auto semi = this->open("a;b;c\r\n1;\"2;x\";3\r\n");
  ASSERT_TRUE(semi->nextLine());
  // Data lines, unlike the header, honour quotes: the ';' inside "2;x" stays in the field.
  EXPECT_EQ(fieldsOf(*semi), (std::vector<std::string>{"1", "2;x", "3"}));

  auto comma = this->open("a,b\tc,d\n1,2,3\n");  // a tab inside a name does not count
  EXPECT_EQ(headerOf(*comma), (std::vector<std::string>{"a", "b\tc", "d"}));

  // A header holding both ',' and ';' gives no single separator, and a one-word header gives none
  // at all; both are refused.
  EXPECT_THROW(this->open("a,b;c\n"), LoaderWrongHeaderException);
  EXPECT_THROW(this->open("abc\n1\n"), LoaderWrongHeaderException);

  auto given = this->open("a|b\n1|2\n", true, 2, '|');
  ASSERT_TRUE(given->nextLine());
  EXPECT_EQ(fieldsOf(*given), (std::vector<std::string>{"1", "2"}));
  // A given count that differs from the header's two fields is refused.
  EXPECT_THROW(this->open("a,b\n", true, 3, 0), LoaderWrongHeaderException);
}

TYPED_TEST(CsvReaderBoth, RereadsALineFromItsOffset) {
  const std::string body = "t,v\r\n0,a\r\n1,\"b\"\r\n2,c\r\n3,d";
  auto r = this->open(body);
  std::vector<std::streampos> ofs;
  std::vector<std::string> lines;
  while (r->nextLine()) {
    ofs.push_back(r->getFileOfsOfCurrentLine());
    lines.push_back(r->getCurrentLine());
  }
  ASSERT_EQ(lines.size(), 4u);
  // The first data line starts right after "t,v\r\n", at byte 5.
  EXPECT_EQ(ofs[0], std::streampos(5));
  // After the end was reached, each line can be read again from its offset, in any order.
  for (int k : {2, 0, 3, 1}) {
    // Seeking to a stored offset works even after the end was reached and in any order, and the
    // splitter matches the reread line.
    r->setFileOfsOfNextLine(ofs[k]);
    ASSERT_TRUE(r->nextLine());
    EXPECT_EQ(r->getCurrentLine(), lines[k]);
    EXPECT_EQ(r->getFileOfsOfCurrentLine(), ofs[k]);
    EXPECT_EQ(r->getCurrentSplitter()->get(r->getCurrentLine(), 0), std::to_string(k));
  }
  r->setFileOfsToFirstLine();
  EXPECT_EQ(allLines(*r), lines);
}

TYPED_TEST(CsvReaderBoth, ByteOrderMarkOfSpreadsheetExportsIsDropped) {
  // Spreadsheet programs save "CSV UTF-8" with EF BB BF in front of the first line.
  auto r = this->open("\xEF\xBB\xBFtimestamp,tag-local-identifier\r\n2020-01-01 00:00:00,t1\r\n");
  EXPECT_EQ(headerOf(*r), (std::vector<std::string>{"timestamp", "tag-local-identifier"}));
  EXPECT_EQ(r->getHeaderField("timestamp"), 0);
  ASSERT_TRUE(r->nextLine());
  EXPECT_EQ(fieldsOf(*r), (std::vector<std::string>{"2020-01-01 00:00:00", "t1"}));
  // Without a header the mark leaves the first data line; offsets stay those of the file.
  auto headerless = this->open("\xEF\xBB\xBF" "1,2\n3,4\n", false, 2, ',');
  EXPECT_EQ(allLines(*headerless), (std::vector<std::string>{"1,2", "3,4"}));
  headerless->setFileOfsToFirstLine();
  ASSERT_TRUE(headerless->nextLine());
  EXPECT_EQ(headerless->getCurrentLine(), "1,2");
  // Only at the very start: the same bytes inside a field are data.
  auto inside = this->open("a,b\n\xEF\xBB\xBFx,y\n");
  ASSERT_TRUE(inside->nextLine());
  EXPECT_EQ(inside->getCurrentSplitter()->get(inside->getCurrentLine(), 0), "\xEF\xBB\xBFx");
}

TYPED_TEST(CsvReaderBoth, BlankOnlyLinesAreSkippedAndLinesKeepTheirNumbers) {
  auto r = this->open("a,b\n1,2\n   \n\t \n3,4\n  \n");
  std::vector<int64_t> numbers;
  std::vector<std::string> lines;
  while (r->nextLine()) {
    lines.push_back(r->getCurrentLine());
    numbers.push_back(r->getLineNumberOfCurrentLine());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"1,2", "3,4"}));
  EXPECT_EQ(numbers, (std::vector<int64_t>{2, 5}));
  // Numbers hold from the first data line; after a jump elsewhere they are unknown.
  r->setFileOfsToFirstLine();
  ASSERT_TRUE(r->nextLine());
  EXPECT_EQ(r->getLineNumberOfCurrentLine(), 2);
  // Byte 12 is the start of the "\t \n" line, which is skipped. "3,4" is returned, but after such
  // a jump its number is -1.
  r->setFileOfsOfNextLine(std::streampos(12));
  ASSERT_TRUE(r->nextLine());
  EXPECT_EQ(r->getLineNumberOfCurrentLine(), -1);

  // Blanks before a value make no blank line (the test file is written anew).
  auto bad = this->open("a,b\n 1\n");
  try {
    bad->nextLine();
    ADD_FAILURE() << "a one-field line in a two-column file";
  } catch (const std::logic_error&) {
    EXPECT_EQ(bad->getLineNumberOfCurrentLine(), 2);
  }
}

TYPED_TEST(CsvReaderBoth, OverLongLinesAreRefusedWithTheirNumber) {
  // One line within a block and one that spans several blocks of the line source.
  for (const size_t length : {size_t(300), size_t(200 * 1024)}) {
    auto r = this->open("a,b\n1,2\n" + std::string(length, 'x') + ",y\n");
    static_cast<CsvReaderCommon&>(*r).setMaxLineLength(int64_t(length) - 100);
    ASSERT_TRUE(r->nextLine());
    try {
      r->nextLine();
      ADD_FAILURE() << "no refusal at " << length;
    } catch (const std::runtime_error& e) {
      // rfind with position 0 checks that the message begins with the text.
      EXPECT_EQ(std::string(e.what()).rfind("line 3 is too long", 0), 0u) << e.what();
    }
  }
  // The header line is bounded by the same 64 MB rule; under it a long header is read.
  auto wide = this->open(std::string(100000, 'h') + ",b\n1,2\n");
  EXPECT_EQ(wide->getNumHeaderFields(), 2u);
}

TYPED_TEST(CsvReaderBoth, AFileCutWhileItIsReadFailsTheRead) {
  std::string body = "a,b\n";
  while (body.size() < 300 * 1024) body += "12345,67890\n";
  const std::string path = writeFile(this->dir_, "cut.csv", body);
  TypeParam r(path, true, 0, 0);
  ASSERT_TRUE(r.nextLine());
  // QFile::resize truncates the file after the reader has opened it.
  ASSERT_TRUE(QFile::resize(QString::fromStdString(path), 1000));  // another program cuts it
  try {
    while (r.nextLine()) {
    }
    ADD_FAILURE() << "the cut went unnoticed";
  } catch (const LoaderFileAccessException& e) {
    EXPECT_NE(std::string(e.what()).find("changed size"), std::string::npos) << e.what();
  }
  // A file that grows meanwhile is read as it was when it was opened.
  const std::string grown = writeFile(this->dir_, "grown.csv", "a,b\n1,2\n");
  TypeParam g(grown, true, 0, 0);
  {
    std::ofstream more(grown, std::ios::app | std::ios::binary);
    more << "3,4\n";
  }
  // The "3,4" appended after opening is not read.
  EXPECT_EQ(allLines(g), (std::vector<std::string>{"1,2"}));
}

TEST(CsvHeaderProblems, TwinColumnsAndNulBytesAreNamed) {
  QTemporaryDir dir;
  // The explicit length keeps the embedded NUL, which the plain const char* constructor would stop
  // at. The problem messages number columns from 1.
  CsvReader r(writeFile(dir, "h.csv", std::string("timestamp,tag,time\0x,timestamp,tag,v\n", 38)));
  EXPECT_EQ(describeHeaderProblems(r),
            (std::vector<std::string>{"header name 3 'time\\0x' holds a NUL byte",
                                      "column 'timestamp' appears 2 times (columns 1 4); only column 1 is read",
                                      "column 'tag' appears 2 times (columns 2 5); only column 2 is read"}));
  CsvReader clean(writeFile(dir, "c.csv", "a,b\n"));
  EXPECT_TRUE(describeHeaderProblems(clean).empty());
}

TYPED_TEST(CsvReaderBoth, EmptyLinesAreSkippedInSeveralColumns) {
  auto r = this->open("a,b\n1,2\n\n3,4\r\n\r\n\n");
  EXPECT_EQ(allLines(*r), (std::vector<std::string>{"1,2", "3,4"}));

  // With one column an empty line is an empty value, not a gap.
  auto one = this->open("a\nx\n\ny\n", true, 0, ',');
  // A one-column file uses ',' given as the separator. There an empty line is read as an empty
  // value.
  EXPECT_EQ(allLines(*one), (std::vector<std::string>{"x", "", "y"}));

  // A short line is still an error.
  auto bad = this->open("a,b\n1\n");
  try {
    bad->nextLine();
    ADD_FAILURE() << "no throw";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "wrong number of fields 1, expected 2");
  }
}

TYPED_TEST(CsvReaderBoth, HeaderlessReader) {
  auto r = this->open("1,2,3,4,5\n6,7,8,9,10\n", false, 5, ',');
  EXPECT_EQ(r->getNumHeaderFields(), 0u);
  EXPECT_EQ(r->getHeaderLine(), "");
  ASSERT_TRUE(r->nextLine());
  // Without a header, the first data line starts at byte 0.
  EXPECT_EQ(r->getFileOfsOfCurrentLine(), std::streampos(0));
  EXPECT_EQ(fieldsOf(*r)[4], "5");
  try {
    // A headerless reader cannot guess, so a field count of 0 is refused.
    this->open("1,2\n", false, 0, ',');
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "without header line to guess 'numHeaderParts' and 'separator', they must be "
                 "specified != 0");
  }
}

TYPED_TEST(CsvReaderBoth, HighBytesPassThrough) {
  const std::string header = "Longitude [\xB0],Name\n";
  const std::string line = "8.5,\xC3\xA4\xFF";
  auto r = this->open(header + line + "\n");
  // Bytes above 0x7F are passed through as they are, with no change of encoding.
  EXPECT_EQ(r->getHeaderFieldAt(0), "Longitude [\xB0]");
  ASSERT_TRUE(r->nextLine());
  EXPECT_EQ(r->getCurrentSplitter()->get(r->getCurrentLine(), 1), "\xC3\xA4\xFF");
}

TYPED_TEST(CsvReaderBoth, UnreadableFileThrowsInsteadOfEndingTheProcess) {
  EXPECT_THROW(TypeParam(this->dir_.path().toStdString() + "/missing.csv"),
               LoaderFileAccessException);
  // Opening a directory fails the same way as opening a missing file.
  EXPECT_THROW(TypeParam(this->dir_.path().toStdString()), LoaderFileAccessException);
  const std::string locked = writeFile(this->dir_, "locked.csv", "a,b\n");
  QFile::setPermissions(QString::fromStdString(locked), QFileDevice::Permissions());
  // If the file can still be opened after all permissions are removed, as for root, the check is
  // skipped.
  if (!QFile(QString::fromStdString(locked)).open(QIODevice::ReadOnly)) {  // root reads anyway
    EXPECT_THROW(TypeParam{locked}, LoaderFileAccessException);
  }
}

TYPED_TEST(CsvReaderBoth, LinesLongerThanTheReadBlock) {
  // Lines that straddle block boundaries, with a CR LF split across two blocks.
  std::string body = "a,b\r\n";
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    // Each line is a third of the minimum chunk plus i bytes, so 40 lines span many chunks. The CR
    // LF pairs land at varying places, some of them across a chunk edge.
    std::string v(static_cast<size_t>(BufferedLineSource::kMinChunk / 3 + i), char('a' + i % 26));
    expected.push_back(std::to_string(i) + "," + v);
    body += expected.back() + "\r\n";
  }
  auto r = this->open(body);
  std::vector<std::streampos> ofs;
  std::vector<std::string> got;
  while (r->nextLine()) {
    got.push_back(r->getCurrentLine());
    ofs.push_back(r->getFileOfsOfCurrentLine());
  }
  EXPECT_EQ(got, expected);
  // Seeking back into the middle of the file rereads a line that lies across chunk edges.
  r->setFileOfsOfNextLine(ofs[17]);
  ASSERT_TRUE(r->nextLine());
  EXPECT_EQ(r->getCurrentLine(), expected[17]);
}

TYPED_TEST(CsvReaderBoth, TerminatorSplitAcrossBlocks) {
  // The first block ends right after a CR: whether an LF follows is only known from the next
  // block. One column, so a wrongly seen empty line would show up as a value.
  const size_t block = static_cast<size_t>(BufferedLineSource::kMinChunk);
  for (const std::string& after : {std::string("\n"), std::string("")}) {
    const std::string header = "v\r\n";
    // The header (3 bytes) plus this run fill block - 1 bytes, so the CR is the last byte of the
    // first block. With after empty it is a lone CR terminator.
    const std::string first(block - 1 - header.size(), 'x');
    auto r = this->open(header + first + "\r" + after + "second\r\n", true, 0, ',');
    EXPECT_EQ(allLines(*r), (std::vector<std::string>{first, "second"})) << after.size();
  }
}

// ---- where the two readers differ

class CsvReaderDiffer : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
};

TEST_F(CsvReaderDiffer, TabIsGuessedOnlyByTheStreamReader) {
  const std::string path = writeFile(dir_, "t.tsv", "a\tb\n1\t2\n");
  CsvReader r(path);
  ASSERT_TRUE(r.nextLine());
  EXPECT_EQ(r.getCurrentSplitter()->get(r.getCurrentLine(), 1), "2");
  // The stream reader does not guess tab, so it needs '\t' given explicitly.
  EXPECT_THROW(CsvReaderStdCFileStream{path}, LoaderWrongHeaderException);
  CsvReaderStdCFileStream given(path, true, 0, '\t');
  EXPECT_EQ(given.getNumHeaderFields(), 2u);
}

TEST_F(CsvReaderDiffer, EmptyFile) {
  const std::string path = writeFile(dir_, "e.csv", "");
  EXPECT_THROW(CsvReaderStdCFileStream{path}, LoaderWrongHeaderException);
  EXPECT_THROW(CsvReader{path}, LoaderWrongHeaderException);  // nothing to guess from
  // With the separator given the empty header has no field to split data lines by.
  EXPECT_THROW(CsvReader(path, true, 0, ','), LoaderWrongHeaderException);
}

TEST_F(CsvReaderDiffer, HeaderOnlyFileAndOffsetChecks) {
  const std::string path = writeFile(dir_, "h.csv", "a,b\n");
  CsvReader r(path);
  EXPECT_FALSE(r.nextLine());
  r.setFileOfsToFirstLine();
  EXPECT_FALSE(r.nextLine());
  // CsvReader treats an offset of -1 as the end and returns no line.
  r.setFileOfsOfNextLine(std::streampos(-1));
  EXPECT_FALSE(r.nextLine());
  // Offset 0 points at the header, so it is read back as an ordinary data line.
  r.setFileOfsOfNextLine(std::streampos(0));  // a good offset makes it readable again
  ASSERT_TRUE(r.nextLine());
  EXPECT_EQ(r.getCurrentLine(), "a,b");

  CsvReaderStdCFileStream c(path);
  EXPECT_FALSE(c.nextLine());
  try {
    // In a file that holds only a header, the stream reader refuses to seek to the first data
    // line.
    c.setFileOfsToFirstLine();
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid file position");
  }
  // The stream reader rejects -1 instead of ending quietly.
  EXPECT_THROW(c.setFileOfsOfNextLine(std::streampos(-1)), std::invalid_argument);
  c.setFileOfsOfNextLine(std::streampos(0));
  ASSERT_TRUE(c.nextLine());
  EXPECT_EQ(c.getCurrentLine(), "a,b");
}

TEST(SimpleStreamReader, NullHandleAndSinglePushBack) {
  EXPECT_THROW(SimpleStreamReader<FILE*>(nullptr), std::invalid_argument);
  QTemporaryDir dir;
  const std::string path = writeFile(dir, "b.bin", "ab");
  SimpleStreamReader<FILE*> s(std::fopen(path.c_str(), "rb"));
  EXPECT_EQ(s.fileSize(), 2);
  const int a = s.get();
  EXPECT_EQ(a, 'a');
  s.unget(a);
  // Only one byte can be pushed back at a time.
  EXPECT_THROW(s.unget(a), std::logic_error);
  EXPECT_EQ(s.get(), 'a');
  EXPECT_EQ(s.get(), 'b');
  // End of file reads as -1, and the position is then the file size.
  EXPECT_EQ(s.get(), -1);
  EXPECT_EQ(s.position(), 2);
}

// ---- real Movebank exports

std::string unpackShared(const QTemporaryDir& dir, const std::string& name) {
  // Looks for a gzip-compressed export in the shared data directory.
  const QString src = QString(PENDROVA_SHARED_DATA_DIR) + "/movebank/" + QString::fromStdString(name);
  if (!QFile::exists(src)) return std::string();
  // chopped(3) drops the ".gz" suffix from the output name.
  const QString dst = dir.path() + "/" + QString::fromStdString(name).chopped(3);
  QProcess gz;
  gz.setStandardOutputFile(dst);
  gz.start("gzip", {"-dc", src});
  // A missing source, a gzip failure or a run longer than 60 s gives an empty path, and the
  // callers skip.
  if (!gz.waitForFinished(60000) || gz.exitCode() != 0) return std::string();
  return dst.toStdString();
}

template <typename Reader>
class RealMovebankFile : public ::testing::Test {};
TYPED_TEST_SUITE(RealMovebankFile, Readers);

TYPED_TEST(RealMovebankFile, FishersReadWhole) {
  QTemporaryDir dir;
  const std::string path = unpackShared(dir, "fishers.csv.gz");
  if (path.empty()) GTEST_SKIP() << "shared Movebank data not available";
  TypeParam r(path);
  EXPECT_EQ(r.getNumHeaderFields(), 25u);
  EXPECT_EQ(r.getHeaderField("eobs:type-of-fix"), 14);
  EXPECT_EQ(r.getHeaderField("location-long"), 3);
  const int ind = r.getHeaderField("individual-local-identifier");
  // The individual column's position is looked up rather than fixed, and each row's value there is
  // compared with "M5".
  ASSERT_GE(ind, 0);
  size_t rows = 0, m5 = 0;
  std::streampos lastOfs;
  std::string lastLine;
  while (r.nextLine()) {
    ++rows;
    if (r.getCurrentSplitter()->get(r.getCurrentLine(), ind) == "M5") ++m5;
    lastOfs = r.getFileOfsOfCurrentLine();
    lastLine = r.getCurrentLine();
  }
  EXPECT_EQ(rows, 47347u);
  EXPECT_EQ(m5, 15058u);
  EXPECT_EQ(lastLine.find('\r'), std::string::npos);  // CR LF fully consumed
  // Seeking back to the last line's offset must reproduce it exactly.
  r.setFileOfsOfNextLine(lastOfs);
  ASSERT_TRUE(r.nextLine());
  EXPECT_EQ(r.getCurrentLine(), lastLine);
}

TYPED_TEST(RealMovebankFile, LeroyHeader) {
  QTemporaryDir dir;
  const std::string path = unpackShared(dir, "leroy.csv.gz");
  if (path.empty()) GTEST_SKIP() << "shared Movebank data not available";
  TypeParam r(path);
  EXPECT_EQ(r.getHeaderFieldAt(0), "timestamp");
  EXPECT_EQ(r.getHeaderFieldAt(static_cast<int>(r.getNumHeaderFields()) - 1),
            "study-local-timestamp");
  ASSERT_TRUE(r.nextLine());
  EXPECT_EQ(r.getCurrentSplitter()->get(r.getCurrentLine(), r.getHeaderField("eobs:status")), "D");
  // The first data line was already read by the check above, so counting starts at 1.
  size_t rows = 1;
  while (r.nextLine()) ++rows;
  EXPECT_EQ(rows, 1990u);
}

}  // namespace
