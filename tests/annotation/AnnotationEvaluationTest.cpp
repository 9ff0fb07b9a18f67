// The annotation evaluation: interval relations, the sweep's sums, windows, burst-granular
// intervals, links and overlap annotations; and its panel with the pies.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

#include "SegmentationTestSupport.h"
#include "annotation/AnnotationCategories.h"
#include "annotation/AnnotationEvaluation.h"
#include "annotation/AnnotationEvaluationWidget.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "annotation/PieChartWidget.h"
#include "annotation/VectorStatistics.h"

namespace {

using AE = AnnotationEvaluation;
using Interval = std::pair<int64_t, int64_t>;

// A set with the layer/category "ref" and "prd" made of timestamp intervals.
std::unique_ptr<BurstSpaceAnnotations> sides(const std::vector<Interval>& ref, const std::vector<Interval>& prd) {
  // Both sides use timestamp granularity, so no burst-length helper is needed. Layer and category
  // share a name, so the set works in layer mode and in category mode.
  auto set = BurstSpaceAnnotations::createEmpty();
  for (auto [s, e] : ref) set->addAnnotation(BurstAnnotation("ref", "ref", s, e, BurstAnnotation::GRANULARITY_TIMESTAMP));
  for (auto [s, e] : prd) set->addAnnotation(BurstAnnotation("prd", "prd", s, e, BurstAnnotation::GRANULARITY_TIMESTAMP));
  return set;
}

// Comparisons are exact because every interval bound in these cases is an integer.
struct Sums {
  double overlap, prdOnly, refOnly;
  bool operator==(const Sums& o) const {
    return overlap == o.overlap && prdOnly == o.prdOnly && refOnly == o.refOnly;
  }
};
// Lets a failed EXPECT_EQ print all three sums.
std::ostream& operator<<(std::ostream& os, const Sums& s) {
  return os << "{overlap " << s.overlap << ", prd only " << s.prdOnly << ", ref only " << s.refOnly << "}";
}

// Links prd against ref as layers and compares over the given ranges without writing overlap
// annotations, which is the false argument.
Sums evaluate(const std::vector<Interval>& ref, const std::vector<Interval>& prd,
              const std::vector<time_range>& ranges = {}) {
  auto set = sides(ref, prd);
  AE evaluation(set.get(), nullptr);
  evaluation.linkLayers("prd", "ref");
  auto result = evaluation.compare(ranges, false);
  // The -9 values mark that no pairwise evaluation was produced, which keeps that outcome apart
  // from genuine zero sums.
  if (result->evaluations.empty()) return {-9, -9, -9};
  const PairwiseEvaluation& e = *result->evaluations.begin()->second;
  return {e.sum_overlap, e.sum_prd_only, e.sum_ref_only};
}

}  // namespace

// Classifies [a, b] against [c, d]. Touching ends count as no overlap. A shared start counts as
// containment of the shorter interval, but a shared end alone does not: for [0, 10] against [2,
// 10], A starts earlier and the result is OverlapALeftOfB.
TEST(AnnotationEvaluationTest, IntervalRelations) {
  struct Case {
    int64_t a, b, c, d;
    AE::IntervalOverlap expected;
  } cases[] = {
      {0, 10, 0, 10, AE::AEqualsB},          {0, 10, 10, 20, AE::NoOverlapALeftOfB},
      {10, 20, 0, 10, AE::NoOverlapARightOfB}, {0, 10, 5, 15, AE::OverlapALeftOfB},
      {0, 10, 5, 10, AE::OverlapALeftOfB} /* shared end only */, {5, 15, 0, 10, AE::OverlapARightOfB},
      {0, 20, 5, 15, AE::BInA},              {0, 20, 0, 15, AE::BInA} /* shared start */,
      {5, 15, 0, 20, AE::AInB},              {0, 15, 0, 20, AE::AInB},
      {0, 10, 2, 10, AE::OverlapALeftOfB},   {5, 20, 0, 20, AE::OverlapARightOfB},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AE::intervalsOverlap(c.a, c.b, c.c, c.d), c.expected) << c.a << " " << c.b << " " << c.c << " " << c.d;
  EXPECT_EQ(AE::overlapToString(AE::BInA), "B in A");
  // A value outside the enumeration makes overlapToString throw std::logic_error.
  EXPECT_THROW(AE::overlapToString(static_cast<AE::IntervalOverlap>(7)), std::logic_error);
}

// Worked example: ref [0, 10] and [20, 30] against prd [5, 25] give overlap [5, 10] + [20, 25] =
// 10, prd only [10, 20] = 10, and ref only [0, 5] + [25, 30] = 10.
TEST(AnnotationEvaluationTest, SweepSums) {
  struct Case {
    const char* what;
    std::vector<Interval> ref, prd;
    std::vector<time_range> ranges;
    Sums expected;
  } cases[] = {
      {"worked example", {{0, 10}, {20, 30}}, {{5, 25}}, {}, {10, 10, 10}},
      {"identical", {{0, 10}, {20, 30}}, {{0, 10}, {20, 30}}, {}, {20, 0, 0}},
      {"touching", {{0, 10}}, {{10, 20}}, {}, {0, 10, 10}},
      {"two predictions inside one reference", {{0, 100}}, {{10, 20}, {50, 60}}, {}, {20, 0, 80}},
      {"prediction inside, sharing the start", {{0, 100}}, {{0, 40}}, {}, {40, 0, 60}},
      {"no prediction time", {{0, 10}, {20, 25}}, {{40, 40}}, {}, {0, 0, 15}},
      {"no reference time", {{50, 50}}, {{0, 10}}, {}, {0, 10, 0}},
      {"both empty", {{50, 50}}, {{60, 60}}, {}, {0, 0, 0}},
      {"shared end", {{0, 10}}, {{5, 10}}, {}, {5, 0, 5}},
      {"zero length is never an interval", {{0, 10}, {40, 40}}, {{0, 10}}, {}, {10, 0, 0}},
      // window [0, 30] from two ranges; [25, 30] ends at the max and is dropped, [-5, 5] crosses
      {"window", {{0, 10}, {25, 30}, {-5, 5}}, {{0, 5}, {12, 20}}, {{0, 10}, {20, 30}}, {5, 8, 5}},
      {"window equal to the interval", {{0, 30}}, {{40, 50}}, {{0, 30}}, {0, 0, 30}},
  };
  // Window case: the ref time inside [0, 30] is [0, 10]. Against prd [0, 5] and [12, 20] that
  // leaves overlap 5, prd only 8 and ref only 5.
  for (const Case& c : cases) EXPECT_EQ(evaluate(c.ref, c.prd, c.ranges), c.expected) << c.what;
}

TEST(AnnotationEvaluationTest, BurstGranularIntervals) {
  // Bursts of 10 samples at 10 Hz (1 s) starting every 10 s from 0.
  std::vector<BurstData> bursts;
  std::vector<float> v(10, 1.0f);
  // Burst i starts at 10000 * i and lasts 1000 timestamp units, the 10 samples at 10 Hz.
  for (int i = 0; i < 8; ++i) bursts.emplace_back(10000 * i, 10.0, 10, v, v, v);
  auto space = segtest::makeSpace(bursts);
  BurstSpaceAnnotationLengthHelper helper{space.get()};
  auto set = BurstSpaceAnnotations::createEmpty();
  set->addAnnotation(BurstAnnotation("b", "b", 30000, 50000, BurstAnnotation::GRANULARITY_BURST));
  // Starting in the gap after burst 1 begins at burst 2; before the first burst at burst 0.
  set->addAnnotation(BurstAnnotation("gap", "gap", 15000, 20000, BurstAnnotation::GRANULARITY_BURST));
  set->addAnnotation(BurstAnnotation("early", "early", -5000, 10000, BurstAnnotation::GRANULARITY_BURST));
  set->addAnnotation(BurstAnnotation("before", "before", -9000, -5000, BurstAnnotation::GRANULARITY_BURST));
  set->addAnnotation(BurstAnnotation("s", "s", 1, 2, BurstAnnotation::GRANULARITY_SAMPLE));
  AE evaluation(set.get(), &helper);
  // Builds the layer index that the following look-ups by layer name rely on.
  evaluation.getLayers();
  // The end of a burst-granular interval is extended to the end of the burst containing it: 50000
  // falls in burst 5, which ends at 51000. An interval lying wholly before the first burst yields
  // nothing.
  EXPECT_EQ(evaluation.sortedIntervals("b", {0, -1}), (AE::IntervalMap{{30000, 51000}}));
  EXPECT_EQ(evaluation.sortedIntervals("gap", {0, -1}), (AE::IntervalMap{{20000, 21000}}));
  EXPECT_EQ(evaluation.sortedIntervals("early", {0, -1}), (AE::IntervalMap{{0, 11000}}));
  EXPECT_TRUE(evaluation.sortedIntervals("before", {0, -1}).empty());
  EXPECT_TRUE(evaluation.sortedIntervals("unknown", {0, -1}).empty());
  // A sample-granular annotation cannot be turned into intervals here and throws
  // std::invalid_argument.
  EXPECT_THROW(evaluation.sortedIntervals("s", {0, -1}), std::invalid_argument);
}

TEST(AnnotationEvaluationTest, LinksAndIndexModes) {
  auto set = sides({{0, 10}}, {{5, 15}});
  set->addAnnotation(BurstAnnotation("ref", "walk", 20, 30, BurstAnnotation::GRANULARITY_TIMESTAMP));
  AE evaluation(set.get(), nullptr);
  EXPECT_EQ(evaluation.getLayers(), (std::vector<std::string>{"prd", "ref"}));
  // getCategories still reflects the index built by getLayers until resetIndexAndLinks rebuilds
  // it.
  EXPECT_EQ(evaluation.getCategories(), (std::vector<std::string>{"prd", "ref"}));  // still the layer index
  evaluation.resetIndexAndLinks();
  EXPECT_EQ(evaluation.getCategories(), (std::vector<std::string>{"prd", "ref", "walk"}));
  evaluation.linkCategories("prd", "walk");
  evaluation.linkCategories("prd", "walk");
  evaluation.linkCategories("prd", "nothing");
  // The repeated link and the link to an unknown name are both ignored, leaving a single link.
  EXPECT_EQ(evaluation.getLinks().size(), 1u);
  // Switching to layers drops the category links.
  evaluation.linkLayers("prd", "ref");
  EXPECT_EQ(evaluation.getLinks(), (std::vector<std::pair<std::string, std::string>>{{"prd", "ref"}}));
  EXPECT_FALSE(evaluation.isCategoryMode());
}

// Each round links and compares with overlap annotations enabled. The pieces land under the pair
// "prd=vs=ref" and replace the previous round's, so the count stays at 2 and does not grow.
TEST(AnnotationEvaluationTest, OverlapAnnotationsReplaceEarlierOnes) {
  AnnotationCategories::resetForTesting();
  auto set = sides({{0, 10}, {20, 30}}, {{5, 25}});
  AE evaluation(set.get(), nullptr);
  for (int round = 0; round < 3; ++round) {
    evaluation.resetIndexAndLinks();
    evaluation.linkLayers("prd", "ref");
    auto result = evaluation.compare({}, true);
    const PairwiseEvaluation& e = *result->evaluations.at({"prd", "ref"});
    EXPECT_EQ(e.sum_overlap, 10) << round;
    EXPECT_EQ(e.sum_prd_only, 10) << round;
    int overlaps = 0;
    for (int i = 0; i < set->getNumAnnotations(); ++i)
      if (set->getAnnotation(i)->category == "prd=vs=ref") {
        ++overlaps;
        EXPECT_EQ(set->getAnnotation(i)->layer, "prd=vs=ref");
      }
    EXPECT_EQ(overlaps, 2) << round;  // [5, 10] and [20, 25]
  }
  EXPECT_GE(AnnotationCategories::findCategoryName({"prd=vs=ref", "prd=vs=ref"}), 0);
  // This is a plain test without the fixture, so it clears the categories it registered itself.
  AnnotationCategories::resetForTesting();
}

TEST(AnnotationEvaluationTest, SummaryAndStatistics) {
  // The sums 10, 10 and 10 are thousandths of a second: prediction length is overlap plus prd
  // only, 20, which prints as 0.02.
  PairwiseEvaluation e{10, 10, 10};
  EXPECT_EQ(e.summary(),
            "length of prediction (sec):\t0.02\nonly prediction (sec):\t0.01\n"
            "length of reference (sec):\t0.02\nonly reference (sec):\t0.01\n");
  VectorStatistics<double> s;
  // NaN is ordered last, so the minimum is 1 while the maximum and the mean are NaN.
  for (double v : {4.0, double(NAN), 1.0, 3.0, 2.0}) s.add(v);
  s.update();
  EXPECT_EQ(s.min, 1.0);
  EXPECT_TRUE(std::isnan(s.max));  // NaN sorts last
  EXPECT_TRUE(std::isnan(s.mean));
  VectorStatistics<double> t;
  for (double v : {1.0, 2.0, 3.0, 4.0}) t.add(v);
  t.update();
  // For 1 to 4 the mean is 2.5, and the squared deviations 2.25 + 0.25 + 0.25 + 2.25 = 5 divided
  // by 4 give the population variance 1.25.
  EXPECT_EQ(t.median, 2.5);
  EXPECT_EQ(t.quantile25, 2.0);
  EXPECT_DOUBLE_EQ(t.stdDev, std::sqrt(1.25));
}

// --- the panel ---

namespace {

// The informer and warner hooks record box titles instead of opening dialogs. The panel is
// declared after the set, helper and ranges it points to, so it is destroyed before them.
class EvaluationPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    AnnotationCategories::resetForTesting();
    set = sides({{0, 10}, {20, 30}}, {{5, 25}});
    set->addAnnotation(BurstAnnotation("other", "other", 100, 110, BurstAnnotation::GRANULARITY_TIMESTAMP));
    panel.setInformer([this](QWidget*, const QString& title, const QString&) { boxes.push_back(title); });
    panel.setWarner([this](QWidget*, const QString& title, const QString&) { boxes.push_back("warn: " + title); });
    panel.selectedRanges = &ranges;
    panel.connectTo(set.get(), &helper);
  }
  void TearDown() override { AnnotationCategories::resetForTesting(); }
  template <class T>
  T* child(const char* name) {
    T* w = panel.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QTableWidget* table() { return child<QTableWidget>("tableWidget_linkedLayers"); }
  QString cell(int r, int c) { return table()->item(r, c)->text(); }
  // Computes through a mouse click, the same route a user takes.
  void compute() { QTest::mouseClick(child<QPushButton>("pushButton_computeEvaluation"), Qt::LeftButton); }

  std::unique_ptr<BurstSpaceAnnotations> set;
  BurstSpaceAnnotationLengthHelper helper;
  std::vector<time_range> ranges;
  AnnotationEvaluationWidget panel;
  std::vector<QString> boxes;
};

}  // namespace

// The three layers prd, ref and other fill the combo box. A linked pair shows "-" until it is
// computed, and then 10 / 20 gives 50 for precision, recall and F.
TEST_F(EvaluationPanel, WorkedExampleShowsPercentagesTipsAndPies) {
  EXPECT_EQ(child<QComboBox>("comboBox_layerSelectRef")->count(), 3);
  child<QComboBox>("comboBox_layerSelectRef")->setCurrentText("ref");
  child<QComboBox>("comboBox_layerSelectPrd")->setCurrentText("prd");
  QTest::mouseClick(child<QToolButton>("toolButton_linkLayers"), Qt::LeftButton);
  ASSERT_EQ(table()->rowCount(), 1);
  EXPECT_EQ(cell(0, 2), "-");
  compute();
  EXPECT_EQ(cell(0, 0), "ref");
  EXPECT_EQ(cell(0, 1), "prd");
  for (int c = 2; c < 5; ++c) {
    EXPECT_EQ(cell(0, c), "50") << c;
    EXPECT_EQ(table()->item(0, c)->toolTip(),
              "length of prediction (sec):\t0.02\nonly prediction (sec):\t0.01\n"
              "length of reference (sec):\t0.02\nonly reference (sec):\t0.01\n");
  }
  EXPECT_EQ(child<QLineEdit>("lineEdit_summary_prc")->text(), "0.5");
  EXPECT_EQ(child<QLineEdit>("lineEdit_summary_f")->text(), "0.5");

  auto* refPie = child<PieChartWidget>("widget_refVis");
  ASSERT_NE(refPie->model, nullptr);
  EXPECT_EQ(refPie->model->labels, std::vector<std::string>{"ref"});
  // The reference slice is the reference's total length in seconds, 0.02.
  EXPECT_EQ(refPie->model->values, std::vector<double>{0.02});
  EXPECT_EQ(refPie->model->colors[0], QColor("#69d2e7"));
  EXPECT_EQ(refPie->valueTable(), "Label\tPct\nref\t100\n");
  // The pie paints its slice: a pixel inside it carries the slice colour.
  panel.resize(966, 654);
  const QImage image = refPie->grab().toImage();
  int slicePixels = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) slicePixels += image.pixelColor(x, y) == QColor("#69d2e7");
  EXPECT_GT(slicePixels, 10000);

  // The copied table: header and one row, every line ending with a tab.
  panel.copyTableToClipboard();
  // Copying the table also reports "Table copied" through the informer hook.
  EXPECT_EQ(QApplication::clipboard()->text(),
            "Reference\tPrediction\tPrecision %\tRecall %\tF-Measure %\t\nref\tprd\t50\t50\t50\t\n");
  EXPECT_EQ(boxes, std::vector<QString>{"Table copied"});
}

TEST_F(EvaluationPanel, LinkingRowsAndRemoving) {
  // A second identical link is ignored, and the newest link takes the top row.
  panel.linkReference("ref", "prd");
  panel.linkReference("ref", "prd");
  EXPECT_EQ(table()->rowCount(), 1);
  panel.linkReference("ref", "other");
  ASSERT_EQ(table()->rowCount(), 2);
  EXPECT_EQ(cell(0, 1), "other");  // newest on top
  panel.handleCellClick(0, 3);     // without Ctrl: nothing
  EXPECT_EQ(table()->rowCount(), 2);
  // The Ctrl press and release bracket the click so that the panel sees the modifier, and the
  // Ctrl-click removes the clicked row.
  QTest::keyPress(&panel, Qt::Key_Control, Qt::ControlModifier);
  QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    table()->visualItemRect(table()->item(0, 2)).center());
  QTest::keyRelease(&panel, Qt::Key_Control);
  ASSERT_EQ(table()->rowCount(), 1);
  EXPECT_EQ(cell(0, 1), "prd");
}

TEST_F(EvaluationPanel, UncomputedPairsAndEmptyCopies) {
  // Before any computation a pie copies its header only.
  EXPECT_EQ(child<PieChartWidget>("widget_prdVis")->valueTable(), "Label\tPct\n");
  // An empty table only clears the summary fields.
  compute();  // empty table: only the summary is cleared
  EXPECT_TRUE(child<QLineEdit>("lineEdit_summary_prc")->text().isEmpty());

  panel.linkReference("ref", "prd");
  panel.linkReference("ref", "gone");  // refused at linking: never computed
  compute();
  EXPECT_EQ(cell(0, 1), "gone");
  // A pair refused at linking stays uncomputed, so its cells read n/a and it is left out of the
  // means.
  for (int c = 2; c < 5; ++c) EXPECT_EQ(cell(0, c), "n/a");
  EXPECT_EQ(cell(1, 2), "50");
  // The means are those of the computed pair alone.
  EXPECT_EQ(child<QLineEdit>("lineEdit_summary_rec")->text(), "0.5");

  // Two rows sharing the reference: one slice for it.
  panel.linkReference("ref", "other");
  compute();
  // Rows that share a reference give one slice in the reference pie and one slice per prediction
  // in the other pie.
  EXPECT_EQ(child<PieChartWidget>("widget_refVis")->model->labels.size(), 1u);
  EXPECT_EQ(child<PieChartWidget>("widget_prdVis")->model->labels.size(), 2u);
  // "other" lies outside: recall 0, precision 0, F 0.
  EXPECT_EQ(cell(0, 2), "0");
  EXPECT_EQ(cell(0, 4), "0");
}

TEST_F(EvaluationPanel, FailuresAndModesStayInThePanel) {
  // A sample-granular prd annotation makes the evaluation fail. The failure comes back through the
  // warner hook and the row keeps its "-".
  set->addAnnotation(BurstAnnotation("prd", "prd", 40, 50, BurstAnnotation::GRANULARITY_SAMPLE));
  panel.linkReference("ref", "prd");
  compute();
  EXPECT_EQ(boxes, std::vector<QString>{"warn: Evaluation failed"});
  EXPECT_EQ(cell(0, 2), "-");

  // Switching to categories clears the table and pies and lists the categories.
  child<QRadioButton>("radioButton_categories")->click();
  // Switching to categories empties the table and lists the three categories.
  EXPECT_EQ(table()->rowCount(), 0);
  EXPECT_FALSE(panel.layerMode());
  EXPECT_EQ(child<QComboBox>("comboBox_layerSelectPrd")->count(), 3);
  EXPECT_TRUE(child<QRadioButton>("radioButton_layers")->isChecked() == false);
}

TEST_F(EvaluationPanel, ShowOverlapsSignalsAndDoesNotDuplicate) {
  // Outside annotation editing the box is off and greyed, and nothing is added.
  const int before = set->getNumAnnotations();
  child<QCheckBox>("checkBox_showOverlaps")->setChecked(true);
  // When overlaps are disallowed the box is unchecked and disabled, and computing adds no
  // annotation.
  panel.setOverlapsAllowed(false);
  EXPECT_FALSE(child<QCheckBox>("checkBox_showOverlaps")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>("checkBox_showOverlaps")->isChecked());
  panel.linkReference("ref", "prd");
  compute();
  EXPECT_EQ(set->getNumAnnotations(), before);
  panel.resetLinks();

  panel.setOverlapsAllowed(true);
  child<QCheckBox>("checkBox_showOverlaps")->setChecked(true);
  int signals_ = 0;
  // Each compute with overlaps shown emits annotationCategoriesChanged once, so two computes give
  // 2, while the second compute replaces the overlap annotations and does not add to them.
  QObject::connect(&panel, &AnnotationEvaluationWidget::annotationCategoriesChanged, [&signals_] { ++signals_; });
  panel.linkReference("ref", "prd");
  compute();
  const int after = set->getNumAnnotations();
  compute();
  EXPECT_EQ(set->getNumAnnotations(), after);
  EXPECT_EQ(signals_, 2);
  EXPECT_EQ(cell(0, 2), "50");
}
