// The burst feature workbench: choosing and keeping features, Calculate against the
// calculations themselves, failures as rows, thumbnails and the burst plot.
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "BurstCalcTestSupport.h"
#include "bursts/BurstFeatureWorkbenchFeatures.h"
#include "bursts/BurstFeatureWorkbenchForm.h"
#include "bursts/BurstFeatureWorkbenchPainter.h"
#include "bursts/HeartRate.h"
#include "model/vocabulary.h"

using calctest::single;
using calctest::xyz;

namespace {

// Finds a named descendant of type T. When none exists it records a non-fatal failure naming the
// object and returns null, which the caller then uses.
template <class T>
T* child(QObject& parent, const char* name) {
  T* c = parent.findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

QStringList names(BurstFeatureWorkbenchForm& w) {
  // Feature names in frame order, which puts the newest feature first.
  QStringList n;
  for (FeatureWidget* f : w.featureFrames()) n << f->feature()->getName();
  return n;
}

// Unlike child, a missing button here records no failure.
QToolButton* button(FeatureWidget* frame, const char* name) { return frame->findChild<QToolButton*>(name); }

// The result table as rows of (name, value, kind).
std::vector<QStringList> table(BurstFeatureWorkbenchForm& w) {
  std::vector<QStringList> rows;
  // The model can be null, which the loop guard treats as an empty table; each row is read as its
  // name, value and kind columns.
  QAbstractItemModel* m = child<QTableView>(w, "tableViewCalculationResults")->model();
  for (int r = 0; m && r < m->rowCount(); ++r)
    rows.push_back({m->index(r, 0).data().toString(), m->index(r, 1).data().toString(),
                    m->index(r, 2).data().toString()});
  return rows;
}

void showBurst(BurstFeatureWorkbenchForm& w, int row) {
  QListWidget* list = child<QListWidget>(w, "listWidgetBursts");
  // Emits the list's itemClicked signal for the row's item, the signal a click on that row gives,
  // without any mouse event.
  emit list->itemClicked(list->item(row));
}

}  // namespace

// Choosing a feature in the combo box replaces every frame not kept. A kept frame stays, with its
// Add button disabled, until its Remove button is clicked.
TEST(BurstFeatureWorkbenchTest, FeaturesAreReplacedUnlessKept) {
  BurstFeatureWorkbenchForm w;
  EXPECT_EQ(names(w), QStringList{"ODBA"});
  QComboBox* combo = child<QComboBox>(w, "comboBoxFeatures");
  combo->setCurrentIndex(3);
  EXPECT_EQ(names(w), QStringList{"Z-Score Clipper"});

  FeatureWidget* kept = w.featureFrames()[0];
  EXPECT_TRUE(button(kept, "toolButtonAdd")->isEnabled());
  EXPECT_FALSE(button(kept, "toolButtonRemove")->isEnabled());
  QTest::mouseClick(button(kept, "toolButtonAdd"), Qt::LeftButton);
  EXPECT_TRUE(kept->isPermanent());
  EXPECT_FALSE(button(kept, "toolButtonAdd")->isEnabled());
  combo->setCurrentIndex(2);
  combo->setCurrentIndex(1);  // replaces "Heart Rate", which was not kept
  EXPECT_EQ(names(w), (QStringList{"Mean Acceleration", "Z-Score Clipper"}));

  QTest::mouseClick(button(kept, "toolButtonRemove"), Qt::LeftButton);
  EXPECT_EQ(names(w), QStringList{"Mean Acceleration"});
}

TEST(BurstFeatureWorkbenchTest, CalculateShowsWhatTheCalculationsGive) {
  BurstFeatureWorkbenchForm w;
  // x swings by 1 about a mean of 0 and the other axes are constant, so ODBA is 1 per sample, 4 in
  // all.
  const BurstData acc = xyz(0, 10, {1, -1, 1, -1}, {0, 0, 0, 0}, {2, 2, 2, 2});
  std::vector<float> values(100);
  for (int i = 0; i < 100; ++i) values[size_t(i)] = float(i % 7);
  // A one-component burst at 100 Hz holding the values 0..6 over and over.
  const BurstData ecgLike = single(0, 100, values);
  w.pushBurstDataToList(&acc);
  w.pushBurstDataToList(&ecgLike);

  // Nothing shown: Calculate does nothing.
  child<QPushButton>(w, "pushButtonCalculate")->click();
  EXPECT_TRUE(table(w).empty());

  // ODBA kept, then Mean Acceleration (no calculation, no rows).
  QTest::mouseClick(button(w.featureFrames()[0], "toolButtonAdd"), Qt::LeftButton);
  child<QComboBox>(w, "comboBoxFeatures")->setCurrentIndex(1);
  showBurst(w, 0);
  // The painter holds the very object pushed, compared by address.
  EXPECT_EQ(w.burstPainter()->getBurstData(), &acc);
  child<QPushButton>(w, "pushButtonCalculate")->click();
  BurstCalculationODBAImpl odba;
  auto r = odba.createReusableResult();
  odba.calculate(acc, r.get(), nullptr);
  std::vector<QStringList> expected;
  for (const Attribute* a : r->getScalarOutputAttributes())
    expected.push_back({QString::fromStdString(a->displayName_), QString::number(r->getDoubleScalar(a), 'g', 6),
                        "scalar"});
  EXPECT_EQ(table(w), expected);
  EXPECT_EQ(expected[0][1], "4");

  // The z-score clipper with its panel's parameters on the one-component burst; ODBA fails
  // there and says so in its row. The newer feature runs first.
  child<QComboBox>(w, "comboBoxFeatures")->setCurrentIndex(3);
  // Index 3 replaces Mean Acceleration, which was not kept, and the new frame comes first, ahead
  // of the kept ODBA.
  auto* zs = dynamic_cast<FeatureZScoreClipper*>(w.featureFrames()[0]->feature());
  ASSERT_NE(zs, nullptr);
  EXPECT_TRUE(child<QCheckBox>(*zs, "checkBoxRemoveMovingAverage")->isChecked());
  EXPECT_EQ(child<QSpinBox>(*zs, "spinBoxMovingAverageWindowSize")->value(), 50);
  // The panel starts with removal on and window 50. The test sets window 4 and the double spin box
  // to 1.5, then builds the same parameters, (true, 4, 1.5), for its own run.
  child<QSpinBox>(*zs, "spinBoxMovingAverageWindowSize")->setValue(4);
  child<QDoubleSpinBox>(*zs, "doubleSpinBox")->setValue(1.5);
  showBurst(w, 1);
  child<QPushButton>(w, "pushButtonCalculate")->click();

  BurstCalculationZScoreClipperImpl clipper;
  BurstCalculationInputParametersZScoreClipperImpl p(true, 4, 1.5);
  auto zr = clipper.createReusableResult();
  clipper.calculate(ecgLike, zr.get(), &p);
  const std::vector<QStringList> rows = table(w);
  // Four rows come from the z-score clipper, scalars before vectors, then ODBA's single failure
  // row with the thrown message after "failed: ".
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (QStringList{"Mean", QString::number(zr->getDoubleScalar(&vocabulary::statMean), 'g', 6), "scalar"}));
  EXPECT_EQ(rows[1][0], "Standard Deviation");
  // Vector rows give their length in the kind column, here the burst's 100 samples.
  EXPECT_EQ(rows[2], (QStringList{"Moving Average", "0", "vector[n=100]"}));
  EXPECT_EQ(rows[3], (QStringList{"Standard Score", "0", "vector[n=100]"}));
  EXPECT_EQ(rows[4][0], "ODBA");
  EXPECT_EQ(rows[4][2], "failed: expected burst with 3 components");
  // Two overlays, as many as the vector rows.
  EXPECT_EQ(w.burstPainter()->overlayCount(), 2u);

  // Heart rate: the same values as the member itself.
  const calctest::SpikeTrain train = calctest::spikeTrain(300, 200, 10, 0.05, 3);
  const BurstData ecg = single(0, 200, train.samples);
  w.pushBurstDataToList(&ecg);
  child<QComboBox>(w, "comboBoxFeatures")->setCurrentIndex(2);
  showBurst(w, 2);
  // Showing another burst drops the previous overlays before any calculation.
  EXPECT_EQ(w.burstPainter()->overlayCount(), 0u);
  child<QPushButton>(w, "pushButtonCalculate")->click();
  BurstCalculationHeartRateImpl hr;
  auto hrr = hr.createReusableResult();
  hr.calculate(ecg, hrr.get(), nullptr);
  EXPECT_EQ(table(w)[0], (QStringList{"ECG:BurstBPM", QString::number(hrr->getDoubleScalar(&vocabulary::ecgBurstBpm), 'g', 6),
                                     "scalar"}));
  EXPECT_EQ(table(w)[3][2], "vector[n=2000]");
}

TEST(BurstFeatureWorkbenchTest, ThumbnailAndPlotDrawTheBurst) {
  const BurstData acc = xyz(0, 10, {0, 1, 0, 1}, {5, 5, 5, 5}, {0, 0, 0, 0});
  const QImage thumb = U_BurstThumbnail(acc);
  EXPECT_EQ(thumb.size(), QSize(160, 100));
  // The corner is white and (3, 50) is grey. The red x trace runs from (10, 10) to (150, 90), ten
  // pixels in from opposite corners.
  EXPECT_EQ(thumb.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(thumb.pixel(3, 50), qRgb(192, 192, 192));
  EXPECT_EQ(thumb.pixel(10, 10), qRgb(255, 0, 0));  // x starts at its minimum: top left
  EXPECT_EQ(thumb.pixel(150, 90), qRgb(255, 0, 0));  // and ends at its maximum: bottom right

  // Rows: weight 100 for the burst, 5-pixel gaps and weight 25 per overlay.
  EXPECT_EQ(BurstPainter::layoutRows(300, 0), (std::vector<std::pair<int, int>>{{0, 300}}));
  // Each pair is (top, height). Subtracting two 5-pixel gaps from 161 leaves 151, split 100 : 25 :
  // 25, so 151 * 100 / 150 is about 100.7, giving 101, and the overlays get 25 each. The tops are
  // 0, 101 + 5 = 106 and 106 + 25 + 5 = 136.
  EXPECT_EQ(BurstPainter::layoutRows(161, 2),
            (std::vector<std::pair<int, int>>{{0, 101}, {106, 25}, {136, 25}}));

  BurstPainter painter;
  painter.resize(200, 300);
  painter.updateBurstData(&acc);
  painter.addDoubleVector(&vocabulary::statZScore, {0, 1, 0, 1});
  const QImage shot = painter.grab().toImage();
  // True when any pixel in rows y0 up to y1 - 1 has exactly colour c.
  auto rowHasColour = [&](int y0, int y1, QRgb c) {
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) == c) return true;
    return false;
  };
  const std::vector<std::pair<int, int>> rows = BurstPainter::layoutRows(300, 1);
  // The red x trace must appear in the burst row and nowhere below it, and the z-score overlay's
  // colour must appear in the overlay row.
  EXPECT_TRUE(rowHasColour(0, rows[0].second, qRgb(255, 0, 0)));
  EXPECT_FALSE(rowHasColour(rows[1].first, 300, qRgb(255, 0, 0)));
  EXPECT_TRUE(rowHasColour(rows[1].first, 300, vocabulary::statZScore.color_.rgb()));
}
