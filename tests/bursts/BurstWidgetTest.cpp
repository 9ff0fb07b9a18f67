// The burst view window, its category bar, and the canvas's annotation edits.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "annotation/AnnotationCategories.h"
#include "annotation/AnnotationEvaluation.h"
#include "annotation/AnnotationEvaluationWidget.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "bursts/BurstAnnotationSpans.h"
#include "bursts/BurstWidget.h"
#include "tests/bursts/BurstViewTestSupport.h"

using namespace bursttest;

namespace {

// Fixture: a shown window whose line holds one burst space in grouping "bird" and an empty
// annotation set. Every modal dialog goes through dialogRunner, so no test blocks on user input.
class BurstWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The category registry is reached through static calls and so outlives each test; resetting
    // it keeps categories created by one test out of the next.
    AnnotationCategories::resetForTesting();
    w = std::make_unique<BurstWidget>(nullptr);
    // Message boxes record their text in messages and return answer, which is Ok unless a test
    // changes it. Every other dialog is rejected, so an unexpected dialog cancels its action.
    w->dialogRunner = [this](QDialog& d) {
      if (auto* box = qobject_cast<QMessageBox*>(&d)) {
        messages.push_back(box->text());
        return int(answer);
      }
      return int(QDialog::Rejected);
    };
    // Ten bursts of 100 samples, one minute apart. The cursor test below relies on this: T0 + 5
    // min falls on burst 5, which starts at virtual sample 500.
    space = makeSpace(regular(10, 100, 60000));
    line().add(space.get(), &empty, "bird");
    set = BurstSpaceAnnotations::createEmpty();
    // annotations_ and annotationGroupingNames_ are parallel lists, so both must grow together
    // before rebuild().
    line().annotations_.push_back(set.get());
    line().annotationGroupingNames_.push_back("bird");
    line().rebuild();
    // The line is rebuilt first and the window is told afterwards, so the window reads the
    // finished line.
    w->virtualBurstSpaceChanged();
    // The window is shown and events are processed so that visibility checks and the row layout
    // reflect a real on-screen widget.
    w->resize(1000, 500);
    w->show();
    QApplication::processEvents();
  }
  VirtualBurstSpace& line() { return *w->getVirtualBurstSpace(); }
  BurstPaintPanel& panel() { return *w->getPaintPanel(); }

  std::unique_ptr<BurstWidget> w;
  std::unique_ptr<BurstSpace> space;
  std::unique_ptr<BurstSpaceAnnotations> set;
  EventsByBurstsEmptyImpl empty;
  // Texts of the message boxes in the order they appeared, for tests that check refusals and
  // confirmations.
  std::vector<QString> messages;
  // Button that every message box returns. A test sets Cancel to decline a confirmation.
  QMessageBox::StandardButton answer = QMessageBox::Ok;
};

// The bar needs both flags to be true. Buttons read "layer | category", except in "default layer",
// where only the category is shown. Each refused name shows exactly one message.
TEST_F(BurstWidgetTest, CategoryBarShowsOnlyWhenEditingAndRefusesBadNames) {
  EXPECT_FALSE(w->getCategoryBar()->isVisible());
  w->setAnnotationCategotriesEnabled(true, false);
  EXPECT_FALSE(w->getCategoryBar()->isVisible());
  w->setAnnotationCategotriesEnabled(true, true);
  EXPECT_TRUE(w->getCategoryBar()->isVisible());
  EXPECT_EQ(w->windowTitle(), "Acceleration Data - Pendrova");

  EXPECT_TRUE(w->checkAndAddCategory("default layer", "fly"));
  EXPECT_TRUE(w->checkAndAddCategory("behaviour", "rest"));
  ASSERT_EQ(w->getAnnotationButtons().size(), 2u);
  EXPECT_EQ(w->getAnnotationButtons()[0]->text(), "fly");
  EXPECT_EQ(w->getAnnotationButtons()[1]->text(), "behaviour | rest");
  // A duplicate pair, a comma in the layer name and a blank category are each refused, and the
  // button count stays at 2.
  EXPECT_FALSE(w->checkAndAddCategory("default layer", "fly"));
  EXPECT_FALSE(w->checkAndAddCategory("a,b", "x"));
  EXPECT_FALSE(w->checkAndAddCategory("layer", "  "));
  EXPECT_EQ(messages, (std::vector<QString>{"Category Name already exists.", "Layer Name is not valid.",
                                            "Category Name is not valid."}));
  EXPECT_EQ(w->getAnnotationButtons().size(), 2u);
  // Rebuilding the bar from the registry must not add a second copy of any button.
  w->annotationCategoriesChanged();
  EXPECT_EQ(w->getAnnotationButtons().size(), 2u);
}

// The add dialog strips tabs, newlines and spaces from both names before it registers the pair.
TEST_F(BurstWidgetTest, AddDialogTrimsNames) {
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "fly"});
  w->dialogRunner = [this](QDialog& d) {
    if (auto* box = qobject_cast<QMessageBox*>(&d)) return messages.push_back(box->text()), int(QMessageBox::Ok);
    // The add dialog: its two editable fields get the names with blanks around them.
    auto boxes = d.findChildren<QComboBox*>();
    auto edits = d.findChildren<QLineEdit*>();
    for (QComboBox* b : boxes) b->setEditText("\t behaviour \n");
    // An editable combo box has its own line edit as a child. Skipping those leaves only the
    // dialog's category field to receive "  dive ".
    for (QLineEdit* e : edits)
      if (!e->parent() || !qobject_cast<QComboBox*>(e->parent())) e->setText("  dive ");
    return int(QDialog::Accepted);
  };
  // The slot is called by name through the meta-object system, so the test runs the same path as a
  // button click.
  QMetaObject::invokeMethod(w.get(), "on_pushButtonAddCategory_clicked");
  EXPECT_NE(AnnotationCategories::findCategoryName({"behaviour", "dive"}), -1);
  EXPECT_TRUE(messages.empty());
}

// Renaming onto a pair that already exists in the target layer is refused with a message. A
// successful rename also rewrites the category of annotations already stored in the set.
TEST_F(BurstWidgetTest, RenameRefusesExistingPairsAndRenamesAnnotations) {
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "fly"});
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "rest"});
  set->addAnnotation(BurstAnnotation("behaviour", "fly", T0, T0, BurstAnnotation::GRANULARITY_BURST));
  EXPECT_FALSE(w->changeCategory({"behaviour", "fly"}, "behaviour", "rest"));
  EXPECT_EQ(messages.back(), "Category Name already exists in Target Layer.");
  EXPECT_TRUE(w->changeCategory({"behaviour", "fly"}, "behaviour", "glide"));
  EXPECT_EQ(set->getAnnotation(0)->category, "glide");
}

// Time events whose source is the window's own client are ignored, which prevents echo loops.
// Selections from any other client select the range and zoom to it, without re-sending it.
TEST_F(BurstWidgetTest, OwnTimeEventsAreIgnoredAndHubSelectionsZoom) {
  BurstPaintPanel& p = panel();
  QSignalSpy sent(w.get(), &BurstWidget::send_time_selection_range);
  TimeClient other;
  w->receive_time_selection_range(const_cast<TimeClient*>(w->getTimeClient()), {{T0 + 60000, T0 + 65000}});
  EXPECT_FALSE(p.hasSelectedRegion());
  w->receive_time_selection_range(&other, {{T0 + 60000, T0 + 65000}});
  EXPECT_TRUE(p.hasSelectedRegion());
  EXPECT_DOUBLE_EQ(p.window_, 133);
  EXPECT_EQ(sent.count(), 0);
  const double cursor = p.cursor_sample_;
  w->receive_time(const_cast<TimeClient*>(w->getTimeClient()), T0 + 5 * 60000);
  EXPECT_EQ(p.cursor_sample_, cursor);
  w->receive_time(&other, T0 + 5 * 60000);
  // T0 + 5 min maps to burst 5, and 5 × 100 = sample 500.
  EXPECT_EQ(p.cursor_sample_, 500);
  // A double-click sends the sample's time with the window as source.
  QSignalSpy time(w.get(), &BurstWidget::send_time);
  // The range first makes the whole line scrollable. Offset 0 and a window of 1000 samples then
  // fix the mapping, so that x = 300 lands on a sample.
  p.scrollAndZoomToRange(T0, T0 + 9 * 60000 + 9900);
  p.offset_time_ = 0;
  p.window_ = 1000;
  mouse(&p, QEvent::MouseButtonDblClick, {300, 100}, Qt::LeftButton, Qt::LeftButton);
  ASSERT_EQ(time.count(), 1);
  EXPECT_EQ(time.at(0).at(0).value<TimeClient*>(), w->getTimeClient());
}

// With editing off, a selection creates nothing. With editing on and no active grouping chosen,
// each annotation set gets exactly one annotation, even though "bird" now has two sensors.
TEST_F(BurstWidgetTest, AnnotatingASelectionOncePerSetAndOnlyTheActiveGrouping) {
  BurstPaintPanel& p = panel();
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "fly"});
  p.setSelectedRegion({{T0 + 60000, T0 + 2 * 60000 + 5000}}, false);
  p.onCreateAnnotation("behaviour", "fly");
  EXPECT_EQ(set->getNumAnnotations(), 0);  // editing off
  w->setAnnotationCategotriesEnabled(true, true);
  // A second sensor of the same grouping and another grouping with its own set.
  auto mag = makeSpace(regular(10, 100, 60000), BurstSpaceType_MAG);
  auto otherSpace = makeSpace(regular(10, 100, 60000));
  auto otherSet = BurstSpaceAnnotations::createEmpty();
  line().add(mag.get(), &empty, "bird");
  line().add(otherSpace.get(), &empty, "fox");
  line().annotations_.push_back(otherSet.get());
  line().annotationGroupingNames_.push_back("fox");
  line().rebuild();
  w->virtualBurstSpaceChanged();
  p.onCreateAnnotation("behaviour", "fly");
  ASSERT_EQ(set->getNumAnnotations(), 1);
  EXPECT_EQ(otherSet->getNumAnnotations(), 1);
  const BurstAnnotation& a = *set->getAnnotation(0);
  EXPECT_EQ(a.start, T0 + 60000);
  // The selection ends 5 s into the burst at T0 + 2 min, yet the burst-granularity annotation ends
  // at that burst's start time.
  EXPECT_EQ(a.end, T0 + 2 * 60000);
  EXPECT_EQ(a.granularity, BurstAnnotation::GRANULARITY_BURST);
  // Once a grouping is active, only that grouping's set receives annotations.
  w->setActiveGrouping("fox");
  p.onCreateAnnotation("behaviour", "fly");
  EXPECT_EQ(set->getNumAnnotations(), 1);
  EXPECT_EQ(otherSet->getNumAnnotations(), 2);
  // Five ranges ask first; Cancel creates nothing.
  answer = QMessageBox::Cancel;
  std::vector<time_range> five;
  for (int i = 0; i < 5; ++i) five.push_back({T0 + i * 60000, T0 + i * 60000 + 1000});
  p.setSelectedRegion(five, false);
  p.onCreateAnnotation("behaviour", "fly");
  EXPECT_EQ(otherSet->getNumAnnotations(), 2);
  EXPECT_EQ(messages.back(), "You are going to create 5 annotations. Do you want to proceed?");
}

// An annotation moves to the "[buf]" layer and category only when a single selected range covers
// at least 70 % of it. The first annotation is covered 7000 of 10000 ms (70 %); the second 6900 ms
// (69 %).
TEST_F(BurstWidgetTest, ExtractionMovesAnnotationsSeventyPercentInside) {
  BurstPaintPanel& p = panel();
  // Timestamp annotations of 10 s; the selection covers 7 s of the first and 6.9 s of the second.
  set->addAnnotation(BurstAnnotation("behaviour", "fly", T0, T0 + 10000, BurstAnnotation::GRANULARITY_TIMESTAMP));
  set->addAnnotation(BurstAnnotation("behaviour", "rest", T0 + 60000, T0 + 70000, BurstAnnotation::GRANULARITY_TIMESTAMP));
  // Two ranges cover this one for 4000 ms each. Coverage is judged per range, so 40 % twice does
  // not add up to the 80 % that would move it.
  set->addAnnotation(BurstAnnotation("behaviour", "walk", T0 + 120000, T0 + 130000, BurstAnnotation::GRANULARITY_TIMESTAMP));
  for (const char* c : {"fly", "rest", "walk"}) AnnotationCategories::findOrCreateCategoryName({"behaviour", c});
  p.selected_time_ranges_ = {{T0 + 3000, T0 + 20000}, {T0 + 63100, T0 + 90000},
                             {T0 + 110000, T0 + 124000}, {T0 + 126000, T0 + 140000}};
  QString error;
  EXPECT_FALSE(p.extractToNewLayer(set.get(), space.get(), -1, 0.7, &error));  // editing off
  EXPECT_EQ(set->getAnnotation(0)->layer, "behaviour");
  p.setAnnotationsEnabled(true, true);
  ASSERT_TRUE(p.extractToNewLayer(set.get(), space.get(), -1, 0.7, &error));
  EXPECT_EQ(set->getAnnotation(0)->getCategory(), AnnotationCategory("behaviour[buf]", "fly[buf]"));
  EXPECT_EQ(set->getAnnotation(1)->layer, "behaviour");  // 69 %
  EXPECT_EQ(set->getAnnotation(2)->layer, "behaviour");  // 40 % in each of two ranges
  // A second run leaves the moved annotation as "[buf]" and does not produce "[buf][buf]".
  ASSERT_TRUE(p.extractToNewLayer(set.get(), space.get(), -1, 0.7, &error));  // again: stays
  EXPECT_EQ(set->getAnnotation(0)->getCategory(), AnnotationCategory("behaviour[buf]", "fly[buf]"));
}

// If the selection touches a sample-granularity annotation, the whole extraction is refused with
// an error. Even the timestamp annotation that qualifies stays in its layer.
TEST_F(BurstWidgetTest, ExtractionWithASampleAnnotationMovesNothing) {
  BurstPaintPanel& p = panel();
  p.setAnnotationsEnabled(true, true);
  set->addAnnotation(BurstAnnotation("behaviour", "fly", T0, T0 + 10000, BurstAnnotation::GRANULARITY_TIMESTAMP));
  set->addAnnotation(BurstAnnotation("behaviour", "rest", T0 + 100, T0 + 200, BurstAnnotation::GRANULARITY_SAMPLE));
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "fly"});
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "rest"});
  p.selected_time_ranges_ = {{T0, T0 + 20000}};
  QString error;
  EXPECT_FALSE(p.extractToNewLayer(set.get(), space.get(), -1, 0.7, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(set->getAnnotation(0)->layer, "behaviour");
}

// Each burst has 10 samples ending 900 ms after its start. The first three bursts are 400 ms
// apart, so they join into one run, T0..T0 + 3500. The burst at T0 + 2 min forms a run of its own.
TEST_F(BurstWidgetTest, GpsCoverageRunsJoinBurstsLessThan500msApart) {
  // Bursts of 1 s every 1.3 s (0.3 s gaps) then every minute.
  std::vector<Burst> bursts{{T0, 10}, {T0 + 1300, 10}, {T0 + 2600, 10}, {T0 + 60000, 10}, {T0 + 120000, 10}};
  auto s = makeSpace(bursts);
  FixesByBurst fixes;
  // Bursts 0, 1, 2 and 4 have a fix. Asking for bursts without coverage therefore yields only
  // burst 3.
  for (int b : {0, 1, 2, 4}) fixes.add(b, bursts[b].start + 100);
  EXPECT_EQ(burstRunsByGpsCoverage(*s, fixes, false),
            (std::vector<time_range>{{T0, T0 + 2600 + 900}, {T0 + 120000, T0 + 120900}}));
  EXPECT_EQ(burstRunsByGpsCoverage(*s, fixes, true), (std::vector<time_range>{{T0 + 60000, T0 + 60900}}));
}

// The menu depends on the row under the cursor. Annotation rows with editing rights off show the
// edit and delete entries disabled, but still allow selection and evaluation.
TEST_F(BurstWidgetTest, ContextMenusByRow) {
  BurstPaintPanel& p = panel();
  p.setAnnotationsEnabled(true, false);
  set->addAnnotation(BurstAnnotation("behaviour", "fly", T0, T0 + 60000, BurstAnnotation::GRANULARITY_BURST));
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "fly"});
  const RowLayouter l = p.getRowLayouter();
  // The caller owns the menu that buildContextMenu returns, so this helper deletes it after
  // reading the entries; disabled entries are tagged " (off)".
  auto texts = [](QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions()) out << a->text() + (a->isEnabled() ? "" : " (off)");
    delete m;
    return out;
  };
  const int layerY = l.tops[p.annotation_layer_rows_[0][0]] + 5;
  EXPECT_EQ(texts(p.buildContextMenu({50, layerY})),
            (QStringList{"Edit Layer (off)", "Annotations to Selection", "Edit Annotation (off)", "Delete Annotation (off)",
                         "Evaluate these Annotations"}));
  EXPECT_EQ(texts(p.buildContextMenu({50, l.tops[p.gps_rows_[0]] + 5})),
            (QStringList{"Select bursts with GPS coverage", "Select bursts without GPS coverage"}));
  EXPECT_EQ(texts(p.buildContextMenu({50, l.tops[p.plot_rows_[0]] + 50})),
            (QStringList{"Show Acceleration X Axis", "Show Acceleration Y Axis", "Show Acceleration Z Axis",
                         "Show Acceleration FFT", "Show Burst Grid", "Show Time Grid"}));
}

}  // namespace

namespace {

// Returns the first action whose text matches exactly, or nullptr if none matches.
QAction* entry(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Exercises three menu actions in turn: turning a layer into a selection, deleting the annotation
// under the cursor, and switching a view toggle.
TEST_F(BurstWidgetTest, MenuEntriesSelectEditAndToggle) {
  BurstPaintPanel& p = panel();
  w->setAnnotationCategotriesEnabled(true, true);
  set->addAnnotation(BurstAnnotation("behaviour", "fly", T0 + 60000, T0 + 2 * 60000, BurstAnnotation::GRANULARITY_BURST));
  set->addAnnotation(BurstAnnotation("behaviour", "rest", T0 + 5 * 60000, T0 + 5 * 60000, BurstAnnotation::GRANULARITY_BURST));
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "fly"});
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "rest"});
  const RowLayouter l = p.getRowLayouter();
  const int layerY = l.tops[p.annotation_layer_rows_[0][0]] + 5;
  QSignalSpy spy(&p, &BurstPaintPanel::on_time_selection_range);
  // "Annotations to Selection": each annotation's bursts, from the first start to the last sample.
  std::unique_ptr<QMenu> menu(p.buildContextMenu({150, layerY}));
  // Each annotation of the layer becomes one range. It runs from its first burst's start to the
  // last sample of its last burst (start + 9900 ms for these 100-sample bursts), and the whole
  // list is emitted in a single signal.
  entry(menu.get(), "Annotations to Selection")->trigger();
  const std::vector<time_range> expected{{T0 + 60000, T0 + 2 * 60000 + 9900}, {T0 + 5 * 60000, T0 + 5 * 60000 + 9900}};
  EXPECT_EQ(p.selected_time_ranges_, expected);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).value<std::vector<time_range>>(), expected);
  // "Delete Annotation" over the second bar.
  menu.reset(p.buildContextMenu({550, layerY}));
  entry(menu.get(), "Delete Annotation")->trigger();
  ASSERT_EQ(set->getNumAnnotations(), 1);
  EXPECT_EQ(set->getAnnotation(0)->category, "fly");
  // The view menu switches a toggle.
  menu.reset(p.buildContextMenu({150, l.tops[p.plot_rows_[0]] + 50}));
  QAction* fft = entry(menu.get(), "Show Acceleration FFT");
  EXPECT_FALSE(fft->isChecked());
  // Toggling the FFT must leave the burst grid on: each view toggle changes only its own flag.
  fft->trigger();  // a checkable entry flips its check when chosen
  EXPECT_TRUE(p.show_acc_fft_.enabled);
  EXPECT_TRUE(p.show_burst_grid_);
}

// Clicking a category button annotates the current selection with that button's layer and
// category.
TEST_F(BurstWidgetTest, CategoryButtonAnnotatesTheSelection) {
  w->setAnnotationCategotriesEnabled(true, true);
  ASSERT_TRUE(w->checkAndAddCategory("default layer", "fly"));
  panel().setSelectedRegion({{T0 + 3 * 60000, T0 + 3 * 60000 + 500}}, false);
  QTest::mouseClick(w->getAnnotationButtons().front(), Qt::LeftButton);
  ASSERT_EQ(set->getNumAnnotations(), 1);
  EXPECT_EQ(set->getAnnotation(0)->getCategory(), AnnotationCategory("default layer", "fly"));
  EXPECT_EQ(set->getAnnotation(0)->start, T0 + 3 * 60000);
}

// The evaluation panel exists before use, without a parent and hidden, and already points at the
// canvas's selection. Opening it from an annotation bar links it to the set and burst space of
// that bar's grouping.
TEST_F(BurstWidgetTest, EvaluateOpensThePanelOnTheClickedMembersSetAndRelaysItsCategories) {
  BurstPaintPanel& p = panel();
  // A second grouping with bursts of its own timing and a reference and a prediction layer.
  auto otterSpace = makeSpace(regular(8, 20, 30000, 10.0, T0 + 3600000));
  auto otterSet = BurstSpaceAnnotations::createEmpty();
  // The otter bursts start an hour after the bird bursts and are 30 s apart. "ref" covers bursts 0
  // to 3 and "prd" covers bursts 2 to 5.
  const int64_t o = T0 + 3600000;
  otterSet->addAnnotation(BurstAnnotation("ref", "walk", o, o + 3 * 30000, BurstAnnotation::GRANULARITY_BURST));
  otterSet->addAnnotation(BurstAnnotation("prd", "walk", o + 2 * 30000, o + 5 * 30000, BurstAnnotation::GRANULARITY_BURST));
  set->addAnnotation(BurstAnnotation("behaviour", "fly", T0, T0 + 60000, BurstAnnotation::GRANULARITY_BURST));
  for (const AnnotationCategory& c : {AnnotationCategory("behaviour", "fly"), AnnotationCategory("ref", "walk"),
                                      AnnotationCategory("prd", "walk")})
    AnnotationCategories::findOrCreateCategoryName(c);
  line().add(otterSpace.get(), &empty, "otter");
  line().annotations_.push_back(otterSet.get());
  line().annotationGroupingNames_.push_back("otter");
  line().rebuild();
  w->virtualBurstSpaceChanged();
  p.offset_time_ = 0;  // the whole line in view
  p.window_ = p.end_;
  w->setAnnotationCategotriesEnabled(true, false);  // evaluating needs no editing rights
  AnnotationEvaluationWidget& panel = *p.evaluation_widget_;
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(panel.parent(), nullptr);
  EXPECT_EQ(panel.selectedRanges, &p.selected_time_ranges_);

  // Right click on the otter's "prd" bar (its last burst lies at the line's right end).
  const RowLayouter l = p.getRowLayouter();
  const int L = AnnotationCategories::findLayerNoByCategoryName({"prd", "walk"});
  const int y = l.tops[p.annotation_layer_rows_[1][size_t(L)]] + 5;
  // The bird's ten bursts come first on the line, so index 10 + 4 is otter burst 4, which lies
  // inside the "prd" annotation.
  const int x = p.virt_sample_no_to_x(line().bursts_[10 + 4]->firstSampleNo_ + 5);
  std::unique_ptr<QMenu> menu(p.buildContextMenu({x, y}));
  QAction* evaluate = entry(menu.get(), "Evaluate these Annotations");
  ASSERT_NE(evaluate, nullptr);
  EXPECT_TRUE(evaluate->isEnabled());
  evaluate->trigger();
  EXPECT_TRUE(panel.isVisible());
  ASSERT_NE(p.annotation_lengths_, nullptr);
  // The length helper is built on the clicked member's own space; it does not use the whole line.
  EXPECT_EQ(p.annotation_lengths_->burstSpace, otterSpace.get());
  // The drop-downs hold the otter's layers, not the bird's.
  auto* ref = panel.findChild<QComboBox*>("comboBox_layerSelectRef");
  ASSERT_NE(ref, nullptr);
  QStringList layers;
  for (int i = 0; i < ref->count(); ++i) layers << ref->itemText(i);
  EXPECT_EQ(layers, (QStringList{"prd", "ref"}));

  // Showing overlaps adds annotations: it waits for annotation editing.
  EXPECT_FALSE(panel.findChild<QCheckBox*>("checkBox_showOverlaps")->isEnabled());
  w->setAnnotationCategotriesEnabled(true, true);
  EXPECT_TRUE(panel.findChild<QCheckBox*>("checkBox_showOverlaps")->isEnabled());

  // A computation that shows its overlaps is relayed as the canvas's category change, and the
  // window's bar gains the overlap category.
  QSignalSpy relayed(&p, &BurstPaintPanel::annotation_categories_changed);
  // With overlaps shown, the computation adds annotations to the otter set. The canvas then emits
  // its category-changed signal once, and the window's bar gains the new "prd=vs=ref" category.
  panel.linkReference("ref", "prd");
  panel.findChild<QCheckBox*>("checkBox_showOverlaps")->setChecked(true);
  panel.computeEvaluation();
  EXPECT_EQ(relayed.count(), 1);
  QStringList bar;
  for (QPushButton* b : w->getAnnotationButtons()) bar << b->text();
  EXPECT_TRUE(bar.contains("prd=vs=ref | prd=vs=ref")) << bar.join(", ").toStdString();
  EXPECT_GT(otterSet->getNumAnnotations(), 2);
  EXPECT_EQ(set->getNumAnnotations(), 1);

  // The bird's bar links the bird's set and a new length helper; a line change closes the panel.
  const int birdY = l.tops[p.annotation_layer_rows_[0][0]] + 5;
  // Sample 50 lies in bird burst 0, under the "behaviour" annotation. Re-linking swaps both the
  // set and the length helper, and the drop-down then lists only the bird's layer.
  menu.reset(p.buildContextMenu({p.virt_sample_no_to_x(50), birdY}));
  entry(menu.get(), "Evaluate these Annotations")->trigger();
  EXPECT_EQ(p.annotation_lengths_->burstSpace, space.get());
  EXPECT_EQ(ref->count(), 1);
  EXPECT_EQ(ref->itemText(0), "behaviour");
  // Any change to the line hides the panel, since its linked set and space may no longer match the
  // line.
  w->virtualBurstSpaceChanged();
  EXPECT_FALSE(panel.isVisible());
}

// A space with no bursts leaves nothing to estimate. Linking only writes a message to stderr; the
// panel stays hidden and no length helper is created.
TEST_F(BurstWidgetTest, EvaluatingAMemberWithoutBurstsOnlyTraces) {
  BurstPaintPanel& p = panel();
  auto none = makeSpace({});
  testing::internal::CaptureStderr();
  // A direct connection runs the slot synchronously, so the stderr capture holds its output before
  // it is read.
  ASSERT_TRUE(QMetaObject::invokeMethod(&p, "link_annotations_to_evaluation", Qt::DirectConnection,
                                        Q_ARG(IBurstSpaceAnnotations*, set.get()), Q_ARG(BurstSpace*, none.get())));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot estimate frequency/samples without bursts"),
            std::string::npos);
  EXPECT_FALSE(p.evaluation_widget_->isVisible());
  EXPECT_EQ(p.annotation_lengths_, nullptr);
}

}  // namespace
