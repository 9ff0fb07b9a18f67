// The quick-facts window and the per-individual window on the offscreen platform: the
// table's texts and colours, the rows before any time, following the time, keeping the
// selected grouping, the time-source label, the box-plot panel and its picture.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "QuickFactsTestSupport.h"
#include "timeviews/QuickFactsForm.h"
#include "timeviews/QuickFactsIndividualForm.h"
#include "timeviews/time_widget.h"

using namespace quickfactstest;

namespace {

// Eight hours in milliseconds, 28,800,000; the first test expects this 6 x 8h context to be the
// one chosen at start.
constexpr int64_t kStep = 8 * 3600000LL;  // the default context: 6 x 8h
// Ten steps are 80 h after the epoch, 288,000,000 ms, which is 3 days and 8 h and so prints as
// 1970-01-04 08:00:00.000 in the label tests.
constexpr int64_t kNow = 10 * kStep;      // window start 4 steps in
// Four steps, 32 h after the epoch; bucket b covers kStart + b * kStep up to, but not including,
// kStart + (b + 1) * kStep.
constexpr int64_t kStart = kNow - 6 * kStep;

// One 1 km step north over 1000 s (1 m/s, 3.6 km/h) inside bucket b.
std::vector<GpsData> stepIn(int b, double& lat) {
  // One second into bucket b; the second fix is 1,000,000 ms later, well inside the 28,800,000 ms
  // bucket, so both fixes and the pair between them land in bucket b.
  const int64_t t = kStart + b * kStep + 1000;
  std::vector<GpsData> f{fix(t, 0, lat)};
  // lat is passed by reference so the next step starts where this one ended, which leaves no
  // distance between the last fix of one bucket and the first fix of the next.
  lat += degreesNorth(1000);
  f.push_back(fix(t + 1000000, 0, lat));
  return f;
}

// Callers list the buckets in rising order, which keeps the fixes' times rising; each listed
// bucket adds exactly 1000 m at 1 m/s.
std::unique_ptr<EventSpace> trackWithStepsIn(std::initializer_list<int> buckets, const std::string& name) {
  std::vector<GpsData> fixes;
  double lat = 0;
  for (int b : buckets)
    for (const GpsData& g : stepIn(b, lat)) fixes.push_back(g);
  return makeTrack(fixes, name);
}

// A missing cell reads as "<null>", so a comparison fails with a readable value instead of
// dereferencing null.
std::vector<QString> rowTexts(const QTableWidget* t, int row) {
  std::vector<QString> r;
  for (int c = 0; c < t->columnCount(); ++c) r.push_back(t->item(row, c) ? t->item(row, c)->text() : QString("<null>"));
  return r;
}

std::vector<QString> captions(const QTableWidget* t) {
  std::vector<QString> r;
  for (int c = 0; c < t->columnCount(); ++c) r.push_back(t->horizontalHeaderItem(c)->text());
  return r;
}

// Reads the cell's ForegroundRole brush, so cells coloured by the form can be told apart from
// cells left at the default.
QColor textColour(const QTableWidget* t, int row, int column) {
  const QVariant v = t->item(row, column)->data(Qt::ForegroundRole);
  return v.isValid() ? v.value<QBrush>().color() : QColor();  // invalid: the default colour
}

class QuickFactsFormTest : public ::testing::Test {
 protected:
  // The tracks are built before source.tracks points at them, and the form is built only after the
  // source is filled, because the form reads the source.
  void SetUp() override {
    // alpha: 1 km in bucket 4 and in the current bucket 5: both z-scores 2.
    alpha = trackWithStepsIn({4, 5}, "alpha");
    // beta: 1 km in buckets 0 to 3, nothing since: distance z-score -2.
    beta = trackWithStepsIn({0, 1, 2, 3}, "beta");
    // The source keeps raw pointers; the fixture's unique_ptrs own the tracks.
    source.tracks = {{"alpha", alpha.get()}, {"beta", beta.get()}};
    // No time hub is passed, so this form never has a region for the [BI] source.
    form = std::make_unique<QuickFactsForm>(&source, nullptr);
    table = form->findChild<QTableWidget*>("tableWidget_descriptiveStatistics");
    label = form->findChild<QLabel*>("label_timeRangeSource");
    ASSERT_NE(table, nullptr);
    ASSERT_NE(label, nullptr);
  }
  // Looks the table up on every call, so it always finds the individual window's current child.
  QTableWidget* individualTable() const { return form->individualForm()->findChild<QTableWidget*>("tableWidget_Stat"); }
  QString individualName() const {
    return form->individualForm()->findChild<QLabel*>("label_IndividualName")->text();
  }

  FakeQuickFactsSource source;
  std::unique_ptr<EventSpace> alpha, beta;
  // Declared after alpha and beta, so the form is destroyed before the tracks it reads.
  std::unique_ptr<QuickFactsForm> form;
  QTableWidget* table = nullptr;
  QLabel* label = nullptr;
};

}  // namespace

TEST_F(QuickFactsFormTest, BuiltWithTheContextAndUnitChoices) {
  EXPECT_EQ(form->windowTitle(), "QuickFacts");
  auto* context = form->findChild<QComboBox*>("comboBox_context");
  ASSERT_EQ(context->count(), 9);
  EXPECT_EQ(context->currentText(), "48h (6 x 8h) context");
  // The item data of context 0 holds 60, 10 and 6: a 60 min context of 6 steps of 10 min.
  EXPECT_EQ(context->itemData(0).toList(), (QVariantList{60, 10, 6}));
  EXPECT_EQ(form->findChild<QComboBox*>("comboBox_DistanceUnit")->currentText(), "Dist in [km]");
  EXPECT_EQ(form->findChild<QComboBox*>("comboBox_SpeedUnit")->currentText(), "Speed in [km/h]");
  EXPECT_EQ(form->findChild<QComboBox*>("comboBox_ContextSource")->itemText(1), "[SEL] context from selection ");
  // Filling the source box already wrote the label.
  EXPECT_EQ(label->text(), "[NO CT]");
  // Hidden: nothing is computed yet.
  EXPECT_EQ(table->rowCount(), 0);
  // The individual window stays hidden until the form runs for the first time.
  EXPECT_FALSE(form->individualForm()->isVisible());
}

// With no time received yet, none of the fixes counts, so each row shows zero distance and speed
// and N/A z-scores in light grey.
TEST_F(QuickFactsFormTest, BeforeAnyTimeEveryRowShowsZerosAndGreyNA) {
  form->show();
  EXPECT_EQ(label->text(), "[NO CT]");
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(captions(table), (std::vector<QString>{"Name", "Dist 8h [km]", "Dist deviation 48h z-score [sd]",
                                                   "Median speed 8h [km/h]",
                                                   "Median speed deviation 48h z-score [sd]"}));
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(rowTexts(table, r)[1], "0.0km");
    EXPECT_EQ(rowTexts(table, r)[2], "N/A");
    EXPECT_EQ(rowTexts(table, r)[3], "0.0km/h");
    EXPECT_EQ(rowTexts(table, r)[4], "N/A");
    EXPECT_EQ(textColour(table, r, 2), QColor(Qt::lightGray));
    EXPECT_EQ(textColour(table, r, 4), QColor(Qt::lightGray));
  }
  EXPECT_EQ(rowTexts(table, 0)[0], "alpha");
  // The name cell also carries the name as its tooltip.
  EXPECT_EQ(table->item(1, 0)->toolTip(), "beta");
  // The first run selects row 0 and shows its (empty) buckets.
  EXPECT_EQ(form->selectedRow(), 0);
  EXPECT_TRUE(form->individualForm()->isVisible());
  EXPECT_EQ(individualName(), "alpha");
  // No fix counts yet, so there are no buckets and the per-individual table has no rows.
  EXPECT_EQ(individualTable()->rowCount(), 0);
}

TEST_F(QuickFactsFormTest, TheCurrentTimeGivesValuesZScoresAndColours) {
  form->show();
  form->receive_time(nullptr, kNow);
  EXPECT_EQ(label->text(), "1970-01-04 08:00:00.000 [CT]");
  // alpha's five earlier buckets are 0, 0, 0, 0 and 1000 m, giving mean 200 and sd 400, so the
  // current 1000 m gives (1000 - 200) / 400 = 2; the speed is 1000 m over 1000 s, which is 3.6
  // km/h.
  EXPECT_EQ(rowTexts(table, 0), (std::vector<QString>{"alpha", "1.0km", "2.000sd", "3.6km/h", "2.000sd"}));
  // A positive z-score shows dark green here, and beta's negative one shows dark magenta.
  EXPECT_EQ(textColour(table, 0, 2), QColor(Qt::darkGreen));
  EXPECT_EQ(textColour(table, 0, 4), QColor(Qt::darkGreen));
  // beta: distances 1000 x 4 and 0, current 0: mean 800, sd 400.
  EXPECT_EQ(rowTexts(table, 1), (std::vector<QString>{"beta", "0.0km", "-2.000sd", "0.0km/h", "-2.000sd"}));
  EXPECT_EQ(textColour(table, 1, 2), QColor(Qt::darkMagenta));

  // The per-individual window shows the selected row's buckets.
  QTableWidget* ind = individualTable();
  // There is one row per bucket, oldest first: row 0 is -48h with no movement, and row 5 is the
  // current bucket at 3.6 km/h.
  ASSERT_EQ(ind->rowCount(), 6);
  EXPECT_EQ(captions(ind), (std::vector<QString>{"Step [8h]", "Min [km/h]", "Max [km/h]", "Median [km/h]",
                                                 "Q1 [km/h]", "Q3 [km/h]"}));
  EXPECT_EQ(rowTexts(ind, 0), (std::vector<QString>{"-48h", "0.0", "0.0", "0.0", "0.0", "0.0"}));
  EXPECT_EQ(rowTexts(ind, 5), (std::vector<QString>{"-8h", "3.6", "3.6", "3.6", "3.6", "3.6"}));
  EXPECT_EQ(form->individualForm()->panel()->model().boxes.size(), 6u);

  // Metres: the caption and the values change, the z-scores do not.
  form->findChild<QComboBox*>("comboBox_DistanceUnit")->setCurrentIndex(0);
  EXPECT_EQ(captions(table)[1], "Dist 8h [m]");
  EXPECT_EQ(rowTexts(table, 0)[1], "1000.0m");
  EXPECT_EQ(rowTexts(table, 0)[2], "2.000sd");
  // A shorter context: the current bucket is now empty for both.
  form->findChild<QComboBox*>("comboBox_context")->setCurrentIndex(0);
  EXPECT_EQ(captions(table)[2], "Dist deviation 60min z-score [sd]");
  EXPECT_EQ(captions(table)[1], "Dist 10min [m]");
  EXPECT_EQ(rowTexts(table, 0)[1], "0.0m");
}

// The selection follows the grouping's name, not its row number.
TEST_F(QuickFactsFormTest, TheSelectedGroupingStaysSelectedWhenRowsChange) {
  form->show();
  form->receive_time(nullptr, kNow);
  table->selectRow(1);
  EXPECT_EQ(form->selectedRow(), 1);
  EXPECT_EQ(individualName(), "beta");

  auto gamma = trackWithStepsIn({5}, "gamma");
  // Putting gamma first moves alpha to row 1 and beta from row 1 to row 2.
  source.tracks.insert(source.tracks.begin(), {"gamma", gamma.get()});
  // Called directly to rebuild the rows from the changed source.
  form->structure_changed();
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(form->selectedRow(), 2);
  EXPECT_EQ(rowTexts(table, 2)[0], "beta");
  EXPECT_EQ(individualName(), "beta");

  // The selected grouping is gone: row 0.
  source.tracks.pop_back();
  form->structure_changed();
  EXPECT_EQ(form->selectedRow(), 0);
  EXPECT_EQ(individualName(), "gamma");

  // No rows: nothing selected, the individual window cleared and hidden.
  source.tracks.clear();
  form->structure_changed();
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(form->selectedRow(), -1);
  EXPECT_FALSE(form->individualForm()->isVisible());
  EXPECT_EQ(individualName(), "N/A");
}

// While hidden, a new time changes only the label; showing the form again recomputes with the
// stored time.
TEST_F(QuickFactsFormTest, HiddenItOnlyFollowsTheTimeLabel) {
  form->show();
  form->hide();
  EXPECT_FALSE(form->individualForm()->isVisible());
  form->receive_time(nullptr, kNow);
  EXPECT_EQ(label->text(), "1970-01-04 08:00:00.000 [CT]");
  // The last visible run happened before any time was received, so the cell still shows 0.0km.
  EXPECT_EQ(rowTexts(table, 0)[1], "0.0km");  // still the values of the last visible run
  form->show();
  EXPECT_EQ(rowTexts(table, 0)[1], "1.0km");
}

TEST_F(QuickFactsFormTest, TheLabelShowsTheChosenTimeSource) {
  auto* sourceBox = form->findChild<QComboBox*>("comboBox_ContextSource");
  sourceBox->setCurrentIndex(1);
  EXPECT_EQ(label->text(), "[NO SEL]");
  // The label spans from the earliest start, 1 s, to the latest end, 6 s.
  form->receive_time_selection_range(nullptr, {{1000, 2000}, {5000, 6000}});
  EXPECT_EQ(label->text(), "1970-01-01 00:00:01.000 - 1970-01-01 00:00:06.000 [SEL]");
  // One range whose start 3000 lies after its end 2000 makes the label show no selection, even
  // though the other range is well formed.
  form->receive_time_selection_range(nullptr, {{3000, 2000}, {5000, 6000}});
  EXPECT_EQ(label->text(), "[NO SEL]");

  sourceBox->setCurrentIndex(2);
  EXPECT_EQ(label->text(), "[NO BI]");
  time_widget hub(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min());
  // The region set below, 2000 to 8000, lies within this span of 0 to 100000.
  hub.setStartTimeAndEndTime({0, 100000});
  // A second form that has a hub, since the fixture's form was built without one.
  QuickFactsForm withHub(&source, &hub);
  withHub.findChild<QComboBox*>("comboBox_ContextSource")->setCurrentIndex(2);
  // The test connects the hub's signal to the form's slot itself.
  QObject::connect(&hub, SIGNAL(region_changed()), &withHub, SLOT(region_changed()));
  hub.set_region_start_time(2000);
  hub.set_region_end_time(8000);
  emit hub.region_changed();  // as the hub's bracket buttons do
  EXPECT_EQ(withHub.findChild<QLabel*>("label_timeRangeSource")->text(),
            "1970-01-01 00:00:02.000 - 1970-01-01 00:00:08.000 [BI]");
  // After the region is cleared and the signal is sent again, the label falls back to [NO BI].
  hub.clear_region();
  emit hub.region_changed();
  EXPECT_EQ(withHub.findChild<QLabel*>("label_timeRangeSource")->text(), "[NO BI]");
}

TEST_F(QuickFactsFormTest, ThePinKeepsTheWindowOnTopAndShown) {
  auto* pin = form->findChild<QToolButton*>("toolButton_pin");
  ASSERT_NE(pin, nullptr);
  EXPECT_TRUE(pin->isCheckable());
  EXPECT_EQ(pin->toolTip(), "Keep window on top");
  EXPECT_FALSE(pin->icon().isNull());
  form->show();
  // In Qt, changing window flags hides a shown window, so the visibility checks show that the form
  // shows itself again after toggling the pin.
  pin->setChecked(true);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form->isVisible());
  pin->setChecked(false);
  EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(QuickFactsFormTest, TheIndividualWindowGoesWithTheForm) {
  form->show();
  QPointer<QuickFactsIndividualForm> individual = form->individualForm();
  // The QPointer turns null once the object is deleted, so resetting the form below shows it
  // deletes this parentless window itself.
  EXPECT_EQ(individual->parent(), nullptr);  // a window of its own
  EXPECT_TRUE(individual->isVisible());
  form.reset();
  EXPECT_TRUE(individual.isNull());
}

// ---------------------------------------------------------------------------------------
// The box-plot panel

namespace {
// Masking with 0xffffff compares only RGB and ignores alpha; only exact colours count, so blended
// edge pixels are not counted.
int countPixels(const QImage& img, QRgb colour) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
  return n;
}
}  // namespace

TEST(QuickFactsIndividual, ThePanelPaintsTheBoxesAndForgetsThemWhenCleared) {
  QuickFactsIndividualForm w;
  EXPECT_EQ(w.windowTitle(), "Individual QuickFacts");
  BoxPlotPaintPanel* panel = w.panel();
  panel->resize(300, 200);
  const QImage blank = panel->grab().toImage();
  // Before any statistics arrive, every pixel of the panel is white.
  EXPECT_EQ(countPixels(blank, qRgb(255, 255, 255)), blank.width() * blank.height());

  BoxPlotModel m{"Steps in h", "Speed in km/h", {{"-16h", 0, 1, 9, 4, 2, 6}, {"-8h", 0, 2, 5, 3, 2.5, 4}}};
  QuickFactsData d;
  d.name = "alpha";
  // The "8h" step becomes the caption "Step [8h]", which clearStats keeps.
  w.updateStats("8h", "km/h", d, m);
  EXPECT_EQ(w.findChild<QLabel*>("label_IndividualName")->text(), "alpha");
  const QImage painted = panel->grab().toImage();
  // The pixel thresholds are loose lower bounds, so small changes in drawing don't break the test.
  EXPECT_GT(countPixels(painted, qRgb(255, 0, 0)), 20);  // two median lines
  EXPECT_GT(countPixels(painted, qRgb(0, 0, 255)), 100); // two boxes
  EXPECT_GT(countPixels(painted, qRgb(0, 0, 0)), 100);   // axes, whiskers, texts

  w.clearStats();
  EXPECT_EQ(w.findChild<QLabel*>("label_IndividualName")->text(), "N/A");
  auto* t = w.findChild<QTableWidget*>("tableWidget_Stat");
  EXPECT_EQ(t->rowCount(), 0);
  EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "Step [8h]");  // captions stay
  const QImage cleared = panel->grab().toImage();
  // After clearing, the boxes are forgotten and the panel paints all white again.
  EXPECT_EQ(countPixels(cleared, qRgb(255, 255, 255)), cleared.width() * cleared.height());
}

TEST(QuickFactsIndividual, ARightClickOffersToSaveThePictureAsBoxplot) {
  QuickFactsIndividualForm w;
  w.panel()->resize(200, 150);
  // A left-button release opens no dialog.
  QTest::mouseRelease(w.panel(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  QString proposed;
  // The save dialog is modal and blocks inside mouseRelease, so this timer is queued first and
  // fires inside the dialog's own event loop.
  QTimer::singleShot(0, [&proposed] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->windowTitle(), "Save pixmap");
    // If the line edit isn't found, proposed stays empty and the final check fails.
    if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) proposed = edit->text();
    // Rejecting the dialog ends its loop, so the right-click call below can return.
    fd->reject();
  });
  QTest::mouseRelease(w.panel(), Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(proposed, "boxplot");
}
