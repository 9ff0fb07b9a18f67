/*
 * Tests the annotated acceleration CSV export. Its four tables (one row per burst, per sample, per
 * GPS fix, or bursts and fixes merged) list only bursts that some annotation covers, with one
 * column per annotation layer; the calculated-data table lists every burst. The fixture builds
 * four 3 Hz bursts with an ODBA column, four annotations and six fixes, and write() runs one
 * export into a temporary folder and reads the file back. Further tests cover layer headers, the
 * BurstAnnotationSweep lookup against a direct scan, failures that leave an earlier file in place,
 * and the interactive doExport path with its file dialog and message boxes.
 */
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "tabular/ExportTestSupport.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "model/BurstSpace.h"
#include "model/EventSpace.h"
#include "model/InCoreProvider.h"
#include "model/vocabulary.h"
#include "annotation/ExportAnnotatedAccAsCSV.h"
#include "tabular/ExportFileWriter.h"

using exporttest::ms;
using exporttest::readAll;

namespace {

using Acc = ExportAnnotatedAccAsCSV;

// Each index entry takes its start, frequency and sample count from its BurstData, and the
// in-memory provider serves the sample data for the raw and per-sample columns.
std::unique_ptr<BurstSpace> makeBursts(std::vector<BurstData> bursts) {
  std::vector<BurstIndexEntry> entries;
  for (size_t i = 0; i < bursts.size(); ++i)
    entries.emplace_back(int(i), std::streampos(0), bursts[i].timestamp_, bursts[i].frequency_,
                         bursts[i].numSamples_, bursts[i]);
  return std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(bursts), BurstSpaceType_ACC,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, "g", "f.csv");
}

std::unique_ptr<EventSpace> makeFixes(const std::vector<GpsData>& fixes) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const GpsData& f : fixes) events.push_back(std::make_unique<GpsData>(f));
  return std::make_unique<EventSpace>(events, "g", "f.csv");
}

// Timestamp granularity; the sweep test below compares against an inclusive end, start <= t <=
// end.
BurstAnnotation ann(const char* layer, const char* category, int64_t start, int64_t end) {
  return BurstAnnotation(layer, category, start, end, BurstAnnotation::GRANULARITY_TIMESTAMP);
}

// Four bursts at 3 Hz, ten seconds apart, with an ODBA column; annotations in the layers
// "Behaviour" and "activity" cover bursts 0 to 2 but not burst 3; GPS fixes fall in bursts
// 0 to 3 and before the first one.
class ExportAnnotatedAcc : public exporttest::ForeignTimeZone {
 protected:
  // Per burst: "flying, fast" reaches burst 0 only through its inclusive end at t0. The activity
  // annotation covers bursts 1 and 2, since its end is burst 2's start, and resting covers burst
  // 2. Burst 0 has three samples, and bursts 1 and 2 have two each.
  void SetUp() override {
    ForeignTimeZone::SetUp();
    t0 = ms("2024-06-01 12:00:00.000");
    bursts = makeBursts({
        BurstData(t0, 3.0, 3, {0.98f, 1.f, -0.5f}, {0.f, 2.5f, 3.f}, {-1.f, 0.125f, 9.75f}),
        BurstData(t0 + 10000, 3.0, 2, {4, 5}, {6, 7}, {8, 9}),
        BurstData(t0 + 20000, 3.0, 2, {-2.f, 0.1f}, {0, 0}, {1, 1}),
        BurstData(t0 + 30000, 3.0, 1, {1}, {1}, {1}),
    });
    // One ODBA value per burst; the tables print them as 0.1, 0.25, 1e-05 and 2.
    bursts->addAuxiliaryBurstData(vocabulary::accOdba, {0.1, 0.25, 0.00001, 2.0});
    annotations = std::make_unique<BurstSpaceAnnotations>(std::vector<BurstAnnotation>{
        ann("Behaviour", "flying, fast", t0 - 5, t0),  // ends on burst 0's start: covers it
        ann("activity", "high \"x\"", t0 + 10000, t0 + 20000),
        ann("Behaviour", "resting", t0 + 19000, t0 + 20001),
        ann("Behaviour", "late", t0 + 29000, t0 + 29999),  // a millisecond short of burst 3
    });
    // The second GpsData value comes out under location_long and the third under location_lat. In
    // the expected rows a fix carries the annotations and ODBA of a burst, not of its own time.
    // t0+1 keeps "flying, fast" though it ended at t0, and t0+20001 keeps activity though it ended
    // at t0+20000. t0+15000, midway between bursts 1 and 2, gets burst 1's values. The fix before
    // t0 and the one in unannotated burst 3 are left out.
    fixes = makeFixes({{t0 - 1000, 1.0, 1.0},
                       {t0, 13.25, 52.5},
                       {t0 + 1, 13.2501, 52.5001},
                       {t0 + 15000, -70.125, -1.5},
                       {t0 + 20001, 179.5, 0.1},
                       {t0 + 30000, 2.0, 2.0}});
  }

  // Writes the chosen table to t.csv through the plain doExport* calls, which open no dialogs,
  // overwriting the previous output, and returns its text. The per-sample table has no raw option,
  // so raw is ignored there.
  std::string write(Acc::Granularity g, bool raw) {
    const std::string path = dir.filePath("t.csv").toStdString();
    Acc acc;
    switch (g) {
      case Acc::ACC_BY_BURST: acc.doExportAccByBurst(path, *annotations, *bursts, raw); break;
      case Acc::ACC_BY_SAMPLE: acc.doExportAccBySample(path, *annotations, *bursts); break;
      case Acc::GPS: acc.doExportGps(path, *annotations, *bursts, fixes.get()); break;
      case Acc::ACC_BY_BURST_AND_GPS: acc.doExportAccByBurstAndGps(path, *annotations, *bursts, fixes.get(), raw); break;
    }
    return readAll(dir.filePath("t.csv"));
  }

  QTemporaryDir dir;
  int64_t t0 = 0;
  std::unique_ptr<BurstSpace> bursts;
  std::unique_ptr<BurstSpaceAnnotations> annotations;
  std::unique_ptr<EventSpace> fixes;
};

// Layer columns follow the byte order of the layer names, so "Behaviour" comes before "activity";
// the names are lower-cased and prefixed in the header.
const char* const kLayers = ",annotation-layer-behaviour,annotation-layer-activity";
// With raw data, each burst adds its axes, its per-axis frequency and its samples as one quoted
// list, interleaved x y z sample by sample.
const char* const kRaw = ",eobs_acceleration_axes,eobs_acceleration_sampling_frequency_per_axis,eobs_accelerations_raw";

}  // namespace

// Category text is quoted, with commas and double quotes each turned into a hyphen. In the raw
// table, burst 0's x {0.98, 1, -0.5}, y {0, 2.5, 3} and z {-1, 0.125, 9.75} interleave to "0.98 0
// -1 1 2.5 0.125 -0.5 3 9.75".
TEST_F(ExportAnnotatedAcc, ByBurst) {
  EXPECT_EQ(write(Acc::ACC_BY_BURST, false),
            std::string("type,tag-serial-number,burst-start-timestamp") + kLayers + ",acc:odba\n" +
                "acc,0,2024-06-01 12:00:00.000,\"flying- fast\",,0.1\n"
                "acc,0,2024-06-01 12:00:10.000,,\"high -x-\",0.25\n"
                "acc,0,2024-06-01 12:00:20.000,\"resting\",\"high -x-\",1e-05\n");
  EXPECT_EQ(write(Acc::ACC_BY_BURST, true),
            std::string("type,tag-serial-number,burst-start-timestamp") + kLayers + kRaw + ",acc:odba\n" +
                "acc,0,2024-06-01 12:00:00.000,\"flying- fast\",,\"XYZ\",3,\"0.98 0 -1 1 2.5 0.125 -0.5 3 9.75\",0.1\n"
                "acc,0,2024-06-01 12:00:10.000,,\"high -x-\",\"XYZ\",3,\"4 6 8 5 7 9\",0.25\n"
                "acc,0,2024-06-01 12:00:20.000,\"resting\",\"high -x-\",\"XYZ\",3,\"-2 0 1 0.1 0 1\",1e-05\n");
}

// At 3 Hz the samples sit at start + 0, 333 and 666 ms, so the fraction is cut off, not rounded.
// The axis columns print the float values at double precision, so 0.98f reads 0.980000019073486,
// while the raw list in ByBurst shows 0.98.
TEST_F(ExportAnnotatedAcc, BySampleAt3Hz) {
  EXPECT_EQ(write(Acc::ACC_BY_SAMPLE, false),
            std::string("type,tag-serial-number,burst-start-timestamp") + kLayers +
                ",eobs_acceleration_sampling_frequency_per_axis,sample-timestamp,acceleration-x,acceleration-y,"
                "acceleration-z,acc:odba\n" +
                "acc,0,2024-06-01 12:00:00.000,\"flying- fast\",,3,2024-06-01 12:00:00.000,0.980000019073486,0,-1,0.1\n"
                "acc,0,2024-06-01 12:00:00.000,\"flying- fast\",,3,2024-06-01 12:00:00.333,1,2.5,0.125,0.1\n"
                "acc,0,2024-06-01 12:00:00.000,\"flying- fast\",,3,2024-06-01 12:00:00.666,-0.5,3,9.75,0.1\n"
                "acc,0,2024-06-01 12:00:10.000,,\"high -x-\",3,2024-06-01 12:00:10.000,4,6,8,0.25\n"
                "acc,0,2024-06-01 12:00:10.000,,\"high -x-\",3,2024-06-01 12:00:10.333,5,7,9,0.25\n"
                "acc,0,2024-06-01 12:00:20.000,\"resting\",\"high -x-\",3,2024-06-01 12:00:20.000,-2,0,1,1e-05\n"
                "acc,0,2024-06-01 12:00:20.000,\"resting\",\"high -x-\",3,2024-06-01 12:00:20.333,"
                "0.100000001490116,0,1,1e-05\n");
}

// A burst with one component and empty y and z vectors gets empty acceleration-y and
// acceleration-z cells instead of an error.
TEST_F(ExportAnnotatedAcc, SampleRowsOfABurstWithoutSomeAxes) {
  BurstData oneAxis(t0, 3.0, 2, {1, 2}, {3, 4}, {5, 6});
  oneAxis.components_ = 1;
  oneAxis.y_.clear();
  oneAxis.z_.clear();
  bursts = makeBursts({oneAxis});
  write(Acc::ACC_BY_SAMPLE, false);
  const std::string body = readAll(dir.filePath("t.csv"));
  EXPECT_NE(body.find(",2024-06-01 12:00:00.000,1,,\n"), std::string::npos) << body;
  EXPECT_NE(body.find(",2024-06-01 12:00:00.333,2,,\n"), std::string::npos) << body;
}

// Rows appear only for fixes whose burst is annotated, in time order, and the ODBA column repeats
// that burst's value.
TEST_F(ExportAnnotatedAcc, GpsFixesOfAnnotatedBursts) {
  EXPECT_EQ(write(Acc::GPS, false),
            std::string("type,tag-serial-number,timestamp,location_lat,location_long") + kLayers + ",acc:odba\n" +
                "gps,0,2024-06-01 12:00:00.000,52.5,13.25,\"flying- fast\",,0.1\n"
                "gps,0,2024-06-01 12:00:00.001,52.5001,13.2501,\"flying- fast\",,0.1\n"
                "gps,0,2024-06-01 12:00:15.000,-1.5,-70.125,,\"high -x-\",0.25\n"
                "gps,0,2024-06-01 12:00:20.001,0.1,179.5,\"resting\",\"high -x-\",1e-05\n");
}

TEST_F(ExportAnnotatedAcc, BurstsAndFixes) {
  // A fix at the burst's start merges into an "acc+gps" row; one a millisecond later is a
  // "gps" row of its own.
  EXPECT_EQ(write(Acc::ACC_BY_BURST_AND_GPS, false),
            std::string("type,tag-serial-number,timestamp,location_lat,location_long") + kLayers + ",acc:odba\n" +
                "acc+gps,0,2024-06-01 12:00:00.000,52.5,13.25,\"flying- fast\",,0.1\n"
                "gps,0,2024-06-01 12:00:00.001,52.5001,13.2501,\"flying- fast\",,0.1\n"
                "acc,0,2024-06-01 12:00:10.000,,,,\"high -x-\",0.25\n"
                "gps,0,2024-06-01 12:00:15.000,-1.5,-70.125,,\"high -x-\",0.25\n"
                "acc,0,2024-06-01 12:00:20.000,,,\"resting\",\"high -x-\",1e-05\n"
                "gps,0,2024-06-01 12:00:20.001,0.1,179.5,\"resting\",\"high -x-\",1e-05\n");
  // With raw data the raw columns come before the position. Rows that lack one part leave its
  // cells empty: gps rows have no raw data, and acc rows have no position.
  EXPECT_EQ(write(Acc::ACC_BY_BURST_AND_GPS, true),
            std::string("type,tag-serial-number,timestamp") + kRaw + ",location_lat,location_long" + kLayers +
                ",acc:odba\n" +
                "acc+gps,0,2024-06-01 12:00:00.000,\"XYZ\",3,\"0.98 0 -1 1 2.5 0.125 -0.5 3 9.75\",52.5,13.25,"
                "\"flying- fast\",,0.1\n"
                "gps,0,2024-06-01 12:00:00.001,,,,52.5001,13.2501,\"flying- fast\",,0.1\n"
                "acc,0,2024-06-01 12:00:10.000,\"XYZ\",3,\"4 6 8 5 7 9\",,,,\"high -x-\",0.25\n"
                "gps,0,2024-06-01 12:00:15.000,,,,-1.5,-70.125,,\"high -x-\",0.25\n"
                "acc,0,2024-06-01 12:00:20.000,\"XYZ\",3,\"-2 0 1 0.1 0 1\",,,\"resting\",\"high -x-\",1e-05\n"
                "gps,0,2024-06-01 12:00:20.001,,,,0.1,179.5,\"resting\",\"high -x-\",1e-05\n");
}

// Unlike the annotated tables, this one gives burst 3 a row. An empty serial argument shows as 0
// in the tag-serial-number column, and "1234" shows as itself.
TEST_F(ExportAnnotatedAcc, CalculatedDataListsEveryBurst) {
  const QString path = dir.filePath("calc.csv");
  Acc().doExportCalculatedDataByBurst(path.toStdString(), *bursts, false, "");
  EXPECT_EQ(readAll(path),
            "type,tag-serial-number,burst-start-timestamp,acc:odba\n"
            "acc,0,2024-06-01 12:00:00.000,0.1\n"
            "acc,0,2024-06-01 12:00:10.000,0.25\n"
            "acc,0,2024-06-01 12:00:20.000,1e-05\n"
            "acc,0,2024-06-01 12:00:30.000,2\n");
  Acc().doExportCalculatedDataByBurst(path.toStdString(), *bursts, true, "1234");
  EXPECT_EQ(readAll(path),
            std::string("type,tag-serial-number,burst-start-timestamp") + kRaw + ",acc:odba\n" +
                "acc,1234,2024-06-01 12:00:00.000,\"XYZ\",3,\"0.98 0 -1 1 2.5 0.125 -0.5 3 9.75\",0.1\n"
                "acc,1234,2024-06-01 12:00:10.000,\"XYZ\",3,\"4 6 8 5 7 9\",0.25\n"
                "acc,1234,2024-06-01 12:00:20.000,\"XYZ\",3,\"-2 0 1 0.1 0 1\",1e-05\n"
                "acc,1234,2024-06-01 12:00:30.000,\"XYZ\",3,\"1 1 1\",2\n");
}

// A sole layer named "default layer" gets the plain header "annotation". Other header names are
// lower-cased, with space, comma and double quote each replaced by a hyphen ("My \"Odd\", Layer"
// becomes my--odd---layer). A layer gets its column even when none of its annotations covers a
// burst, and an empty set gives no layer column at all.
TEST_F(ExportAnnotatedAcc, LayerHeadersAndEmptySets) {
  annotations = std::make_unique<BurstSpaceAnnotations>(
      std::vector<BurstAnnotation>{ann("default layer", "a,b", t0, t0), ann("default layer", "c", t0 + 10000, t0 + 10000)});
  EXPECT_EQ(write(Acc::ACC_BY_BURST, false),
            "type,tag-serial-number,burst-start-timestamp,annotation,acc:odba\n"
            "acc,0,2024-06-01 12:00:00.000,\"a-b\",0.1\n"
            "acc,0,2024-06-01 12:00:10.000,\"c\",0.25\n");

  annotations = std::make_unique<BurstSpaceAnnotations>(std::vector<BurstAnnotation>{
      ann("default layer", "a", t0, t0), ann("My \"Odd\", Layer", "b", t0 + 1, t0 + 2)});
  EXPECT_EQ(write(Acc::ACC_BY_BURST, false),
            // Upper case sorts first.
            "type,tag-serial-number,burst-start-timestamp,annotation-layer-my--odd---layer,"
            "annotation-layer-default-layer,acc:odba\n"
            "acc,0,2024-06-01 12:00:00.000,,\"a\",0.1\n");

  // No annotation covers any burst: the header line alone.
  annotations = std::make_unique<BurstSpaceAnnotations>(std::vector<BurstAnnotation>{ann("L", "x", t0 + 1, t0 + 9999)});
  EXPECT_EQ(write(Acc::ACC_BY_BURST_AND_GPS, false),
            "type,tag-serial-number,timestamp,location_lat,location_long,annotation-layer-l,acc:odba\n");
  annotations = BurstSpaceAnnotations::createEmpty();
  EXPECT_EQ(write(Acc::ACC_BY_SAMPLE, false),
            "type,tag-serial-number,burst-start-timestamp,eobs_acceleration_sampling_frequency_per_axis,"
            "sample-timestamp,acceleration-x,acceleration-y,acceleration-z,acc:odba\n");
}

// Burst 0 at t0 lies in both annotations and gets "second"; burst 1 at t0+10000 lies only in
// "first", whose end is inclusive.
TEST_F(ExportAnnotatedAcc, LaterAnnotationOfALayerWins) {
  // Set order, not start order, decides: the later one starts earlier here.
  annotations = std::make_unique<BurstSpaceAnnotations>(
      std::vector<BurstAnnotation>{ann("L", "first", t0, t0 + 10000), ann("L", "second", t0 - 100, t0)});
  EXPECT_EQ(write(Acc::ACC_BY_BURST, false),
            "type,tag-serial-number,burst-start-timestamp,annotation-layer-l,acc:odba\n"
            "acc,0,2024-06-01 12:00:00.000,\"second\",0.1\n"
            "acc,0,2024-06-01 12:00:10.000,\"first\",0.25\n");
}

// For random sets in three layers, annotationsAt must agree with a direct scan. The scan picks,
// per layer, the covering annotation with the highest index, with the end inclusive, and the
// return value tells whether any annotation covers t. Negative lengths give annotations that cover
// nothing.
TEST(ExportAnnotatedAccSweep, AgreesWithScanningEveryAnnotation) {
  std::mt19937_64 rng(11);
  const char* layerNames[] = {"a", "B", "c c"};
  for (int round = 0; round < 20; ++round) {
    std::vector<BurstAnnotation> list;
    std::uniform_int_distribution<int64_t> start(0, 10000), len(-50, 800);
    std::uniform_int_distribution<int> layer(0, 2);
    for (int k = 0; k < 200; ++k) {
      const int64_t s = start(rng);
      list.push_back(ann(layerNames[layer(rng)], std::to_string(k).c_str(), s, s + len(rng)));
    }
    BurstSpaceAnnotations set(list);
    AnnotationLayerHelper layers(set);
    BurstAnnotationSweep sweep(set, layers);
    std::vector<int64_t> times;
    std::uniform_int_distribution<int64_t> step(0, 40);
    for (int64_t t = -100; t < 11000; t += step(rng)) times.push_back(t);
    if (round % 2) times.push_back(500);  // a step back restarts the sweep
    // The repeated middle time queries a time the sweep has already passed.
    times.push_back(times[times.size() / 2]);
    // The same map is passed to every query, so entries left over from an earlier time would show
    // up as a mismatch.
    BurstAnnotationMap map;
    for (int64_t t : times) {
      BurstAnnotationMap expected(layers.getLayers().size(), nullptr);
      bool any = false;
      for (int i = 0; i < set.getNumAnnotations(); ++i) {
        const BurstAnnotation* a = set.getAnnotation(i);
        if (a->start <= t && t <= a->end) {
          // Later indices overwrite earlier ones, which leaves the last covering annotation of
          // each layer.
          expected[size_t(layers.findLayer(a->layer))] = a;
          any = true;
        }
      }
      ASSERT_EQ(sweep.annotationsAt(t, map), any) << t;
      ASSERT_EQ(map, expected) << t;
    }
  }
}

// Each failing export must leave the earlier file's text untouched. A provider without the burst
// throws out_of_range, as does a start-time list shorter than the index. A missing folder throws
// ExportFailedException, and a null event space for the GPS table throws invalid_argument. The
// final listing shows that no other file was left in the folder.
TEST_F(ExportAnnotatedAcc, FailuresLeaveTheEarlierFile) {
  const QString path = dir.filePath("t.csv");
  exporttest::writeAll(path, "earlier export\n");
  // A burst the provider cannot serve any more.
  std::vector<BurstIndexEntry> entries{BurstIndexEntry(0, std::streampos(0), t0, 3.0, 1, 0, 0, 0, 0, 0, 0)};
  std::vector<BurstData> none;
  BurstSpace broken(entries, std::make_unique<InCoreProvider>(none), BurstSpaceType_ACC,
                    BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 1}, "g", "f.csv");
  EXPECT_THROW(Acc().doExportAccByBurst(path.toStdString(), *annotations, broken, true), std::out_of_range);
  EXPECT_EQ(readAll(path), "earlier export\n");
  // A start-time list shorter than the index: stops at the missing element, writes nothing.
  bursts->startTimestamps_.pop_back();
  EXPECT_THROW(Acc().doExportCalculatedDataByBurst(path.toStdString(), *bursts, false, ""), std::out_of_range);
  EXPECT_EQ(readAll(path), "earlier export\n");
  EXPECT_THROW(Acc().doExportAccByBurst(dir.filePath("none/t.csv").toStdString(), *annotations, *bursts, false),
               ExportFailedException);
  EXPECT_THROW(Acc().doExportGps(path.toStdString(), *annotations, *bursts, nullptr), std::invalid_argument);
  EXPECT_EQ(exporttest::entries(dir.path()), QStringList{"t.csv"});
}

// ---------------------------------------------------------------------------------------
// The export action with its dialogs

// Accepts the file dialog with `path`, noting the preselected name; `next` prepares for the
// dialog that follows.
static QTimer* chooseFile(const QString& path, QString& suggested, std::function<void()> next = {}) {
  // onNextModal hands over the next modal widget. The title and the preset file name are recorded
  // as "title|name". next runs before the dialog closes, so the handler for the following box is
  // in place when that box opens. An empty path cancels the dialog.
  return exporttest::onNextModal([path, &suggested, next](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) {
      suggested = "<not a file dialog>";
      return;
    }
    suggested = d->windowTitle() + "|";
    if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) suggested += edit->text();
    if (next) next();
    if (path.isEmpty()) {
      d->reject();
      return;
    }
    d->selectFile(path);
    static_cast<QDialog*>(d)->accept();
  });
}

// suggestedFilename turns spaces into underscores, drops ':' and '/', and appends a suffix per
// table kind.
TEST_F(ExportAnnotatedAcc, ActionAsksForFileAndRawDataThenConfirms) {
  EXPECT_EQ(Acc::suggestedFilename("4711", Acc::ACC_BY_BURST_AND_GPS), "4711-annotated-bursts-gps.csv");
  EXPECT_EQ(Acc::suggestedFilename("bird: a/b", Acc::ACC_BY_SAMPLE), "bird_ab-annotated-samples.csv");

  const QString path = dir.filePath("chosen.csv");
  QString suggested;
  exporttest::SeenBox question, info;
  // The chain runs file dialog, then the raw-data question answered "Yes, with data", then the
  // confirmation; the written file must equal a raw by-burst export.
  chooseFile(path, suggested, [&] { exporttest::answerBox(question, "Yes, with data", [&] { exporttest::answerBox(info); }); });
  Acc().doExport(*annotations, *bursts, nullptr, "bird 7", Acc::ACC_BY_BURST, nullptr);
  EXPECT_EQ(suggested, "Export Annotations|bird_7-annotated-bursts.csv");
  EXPECT_EQ(question.title, "Export Annotations");
  EXPECT_EQ(question.text,
            "By default only the start timestamp of an annotated burst is exported.\n"
            "Do you also want to export the raw acceleration data?");
  EXPECT_TRUE(question.buttons.contains("No, only with timestamp"));
  EXPECT_EQ(info.title, "Export Annotations");
  EXPECT_EQ(info.text, "Annotations were exported to:\n" + path);
  EXPECT_EQ(readAll(path), write(Acc::ACC_BY_BURST, true));
}

// The failure box names the chosen path, and processing events afterwards shows no further dialog,
// the confirmation included. A cancelled file dialog writes nothing and shows nothing. The two
// tables that need fixes throw invalid_argument for a null event space before any dialog opens.
TEST_F(ExportAnnotatedAcc, ActionWithoutQuestionOrWithFailure) {
  // The sample table asks nothing about raw data.
  const QString path = dir.filePath("s.csv");
  QString suggested;
  exporttest::SeenBox info;
  chooseFile(path, suggested, [&] { exporttest::answerBox(info); });
  Acc().doExport(*annotations, *bursts, nullptr, "7", Acc::ACC_BY_SAMPLE, nullptr);
  EXPECT_EQ(info.text, "Annotations were exported to:\n" + path);
  EXPECT_EQ(readAll(path), write(Acc::ACC_BY_SAMPLE, false));

  // A file that cannot be written is reported as a failure, never as exported.
  const QString bad = dir.filePath("missing-folder/x.csv");
  exporttest::SeenBox failure;
  {
    chooseFile(bad, suggested, [&] { exporttest::answerBox(failure); });
    Acc().doExport(*annotations, *bursts, fixes.get(), "7", Acc::GPS, nullptr);
  }
  EXPECT_EQ(failure.title, "Export failed");
  EXPECT_TRUE(failure.text.contains(bad)) << failure.text.toStdString();
  EXPECT_FALSE(failure.text.contains("exported to"));
  {
    exporttest::UnexpectedDialogs none;
    QCoreApplication::processEvents();
    EXPECT_TRUE(none.titles.isEmpty()) << none.titles.join(",").toStdString();
  }

  // Cancelled: nothing written, nothing shown afterwards.
  {
    chooseFile(QString(), suggested);
    Acc().doExport(*annotations, *bursts, fixes.get(), "7", Acc::ACC_BY_BURST_AND_GPS, nullptr);
    exporttest::UnexpectedDialogs none;
    QCoreApplication::processEvents();
    EXPECT_TRUE(none.titles.isEmpty()) << none.titles.join(",").toStdString();
  }
  EXPECT_EQ(suggested, "Export Annotations|7-annotated-bursts-gps.csv");

  // Tables that need fixes refuse a missing event space before any dialog.
  exporttest::UnexpectedDialogs none;
  for (Acc::Granularity g : {Acc::GPS, Acc::ACC_BY_BURST_AND_GPS}) {
    try {
      Acc().doExport(*annotations, *bursts, nullptr, "7", g, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(),
                   "granularity is 'GPS' or 'ACC_BY_BURST_AND_GPS' but event space is null (no gps data)");
    }
  }
  EXPECT_TRUE(none.titles.isEmpty());
}
