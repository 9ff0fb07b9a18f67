/*
 * Tests the GPS export of one event space to CSV and KML files: the exact output bytes, inclusive
 * time-range bounds, fix indices over the whole space, and how names are cleaned. A write that
 * fails, whether the target cannot be opened or the disk fills, must throw ExportFailedException
 * and leave an existing file untouched. The action tests go through exportGrouping and doExport.
 * They check that file names built from grouping names stay inside the chosen folder, how the
 * overwrite callback's answers and the per-exporter overwrite-all flag interact, and which message
 * boxes doExport shows. Every fixture runs under ForeignTimeZone, so timestamps must come out in
 * UTC.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "ExportTestSupport.h"
#include "common/FullDisk.h"
#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "tabular/EventSpaceCsvExporter.h"
#include "tabular/EventSpaceKMLExporter.h"
#include "tabular/ExportFileWriter.h"

using exporttest::ms;
using exporttest::readAll;
using OverwriteAnswer = EventSpaceExporter::OverwriteAnswer;

namespace {

// Registry that both test descriptors below join on construction.
Attributes g_testAttributes;
const DoubleAttribute g_groundSpeed(g_testAttributes, "Ground Speed", "Ground Speed", "m/s", Qt::black);
// A second descriptor with the height's key, as a loader of its own might make.
const DoubleAttribute g_otherHeight(g_testAttributes, "height", "Height (other)", "m", Qt::black);

struct Fix {
  int64_t t;
  double lon, lat;
};

// Builds a space from plain fixes with no auxiliary data.
std::unique_ptr<EventSpace> makeSpace(const std::vector<Fix>& fixes) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const Fix& f : fixes) events.push_back(std::make_unique<GpsData>(GpsData{f.t, f.lon, f.lat}));
  return std::make_unique<EventSpace>(events, "g", "f.csv");
}

// Three fixes with a height (the second one unread) and a ground speed.
std::unique_ptr<EventSpace> threeFixes() {
  auto es = makeSpace({{ms("2024-03-05 10:00:00.000"), 13.4, 52.5},
                       {ms("2024-03-05 10:00:01.250"), -0.125, -33.875},
                       {ms("2024-03-05 10:00:02.999"), 179.999999, 0.1}});
  // The second height is flagged unread, so its -9999 must never be written.
  es->addAuxiliaryData(vocabulary::height, {1, 0, 1}, {35.5, -9999.0, 100.0});
  // 0.0000004 prints as 0.000000 in six-decimal form.
  es->addAuxiliaryData(g_groundSpeed, {1, 1, 1}, {1.5, 2.25, 0.0000004});
  return es;
}

std::unique_ptr<EventSpace> tenFixes(int64_t t0) {
  std::vector<Fix> fixes;
  // Fix k lies at t0 + k seconds, with longitude k and latitude k / 2.
  for (int k = 0; k < 10; ++k) fixes.push_back({t0 + k * 1000, double(k), double(k) / 2});
  return makeSpace(fixes);
}

const time_range kAll{INT64_MIN, INT64_MAX};

class ExportGpsCsv : public exporttest::ForeignTimeZone {};
class ExportGpsKml : public exporttest::ForeignTimeZone {};
class ExportGpsAction : public exporttest::ForeignTimeZone {};

}  // namespace

// ---------------------------------------------------------------------------------------
// CSV

TEST_F(ExportGpsCsv, GoldenBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.csv");
  // The trailing true here gives a header line; the false call further down gives none.
  EventSpaceCsvExporter().doExportGPSAndEvents("bird 7", *threeFixes(), kAll, path.toStdString(), true);
  // Columns are the fixed ones, then auxiliary data in the order it was added. Latitude comes
  // before longitude, and idx is the fix's index.
  EXPECT_EQ(readAll(path),
            "sensor_type,tag_id,timestamp,latitude,longitude,idx,height,ground-speed\n"
            "gps,\"bird 7\",2024-03-05 10:00:00.000,52.500000,13.400000,0,35.500000,1.500000\n"
            // The unread height is an empty field, not its placeholder.
            "gps,\"bird 7\",2024-03-05 10:00:01.250,-33.875000,-0.125000,1,,2.250000\n"
            "gps,\"bird 7\",2024-03-05 10:00:02.999,0.100000,179.999999,2,100.000000,0.000000\n");
}

TEST_F(ExportGpsCsv, RangeBoundsAreInclusiveAndIdxCountsTheWholeSpace) {
  QTemporaryDir dir;
  // Three seconds before a year boundary, so fixes 0–2 and 3–9 fall on different dates in UTC.
  const int64_t t0 = ms("2023-12-31 23:59:57.000");
  const auto es = tenFixes(t0);
  const struct {
    time_range range;
    std::vector<int> idx;
  } cases[] = {
      {{t0 + 3000, t0 + 5000}, {3, 4, 5}},
      {{t0 + 3001, t0 + 4999}, {4}},
      {{t0 + 2999, t0 + 3000}, {3}},
      {{t0 - 5, t0 - 1}, {}},
      {{t0 + 5000, t0 + 3000}, {}},  // empty range
      {kAll, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  // Each case writes over the same file and compares it with the expected rows. For example,
  // {t0+3001, t0+4999} keeps only fix 4 at t0+4000, and {t0+2999, t0+3000} keeps fix 3 because the
  // upper bound is inclusive.
  for (const auto& c : cases) {
    const QString path = dir.filePath("r.csv");
    EventSpaceCsvExporter().doExportGPSAndEvents("x", *es, c.range, path.toStdString(), true);
    // tenFixes has no auxiliary data, so the header ends at idx.
    std::string expected = "sensor_type,tag_id,timestamp,latitude,longitude,idx\n";
    for (int i : c.idx) {
      char lon[32], lat[32];
      // Builds coordinates with the same six-decimal %f form the exporter uses.
      std::snprintf(lon, sizeof lon, "%f", double(i));
      std::snprintf(lat, sizeof lat, "%f", double(i) / 2);
      // idx is the position in the whole space, not in the range. The case keeping only fix 4
      // writes idx 4.
      expected += "gps,\"x\"," + Timestamp::printMillisToTimestampUTCQt(t0 + i * 1000) + "," + lat + "," + lon + "," +
                  std::to_string(i) + "\n";
    }
    // On a mismatch, prints the range relative to t0.
    EXPECT_EQ(readAll(path), expected) << c.range.min - t0 << ".." << c.range.max - t0;
  }
}

TEST_F(ExportGpsCsv, NameCleanedAndTrimmedInTagIdOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("n.csv");
  // Surrounding spaces, tab, CR and LF are trimmed, and the comma and quotes become '-'. The
  // result is bird- -Ada-, with the inner space kept.
  EventSpaceCsvExporter().doExportGPSAndEvents(" \tbird, \"Ada\"\r\n ", *makeSpace({{0, 1.0, 2.0}}), kAll,
                                               path.toStdString(), false);
  // Time 0 prints as 1970-01-01 00:00:00.000 despite the foreign zone.
  EXPECT_EQ(readAll(path), "gps,\"bird- -Ada-\",1970-01-01 00:00:00.000,2.000000,1.000000,0\n");
}

TEST_F(ExportGpsCsv, FailedWriteThrowsAndKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("old.csv");
  exporttest::writeAll(path, "keep me\n");
  // A folder with a .csv name makes a target that cannot be opened as a file.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.csv")));
  EXPECT_THROW(EventSpaceCsvExporter().doExportGPSAndEvents("x", *threeFixes(), kAll,
                                                            dir.filePath("folder.csv").toStdString(), true),
               ExportFailedException);
  EXPECT_THROW(EventSpaceCsvExporter().doExportGPSAndEvents("x", *threeFixes(), kAll,
                                                            dir.filePath("missing/x.csv").toStdString(), true),
               ExportFailedException);
  EXPECT_EQ(readAll(path), "keep me\n");
  // Only the kept file and the folder remain, with no temporary file beside them.
  EXPECT_EQ(exporttest::entries(dir.path()), (QStringList{"folder.csv", "old.csv"}));
}

// A full disk at any byte of a small export: Qt holds the bytes in its buffer, and only the
// final flush fails. The export throws with the system's reason and the old file stays.
TEST_F(ExportGpsCsv, FullDiskThrowsAndKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("old.csv");
  // Exports once to learn the full output size, then puts the old content back.
  EventSpaceCsvExporter().doExportGPSAndEvents("x", *threeFixes(), kAll, path.toStdString(), true);
  const auto size = rlim_t(QFileInfo(path).size());
  exporttest::writeAll(path, "keep me\n");
  // Budgets from 0 bytes up to one byte short of the full output. Each must fail, and the reason
  // text must match for every one.
  for (rlim_t left : {rlim_t(0), rlim_t(8), size / 2, size - 1}) {
    try {
      testenv::FullDisk full(left);
      EventSpaceCsvExporter().doExportGPSAndEvents("x", *threeFixes(), kAll, path.toStdString(), true);
      ADD_FAILURE() << "no exception at " << left;
    } catch (const ExportFailedException& e) {
      EXPECT_EQ(e.reason(), QStringLiteral("File too large")) << left;
    }
    EXPECT_EQ(readAll(path), "keep me\n") << left;
    EXPECT_EQ(exporttest::entries(dir.path()), QStringList{"old.csv"});
  }
}

// ---------------------------------------------------------------------------------------
// KML

TEST_F(ExportGpsKml, GoldenBytesWithHeight) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.kml");
  // The range ends exactly at the second fix, so the third is left out. The name's trailing space
  // survives in the KML name, unlike the trimmed CSV tag id.
  EventSpaceKMLExporter().doExportGPSAndEvents("bird, \"7\" ", *threeFixes(), {ms("2024-03-05 10:00:00.000"),
                                                                               ms("2024-03-05 10:00:01.250")},
                                               path.toStdString());
  // The when element drops milliseconds, so 10:00:01.250 becomes 10:00:01Z.
  EXPECT_EQ(readAll(path),
            "<?xml version=\"1.0\"?>\n"
            "<kml xmlns=\"http://earth.google.com/kml/2.2\">\n"
            "    <Document>\n"
            "        <name>bird- -7- </name>\n"
            "        <Style id=\"dotstyle\">\n"
            "            <IconStyle>\n"
            "                <Icon>\n"
            "                    <href>http://maps.google.com/mapfiles/kml/paddle/wht-blank.png</href>\n"
            "                </Icon>\n"
            "                <hotSpot x=\"32\" y=\"1\" xunits=\"pixels\" yunits=\"pixels\"/>\n"
            "            </IconStyle>\n"
            "        </Style>\n"
            "        <Placemark>\n"
            "            <styleUrl>#dotstyle</styleUrl>\n"
            "            <TimeStamp>\n"
            "                <when>2024-03-05T10:00:00Z</when>\n"
            "            </TimeStamp>\n"
            "            <Point>\n"
            "                <coordinates>13.400000,52.500000,35.500000</coordinates>\n"
            "                <altitudeMode>absolute</altitudeMode>\n"
            "            </Point>\n"
            "        </Placemark>\n"
            "        <Placemark>\n"
            "            <styleUrl>#dotstyle</styleUrl>\n"
            "            <TimeStamp>\n"
            "                <when>2024-03-05T10:00:01Z</when>\n"
            "            </TimeStamp>\n"
            "            <Point>\n"
            // The unread height leaves the point without an altitude.
            "                <coordinates>-0.125000,-33.875000</coordinates>\n"
            "                <altitudeMode>absolute</altitudeMode>\n"
            "            </Point>\n"
            "        </Placemark>\n"
            "    </Document>\n"
            "</kml>\n");
}

TEST_F(ExportGpsKml, CoordinatesByHeightKeyAndEmptyRange) {
  QTemporaryDir dir;
  const QString path = dir.filePath("c.kml");
  // Exports, then collects the text between each coordinates tag and the next '<'. 13 is the
  // length of the opening tag.
  auto coordinates = [&](const EventSpace& es, time_range r) {
    EventSpaceKMLExporter().doExportGPSAndEvents("n", es, r, path.toStdString());
    const std::string doc = readAll(path);
    std::vector<std::string> out;
    for (size_t p = doc.find("<coordinates>"); p != std::string::npos; p = doc.find("<coordinates>", p + 1))
      out.push_back(doc.substr(p + 13, doc.find('<', p + 13) - p - 13));
    return out;
  };
  auto plain = makeSpace({{1000, 8.25, 47.5}});
  EXPECT_EQ(coordinates(*plain, kAll), std::vector<std::string>{"8.250000,47.500000"});
  plain->addAuxiliaryData(g_groundSpeed, {1}, {3.0});
  // A ground speed alone adds no altitude.
  EXPECT_EQ(coordinates(*plain, kAll), std::vector<std::string>{"8.250000,47.500000"});
  // Another descriptor with the key "height" counts as the height.
  auto other = makeSpace({{1000, 8.25, 47.5}});
  other->addAuxiliaryData(g_otherHeight, {1}, {412.125});
  EXPECT_EQ(coordinates(*other, kAll), std::vector<std::string>{"8.250000,47.500000,412.125000"});
  // Nothing in range: name and style only.
  EXPECT_TRUE(coordinates(*other, {0, 999}).empty());
  const std::string doc = readAll(path);
  EXPECT_NE(doc.find("<name>n</name>"), std::string::npos);
  // The Style is followed directly by the Document close, with no Placemark in between.
  EXPECT_NE(doc.find("</Style>\n    </Document>\n</kml>\n"), std::string::npos);
}

TEST_F(ExportGpsKml, UnwritableTargetThrows) {
  QTemporaryDir dir;
  EXPECT_THROW(
      EventSpaceKMLExporter().doExportGPSAndEvents("n", *threeFixes(), kAll, dir.filePath("no/x.kml").toStdString()),
      ExportFailedException);
  // A failed KML export creates nothing in the folder.
  EXPECT_TRUE(exporttest::entries(dir.path()).isEmpty());
}

// ---------------------------------------------------------------------------------------
// The export action: file names, overwrite question, failures

TEST_F(ExportGpsAction, FileNamesStayInsideTheFolder) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("results");
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto es = threeFixes();
  EventSpaceCsvExporter csv;
  EventSpaceKMLExporter kml;
  const struct {
    std::string name;
    QString file;
  } cases[] = {
      {"4711", "4711-gps_events"},
      {"bird, \"Ada\"", "bird,_\"Ada\"-gps_events"},  // comma and quote stay in the file name
      {"../../escape", "escape-gps_events"},
      {"/etc/cron.d/x", "etccron.dx-gps_events"},
      {"..", "-gps_events"},
      {std::string("a\0b", 3), "ab-gps_events"},
  };
  // Each case runs through both exporters, giving one file per name and extension. From the cases,
  // slashes, NUL bytes and leading dots are dropped, a space becomes '_', and an empty result
  // still gets the suffix.
  for (const auto& c : cases) {
    for (EventSpaceExporter* ex : {static_cast<EventSpaceExporter*>(&csv), static_cast<EventSpaceExporter*>(&kml)}) {
      const QString ext = QString::fromStdString(ex->getExtension());
      // The callback always answers Yes. The returned path is absolute and in native separators.
      const QString written = ex->exportGrouping(folder, c.name, es.get(), EventSpaceExporter::GPS_EVENTS, kAll,
                                                 [](const QString&) { return OverwriteAnswer::Yes; });
      EXPECT_EQ(written, QDir::toNativeSeparators(QDir(folder).absoluteFilePath(c.file + ext)));
      EXPECT_TRUE(QFileInfo::exists(written));
    }
  }
  // Nothing outside the chosen folder.
  EXPECT_EQ(exporttest::entries(dir.path()), QStringList{"results"});
  // Six cases times two extensions, with no two names colliding.
  EXPECT_EQ(exporttest::entries(folder).size(), 2 * 6);
}

TEST_F(ExportGpsAction, OverwriteAnswers) {
  QTemporaryDir dir;
  const auto es = threeFixes();
  // Every target of the three groupings already exists, so each export would ask.
  for (const char* n : {"a", "b", "c"}) exporttest::writeAll(dir.filePath(QString(n) + "-gps_events.csv"), "old\n");

  QStringList asked;
  std::vector<OverwriteAnswer> answers;
  // Records the asked file name and takes the next scripted answer from the front.
  auto ask = [&](const QString& path) {
    asked << QFileInfo(path).fileName();
    const OverwriteAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
  };

  EventSpaceCsvExporter first;
  // No keeps a's old file and returns an empty path. YesAll overwrites b and sets the exporter's
  // overwrite-all flag, so c is written without asking.
  answers = {OverwriteAnswer::No, OverwriteAnswer::YesAll};
  EXPECT_TRUE(first.exportGrouping(dir.path(), "a", es.get(), EventSpaceExporter::GPS_EVENTS, kAll, ask).isEmpty());
  EXPECT_EQ(readAll(dir.filePath("a-gps_events.csv")), "old\n");
  EXPECT_FALSE(first.exportGrouping(dir.path(), "b", es.get(), EventSpaceExporter::GPS_EVENTS, kAll, ask).isEmpty());
  EXPECT_TRUE(first.getOverwriteAll());
  // No question any more for this action.
  EXPECT_FALSE(first.exportGrouping(dir.path(), "c", es.get(), EventSpaceExporter::GPS_EVENTS, kAll, ask).isEmpty());
  EXPECT_EQ(asked, (QStringList{"a-gps_events.csv", "b-gps_events.csv"}));
  EXPECT_NE(readAll(dir.filePath("c-gps_events.csv")), "old\n");

  // A new action asks again.
  EventSpaceCsvExporter second;
  // A new exporter starts without overwrite-all. A plain Yes covers only this file and leaves the
  // flag unset.
  answers = {OverwriteAnswer::Yes};
  EXPECT_FALSE(second.exportGrouping(dir.path(), "a", es.get(), EventSpaceExporter::GPS_EVENTS, kAll, ask).isEmpty());
  EXPECT_EQ(asked.size(), 3);
  EXPECT_FALSE(second.getOverwriteAll());
  EXPECT_NE(readAll(dir.filePath("a-gps_events.csv")), "old\n");

  // Another granularity: refused before any question.
  EXPECT_THROW(second.exportGrouping(dir.path(), "a", es.get(), EventSpaceExporter::Granularity(1), kAll, ask),
               std::invalid_argument);
  EXPECT_EQ(asked.size(), 3);
}

TEST_F(ExportGpsAction, DialogsOfTheAction) {
  QTemporaryDir dir;
  const auto es = threeFixes();
  const QString a = dir.filePath("a-gps_events.kml");
  const QString b = dir.filePath("b-gps_events.kml");
  exporttest::writeAll(a, "old\n");
  exporttest::writeAll(b, "old\n");
  EventSpaceKMLExporter kml;

  exporttest::SeenBox seen;
  // Clicking Yes, all further overwrites a and makes the later export of b ask nothing.
  exporttest::answerBox(seen, "Yes, all further");
  kml.doExport(dir.path(), "a", es.get(), EventSpaceExporter::GPS_EVENTS, nullptr, kAll);
  EXPECT_EQ(seen.title, "File exists");
  EXPECT_EQ(seen.text, "'" + QDir::toNativeSeparators(QFileInfo(a).absoluteFilePath()) + "' exists. Overwrite?");
  EXPECT_EQ(seen.buttons.size(), 3);
  for (const char* t : {"Yes", "Yes, all further", "No, skip this file"}) EXPECT_TRUE(seen.buttons.contains(t)) << t;
  EXPECT_NE(readAll(a), "old\n");
  {
    // Any dialog shown while this lives is closed and its title recorded, so none is expected.
    exporttest::UnexpectedDialogs none;
    kml.doExport(dir.path(), "b", es.get(), EventSpaceExporter::GPS_EVENTS, nullptr, kAll);
    EXPECT_TRUE(none.titles.isEmpty()) << none.titles.join(",").toStdString();
  }
  EXPECT_NE(readAll(b), "old\n");

  // Escape on the question of a new action skips the file.
  EventSpaceKMLExporter again;
  exporttest::writeAll(a, "old\n");
  exporttest::SeenBox esc;
  // With no button text, the box is answered by its escape button, which skips the file.
  exporttest::answerBox(esc);
  again.doExport(dir.path(), "a", es.get(), EventSpaceExporter::GPS_EVENTS, nullptr, kAll);
  EXPECT_EQ(esc.title, "File exists");
  EXPECT_EQ(readAll(a), "old\n");

  // Null event space.
  exporttest::SeenBox nullBox;
  exporttest::answerBox(nullBox);
  // A null event space is reported in a message box rather than written.
  again.doExport(dir.path(), "n", nullptr, EventSpaceExporter::GPS_EVENTS, nullptr, kAll);
  EXPECT_EQ(nullBox.title, "Export failed");
  EXPECT_EQ(nullBox.text, "Cannot export null event space.");
}

TEST_F(ExportGpsAction, FailedWriteIsReportedNotSilent) {
  QTemporaryDir dir;
  const QString missing = dir.filePath("gone");
  exporttest::SeenBox seen;
  exporttest::answerBox(seen);
  // The target folder does not exist. The failure box names the file, and nothing is created.
  EventSpaceCsvExporter().doExport(missing, "4711", threeFixes().get(), EventSpaceExporter::GPS_EVENTS, nullptr, kAll);
  EXPECT_EQ(seen.title, "Export failed");
  EXPECT_TRUE(seen.text.contains("4711-gps_events.csv")) << seen.text.toStdString();
  EXPECT_TRUE(exporttest::entries(dir.path()).isEmpty());
}
