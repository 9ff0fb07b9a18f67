// The Data menu's burst calculations on the real window: ODBA and activity columns, heart
// rate behind the background-job dialog with its validation warning, clearing the columns,
// and the "Activity Plot" submenu.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "RoadsTestSupport.h"
#include "bursts/ActivityPlotDialog.h"
#include "bursts/BurstCalcTestSupport.h"
#include "bursts/BurstCalculation.h"
#include "loading/StudyMbStudyImpl.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"
#include "model/vocabulary.h"

using calctest::single;
using calctest::xyz;

namespace {

// Serves the bursts of another provider until told to fail.
class FailingProvider : public IBurstDataProvider {
 public:
  // Delegates to an InCoreProvider built from the given bursts.
  explicit FailingProvider(std::vector<BurstData>& bursts) : inner(bursts) {}
  // Until fail is set this returns the inner provider's burst; after that, every read throws, and
  // its message must appear in the ODBA warning.
  const BurstData* getBurstData(const BurstIndexEntry& e) override {
    if (fail) throw std::runtime_error("burst no longer readable");
    return inner.getBurstData(e);
  }
  InCoreProvider inner;
  bool fail = false;
};

// Start time in milliseconds for all bursts below; the later ones lie 60000 and 120000 ms after
// it.
constexpr int64_t kJune1 = 1622505600000;

// SetUp builds the window before any study exists, so a test can check the menus while nothing is
// open.
class BurstCalcActionsTest : public RoadsTest {
 protected:
  void SetUp() override {
    RoadsTest::SetUp();
    makeRoadsWindow();
  }

  // "A": acceleration (three bursts), "C": ECG (two spike trains) from `ecgFile`.
  void openAccAndEcg(const QString& ecgFile) {
    // Three acceleration bursts one minute apart with four, two and three samples on each axis.
    std::vector<BurstData> acc{xyz(kJune1, 10, {1, -1, 1, -1}, {0, 0, 0, 0}, {2, 2, 2, 2}),
                               xyz(kJune1 + 60000, 10, {0, 1}, {0, 2}, {0, 3}),
                               xyz(kJune1 + 120000, 10, {5, 5, 5}, {1, 2, 3}, {0, 0, 0})};
    std::vector<BurstIndexEntry> entries;
    int no = 0;
    // Each entry gets a running burst number, stream position 0, and the burst's own timestamp and
    // sample count.
    for (const BurstData& b : acc) entries.emplace_back(no++, std::streampos(0), b.timestamp_, 10.0, b.numSamples_, b);
    // The BurstSpace shares ownership of the provider; the raw accProvider pointer lets the test
    // switch failing on later while the study keeps the space alive.
    auto provider = std::make_shared<FailingProvider>(acc);
    accProvider = provider.get();
    StudyMaps maps;
    maps.acc_burst_spaces["A"] = std::make_unique<BurstSpace>(entries, provider, BurstSpaceType_ACC,
                                                              BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{},
                                                              "A", "acc.csv");
    // The ECG file name is passed in because the heart rate run looks for its validation file next
    // to it; the trains' first arguments, 300 and 600, are the rates that test expects back.
    maps.ecg_burst_spaces["C"] = calctest::space({single(kJune1, 200, calctest::spikeTrain(300, 200, 10, 0.05, 1).samples),
                                                  single(kJune1 + 60000, 200, calctest::spikeTrain(600, 200, 10, 0.05, 2).samples)},
                                                 BurstSpaceType_ECG, ecgFile.toStdString());
    openStudy(std::make_unique<mbstudy>(std::move(maps)));
  }
  // The study of the first gang; only valid after openAccAndEcg has opened one.
  mbstudy& study() { return *appState.gangs.begin()->second->study; }
  BurstSpace& acc() { return *study().get_acc_burst_space("A"); }
  BurstSpace& ecg() { return *study().get_ecg_burst_space("C"); }
  // Returns grouping A's row whose model is a burst sensor, skipping its other rows, or null when
  // there is none.
  GuiSensor* accRow() {
    for (GuiGrouping* g : appState.gangs.begin()->second->guiStudy->groupings)
      if (g->name == "A")
        for (GuiSensor* s : g->sensors)
          if (dynamic_cast<MbStudyBurstMbSensorImpl*>(s->model.get())) return s;
    return nullptr;
  }
  // Returns the per-burst column for attribute a, indexed by burst number; throws when that column
  // was never computed, so the test fails instead of indexing past the end.
  static const std::vector<double>& burstColumn(const BurstSpace& s, const DoubleAttribute& a) {
    const int i = s.findAuxiliaryBurstDataIndex(&a);
    if (i < 0) throw std::logic_error("no column");
    return s.burstAuxData_[size_t(i)];
  }
  // One text per entry of the Activity Plot submenu, in menu order.
  QStringList plotEntries() {
    QStringList texts;
    for (QAction* a : window->form()->menu_activity_plot->actions()) texts << a->text();
    return texts;
  }
  QList<activity_plot_dialog*> plots() { return window->findChildren<activity_plot_dialog*>(); }

  QTemporaryDir dir;
  FailingProvider* accProvider = nullptr;
};

TEST_F(BurstCalcActionsTest, OdbaColumnsEqualTheCalculationsAndAreReplacedOnRerun) {
  openAccAndEcg(dir.filePath("ecg.csv"));
  accRow()->check(false);  // an unticked sensor is computed all the same
  window->form()->action_Analyze_Calculate_Acc_Burst_ODBA->trigger();
  // The second run must replace the columns: the list below names each attribute once and would
  // have duplicates if a rerun appended.
  window->form()->action_Analyze_Calculate_Acc_Burst_ODBA->trigger();

  const std::vector<const DoubleAttribute*> expected{&vocabulary::accOdba, &vocabulary::accXMean,
                                                     &vocabulary::accYMean, &vocabulary::accZMean,
                                                     &vocabulary::accActivity};
  // Order counts: ODBA, the three axis means, then activity.
  EXPECT_EQ(acc().burstAuxAttributes_, expected);
  BurstCalculationODBAImpl odba;
  BurstCalculationActivityImpl activity;
  auto r = odba.createReusableResult();
  auto ra = activity.createReusableResult();
  // Recomputes every burst with fresh calculations; the first four expected attributes come from
  // ODBA and activity from its own calculation.
  for (int b = 0; b < acc().getNumBursts(); ++b) {
    odba.calculate(*acc().getBurstData(b), r.get(), nullptr);
    activity.calculate(*acc().getBurstData(b), ra.get(), nullptr);
    for (int k = 0; k < 4; ++k)
      EXPECT_DOUBLE_EQ(burstColumn(acc(), *expected[size_t(k)])[size_t(b)], r->getDoubleScalar(expected[size_t(k)]));
    EXPECT_DOUBLE_EQ(burstColumn(acc(), vocabulary::accActivity)[size_t(b)], ra->getDoubleScalar(&vocabulary::accActivity));
  }
  EXPECT_DOUBLE_EQ(burstColumn(acc(), vocabulary::accOdba)[0], 4.0);  // x alternating ±1 over 4 samples
  // The ODBA command leaves the ECG space without columns.
  EXPECT_TRUE(ecg().burstAuxAttributes_.empty());
  EXPECT_TRUE(messages.empty());

  // A burst that can no longer be read: a warning naming the grouping and file, old columns kept.
  const std::vector<double> before = burstColumn(acc(), vocabulary::accOdba);
  // From here every burst read throws, so the third run cannot finish.
  accProvider->fail = true;
  window->form()->action_Analyze_Calculate_Acc_Burst_ODBA->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Compute ODBA");
  EXPECT_TRUE(messages[0].text.contains("acc.csv"));
  EXPECT_TRUE(messages[0].text.contains("burst no longer readable"));
  // The whole column copied before the failed run must be unchanged.
  EXPECT_EQ(burstColumn(acc(), vocabulary::accOdba), before);
}

TEST_F(BurstCalcActionsTest, HeartRateRunsAsAJobAndWarnsOfABadValidationFile) {
  const QString ecgFile = dir.filePath("tag7.txt");
  openAccAndEcg(ecgFile);
  // The validation file sits beside the ECG file and is named after it; its second row has a rate
  // that does not parse, which brings the single warning.
  QFile quality(dir.filePath("tag7-heartrate-peaks-quality.csv"));
  ASSERT_TRUE(quality.open(QIODevice::WriteOnly));
  quality.write("0,300,0,0,x\n1,not-a-rate,0,0,y\n");
  quality.close();

  window->form()->action_Analyze_Calculate_ECG_Heart_Rate->trigger();
  const std::vector<double>& bpm = burstColumn(ecg(), vocabulary::ecgBurstBpm);
  ASSERT_EQ(bpm.size(), 2u);
  // The tolerances allow for the rate measured from a few discrete spikes.
  EXPECT_NEAR(bpm[0], 300, 1.5);
  EXPECT_NEAR(bpm[1], 600, 3);
  // Heart rate also adds two per-sample columns to the ECG space.
  EXPECT_EQ(ecg().sampleAuxAttributes_.size(), 2u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "ECG: Compute Heart Rate");
  EXPECT_TRUE(messages[0].text.contains("tag7-heartrate-peaks-quality.csv"));

  // A second run replaces the columns; "Clear Calculated Attributes" leaves them.
  window->form()->action_Analyze_Calculate_Acc_Burst_ODBA->trigger();
  window->form()->action_Analyze_Calculate_ECG_Heart_Rate->trigger();
  EXPECT_EQ(ecg().burstAuxAttributes_.size(), 2u);
  // Clearing removes the acceleration columns only; the ECG columns and sample columns stay.
  window->form()->action_AnalyzeData_Clear_Calculated_Attributes->trigger();
  EXPECT_TRUE(acc().burstAuxAttributes_.empty());
  EXPECT_EQ(ecg().burstAuxAttributes_.size(), 2u);
  EXPECT_EQ(ecg().sampleAuxAttributes_.size(), 2u);
}

TEST_F(BurstCalcActionsTest, ActivityPlotMenuFollowsTicksAndOpensPlots) {
  // With no study open the submenu has no entries.
  EXPECT_TRUE(plotEntries().isEmpty());
  openAccAndEcg(dir.filePath("ecg.csv"));
  EXPECT_EQ(plotEntries(), QStringList{"A"});

  // Unticking the sensor row drops grouping A from the submenu; ticking it again brings it back.
  accRow()->check(false);
  EXPECT_TRUE(plotEntries().isEmpty());
  accRow()->check(true);
  ASSERT_EQ(plotEntries(), QStringList{"A"});

  QAction* entry = window->form()->menu_activity_plot->actions().first();
  // Each trigger opens a separate dialog as a child of the window, hence two plots.
  entry->trigger();
  entry->trigger();
  ASSERT_EQ(plots().size(), 2);
  activity_plot_dialog* plot = plots().first();
  EXPECT_TRUE(plot->isVisible());
  EXPECT_EQ(plot->windowTitle(), "A - Activity Plot - Pendrova");
  EXPECT_EQ(plot->image().height(), 80);
  EXPECT_TRUE(plot->testAttribute(Qt::WA_DeleteOnClose));

  // Closing the study empties the menu; the open plots keep their images.
  window->closeAll();
  EXPECT_TRUE(plotEntries().isEmpty());
  EXPECT_EQ(plots().size(), 2);
  EXPECT_EQ(plots().first()->image().width(), 512);
}

}  // namespace
