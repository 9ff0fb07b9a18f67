// A run's sources and periods, the report viewer with counting factories, and the report
// forms it shows.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/settings.h"
#include "reports/ReportDataSource.h"
#include "reports/ReportDialogModel.h"
#include "reports/ReportForms.h"
#include "reports/ReportViewerDialog.h"
#include "tests/reports/ReportTestSupport.h"

using reporttest::makeBursts;
using reporttest::makeTrack;

namespace {
// One day in milliseconds.
constexpr int64_t kDay = 86400000;
constexpr int64_t kT0 = 1551398400000;  // 2019-03-01 00:00 UTC

// Counts its builds; each build shows a label naming the factory and the source.
class CountingFactory : public ReportGeneratorFactory {
 public:
  // builds_ refers to the caller's counter, so that counter must outlive the factory, which the
  // dialog takes over.
  CountingFactory(QString tag, int& builds, bool single = true, bool throws = false)
      : tag_(std::move(tag)), builds_(builds), single_(single), throws_(throws) {}
  // Counts before throwing, so a failed build is still counted; otherwise it shows "<tag>:<source
  // name>", e.g. "stats:a".
  QWidget* create(const ReportTimeFilter&, const ReportDataSource& source) override {
    ++builds_;
    if (throws_) throw std::runtime_error("broken track");
    return new QLabel(tag_ + ":" + source.name);
  }
  bool isSingleSource() const override { return single_; }
  // The group build shows the number of sources, e.g. "group:3" for threeSources.
  QWidget* create(const ReportDataSources& sources) override {
    ++builds_;
    return new QLabel(tag_ + ":" + QString::number(sources.sources.size()));
  }

 private:
  QString tag_;
  int& builds_;
  bool single_;
  bool throws_;
};

// The text of the report shown, "" when none.
QString shownText(ReportViewerDialog& v) {
  // Reads the first item of the "widget_ViewReport" layout. It returns that item's text if it is a
  // QLabel, else the text of a child QLabel named "label" as the report forms have, else the class
  // name; an empty layout gives "".
  QLayout* area = v.findChild<QWidget*>("widget_ViewReport")->layout();
  if (area->count() == 0) return {};
  QWidget* w = area->itemAt(0)->widget();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* l = w->findChild<QLabel*>("label")) return l->text();
  return w->metaObject()->className();
}

// Three sources "a", "b" and "c" with no event or burst space, each with the same six-day period
// from kT0.
ReportDataSources threeSources() {
  ReportDataSources s;
  for (const char* n : {"a", "b", "c"}) {
    s.sources.push_back({n, nullptr, nullptr});
    s.timeFilters.push_back({kT0, kT0 + 6 * kDay});
  }
  return s;
}
}  // namespace

TEST(ReportDataSources, PeriodsPerSource) {
  // Points at kT0, +5 days and +10 days, so the track ends at kT0 + 10 days.
  auto tenDays = makeTrack({{kT0}, {kT0 + 5 * kDay}, {kT0 + 10 * kDay}});
  auto bursts = makeBursts({kT0 - 40 * kDay, kT0 + 2 * kDay});  // 10 samples at 10 Hz: 1 s each
  auto empty = makeTrack({});
  // The grouping with neither track nor bursts is dropped, so the indices shift: "bursts" becomes
  // 1, "both" 2 and "emptyTrack" 3.
  const std::vector<ReportGrouping> groupings = {
      {"track", tenDays.get(), nullptr}, {"none", nullptr, nullptr}, {"bursts", nullptr, bursts.get()},
      {"both", tenDays.get(), bursts.get()}, {"emptyTrack", empty.get(), bursts.get()}};

  ReportDialogModel m;  // relative, 30 days
  ReportDataSources s = makeReportDataSources(m, groupings);
  ASSERT_EQ(s.sources.size(), 4u);  // "none" has neither
  ASSERT_EQ(s.timeFilters.size(), 4u);
  EXPECT_EQ(s.sources[0].name, "track");
  EXPECT_EQ(s.timeFilters[0].start, kT0);  // 30 days back reach past the first fix
  EXPECT_EQ(s.timeFilters[0].end, kT0 + 10 * kDay);
  // Bursts only: ends at the last burst's end, reaches 30 days back.
  EXPECT_EQ(s.sources[1].name, "bursts");
  // Worked: the later burst starts at kT0 + 2 days and lasts 10 samples / 10 Hz = 1 s, ending at
  // kT0 + 2 days + 1000 ms; 30 days back from there still lies after the first burst at kT0 - 40
  // days.
  EXPECT_EQ(s.timeFilters[1].end, kT0 + 2 * kDay + 1000);
  EXPECT_EQ(s.timeFilters[1].start, kT0 + 2 * kDay + 1000 - 30 * kDay);
  EXPECT_EQ(s.timeFilters[2].end, kT0 + 10 * kDay);  // the track decides
  EXPECT_EQ(s.timeFilters[3].end, kT0 + 2 * kDay + 1000);  // a track without fixes does not
  // The empty track stays as the source's event space, even though the bursts set its period.
  EXPECT_EQ(s.sources[3].eventSpace, empty.get());

  // With 0 days the period shrinks to a single instant: start equals end.
  m.dateRangeRelativeLastNDays = 0;
  s = makeReportDataSources(m, groupings);
  EXPECT_EQ(s.timeFilters[0].start, s.timeFilters[0].end);

  // Absolute mode gives every source the model's start and end unchanged, even -1 and an end that
  // is not a day boundary.
  m.dateRangeAbsolute = true;
  m.dateRangeRelative = false;
  m.dateRangeAbsoluteStart = -1;
  m.dateRangeAbsoluteEnd = 12345;
  s = makeReportDataSources(m, groupings);
  for (const ReportTimeFilter& f : s.timeFilters) {
    EXPECT_EQ(f.start, -1);
    EXPECT_EQ(f.end, 12345);
  }
}

// One row per source, numbered from 1, plus a "<Group>" row for the group factory. Only the first
// report of the first row is built when the dialog opens.
TEST(ReportViewer, RowsPagingAndRebuilding) {
  int builds = 0;
  std::vector<std::unique_ptr<ReportGeneratorFactory>> factories;
  factories.push_back(std::make_unique<CountingFactory>("stats", builds));
  factories.push_back(std::make_unique<CountingFactory>("group", builds, false));
  factories.push_back(std::make_unique<CountingFactory>("map", builds));
  ReportViewerDialog v(factories, threeSources());
  // The dialog takes the factories out of the vector and leaves it empty.
  EXPECT_TRUE(factories.empty());
  EXPECT_EQ(v.windowTitle(), "Report Viewer");
  auto* list = v.findChild<QListWidget*>("listWidget_Tracks");
  auto* prev = v.findChild<QPushButton*>("pushButton_PreviousReport");
  auto* next = v.findChild<QPushButton*>("pushButton_NextReport");
  auto* period = v.findChild<QLabel*>("label_ReportDateRange");
  ASSERT_EQ(list->count(), 4);
  EXPECT_EQ(list->item(0)->text(), "1. a");
  EXPECT_EQ(list->item(1)->text(), "2. b");
  EXPECT_EQ(list->item(2)->text(), "3. c");
  EXPECT_EQ(list->item(3)->text(), "<Group>");
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(shownText(v), "stats:a");
  // Worked: the period kT0 to kT0 + 6 days gives the dates 2019-03-01 and 2019-03-07 and "(6
  // days)".
  EXPECT_EQ(period->text(), "Report covers the period from 2019-03-01 to 2019-03-07 (6 days)");
  EXPECT_TRUE(prev->isEnabled() && next->isEnabled());

  // Paging steps only through the single-source factories, "stats" then "map", and rebuilds on
  // every visit. Worked: builds goes 1, 2, then stays 2 past the end; one Previous rebuilds stats
  // (3), and a second one at the first report builds nothing.
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(shownText(v), "map:a");
  EXPECT_EQ(builds, 2);
  QTest::mouseClick(next, Qt::LeftButton);  // the last one: nothing is built
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(shownText(v), "map:a");
  QTest::mouseClick(prev, Qt::LeftButton);
  QTest::mouseClick(prev, Qt::LeftButton);  // the first one: nothing is built
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(shownText(v), "stats:a");

  // After moving to "map", changing row starts the new row at its first report; returning to row 0
  // also starts at "stats", not at the "map" seen before.
  QTest::mouseClick(next, Qt::LeftButton);
  list->setCurrentRow(1);
  EXPECT_EQ(shownText(v), "stats:b");
  list->setCurrentRow(0);
  EXPECT_EQ(shownText(v), "stats:a");  // back at the row's first report

  // The group row shows the group factory's report, empties the period label and disables both
  // paging buttons.
  list->setCurrentRow(3);
  EXPECT_EQ(shownText(v), "group:3");
  EXPECT_TRUE(period->text().isEmpty());
  EXPECT_FALSE(prev->isEnabled() || next->isEnabled());

  // The Close button is observed through closeRequested, emitted once for the click.
  QSignalSpy closed(&v, &ReportViewerDialog::closeRequested);
  QTest::mouseClick(v.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close), Qt::LeftButton);
  EXPECT_EQ(closed.count(), 1);
}

// Edge cases. Group-only factories with no sources still give a "<Group>" row showing "group:0". A
// throwing generator is shown as "Report failed: <message>" with Next disabled, as it is the only
// factory. Single-source factories with no sources give no rows and show nothing.
TEST(ReportViewer, OnlyGroupRowsAndAThrowingGenerator) {
  int builds = 0;
  {
    std::vector<std::unique_ptr<ReportGeneratorFactory>> factories;
    factories.push_back(std::make_unique<CountingFactory>("group", builds, false));
    ReportViewerDialog v(factories, ReportDataSources{});
    auto* list = v.findChild<QListWidget*>("listWidget_Tracks");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "<Group>");
    EXPECT_EQ(shownText(v), "group:0");
  }
  {
    std::vector<std::unique_ptr<ReportGeneratorFactory>> factories;
    factories.push_back(std::make_unique<CountingFactory>("bad", builds, true, true));
    ReportViewerDialog v(factories, threeSources());
    EXPECT_EQ(shownText(v), "Report failed: broken track");
    EXPECT_FALSE(v.findChild<QPushButton*>("pushButton_NextReport")->isEnabled());
  }
  {
    std::vector<std::unique_ptr<ReportGeneratorFactory>> factories;
    factories.push_back(std::make_unique<CountingFactory>("s", builds));
    ReportViewerDialog v(factories, ReportDataSources{});  // single-source only, no source
    EXPECT_EQ(v.findChild<QListWidget*>("listWidget_Tracks")->count(), 0);
    EXPECT_TRUE(shownText(v).isEmpty());
  }
}

TEST(ReportForms, LayoutsAndTexts) {
  // EmptyReportForm must show a centred 20-point "No Report" label, and DummyReportForm its given
  // text.
  EmptyReportForm empty;
  auto* label = empty.findChild<QLabel*>("label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "No Report");
  EXPECT_EQ(label->font().pointSize(), 20);
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  EXPECT_EQ(empty.objectName(), "EmptyReportForm");
  EXPECT_EQ(DummyReportForm("boom").findChild<QLabel*>("label")->text(), "boom");

  QImage img(30, 20, QImage::Format_ARGB32);
  img.fill(Qt::red);
  auto* extra = new QPushButton("extra");
  // Elements with text only, an image only, a widget only, and nothing at all; the empty one adds
  // nothing, so the page holds three items in element order.
  QList<MultiReportElement> elements = {{"caption", nullptr, nullptr}, {"", &img, nullptr}, {"", nullptr, extra},
                                        {"", nullptr, nullptr}};
  MultiReportForm multi("Title", elements);
  auto* button = new QPushButton("Inspect");
  // The added widget must end up with "widget_TitleBar" as its parent.
  multi.addTitleBarWidget(button);
  EXPECT_EQ(multi.findChild<QLabel*>("label_ReportTitle")->text(), "Title");
  EXPECT_EQ(button->parentWidget(), multi.findChild<QWidget*>("widget_TitleBar"));
  QWidget* page = multi.findChild<QScrollArea*>("scrollArea")->widget();
  ASSERT_EQ(page->layout()->count(), 3);  // the empty element adds nothing
  auto* text = qobject_cast<QLabel*>(page->layout()->itemAt(0)->widget());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "caption");
  // Caption text can be selected with the mouse.
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  auto* picture = qobject_cast<QLabel*>(page->layout()->itemAt(1)->widget());
  // The image appears as a pixmap of its own size, 30 x 20.
  ASSERT_TRUE(picture && picture->pixmap());
  EXPECT_EQ(picture->pixmap()->size(), QSize(30, 20));
  EXPECT_EQ(page->layout()->itemAt(2)->widget(), extra);

  TextReportForm t("T", "body");
  // The scroll area's widget carries the body in its "text" property.
  EXPECT_EQ(t.findChild<QScrollArea*>("scrollArea")->widget()->property("text").toString(), "body");
}

namespace {
// Reads the proposed file of the real save dialog, then cancels it.
QString proposedBy(const std::function<void()>& trigger) {
  // The zero-delay timer is armed before trigger opens a modal save dialog, so it fires inside
  // that dialog's loop. It reads the proposed name from "fileNameEdit" and rejects the dialog;
  // proposed is captured by reference and returned once trigger is done.
  QString proposed;
  QTimer::singleShot(0, [&] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(fd, nullptr);
    if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) proposed = edit->text();
    fd->reject();
  });
  trigger();
  return proposed;
}
}  // namespace

TEST(ReportForms, ARightClickOffersToSaveTheImage) {
  // The dialog history is cleared so no earlier folder leaks into the proposals.
  QSettings().clear();
  QImage img(40, 30, QImage::Format_ARGB32);
  img.fill(Qt::blue);
  QList<MultiReportElement> elements = {{"", &img, nullptr}};
  MultiReportForm multi("Page", elements);
  multi.show();
  QWidget* page = multi.findChild<QScrollArea*>("scrollArea")->widget();
  auto* picture = qobject_cast<QLabel*>(page->layout()->itemAt(0)->widget());
  ASSERT_NE(picture, nullptr);
  // A context-menu request on an image in a MultiReportForm proposes "report-item"; on the
  // ImageReportForm below, the form's title is proposed.
  EXPECT_EQ(proposedBy([&] { emit picture->customContextMenuRequested(QPoint(5, 5)); }), "report-item");

  ImageReportForm form("Activity Plot", &img);
  form.resize(200, 200);
  form.show();
  // The form must be exposed before the mouse events can reach it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // On the image itself: the release travels up to the form.
  QWidget* image = form.findChild<QScrollArea*>("scrollArea")->widget();
  EXPECT_EQ(proposedBy([&] { QTest::mouseClick(image, Qt::RightButton, {}, QPoint(5, 5)); }), "Activity Plot");
  // Other buttons do nothing (a dialog would block here).
  QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(5, 5));
}
