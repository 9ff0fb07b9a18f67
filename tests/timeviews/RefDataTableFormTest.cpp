// The reference-data table offscreen: filling in file order, short records, sorting by a
// header click, category colours by hue and the change_colors lists in row order.
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RefDataTestSupport.h"
#include "loading/ReferenceData.h"
#include "timeviews/RefDataTableForm.h"

namespace {

using Strings = std::vector<std::string>;
using Rgbs = std::vector<QRgb>;

// Colours compared by their RGB values (an HSV colour and an RGB colour never compare equal).
Rgbs rgbs(const std::vector<QColor>& colors) {
  Rgbs out;
  for (const QColor& c : colors) out.push_back(c.rgba());
  return out;
}

class RefDataTableFormTest : public ::testing::Test {
 protected:
  std::unique_ptr<ReferenceData> load(const QByteArray& content) { return refdatatest::load(dir, files, content); }
  QTableWidget* table() { return form.getTableWidget(); }
  // The texts of one column, top to bottom.
  QStringList column(int c) {
    QStringList out;
    for (int r = 0; r < table()->rowCount(); ++r) out << table()->item(r, c)->text();
    return out;
  }
  QRgb background(int r, int c) { return table()->item(r, c)->background().color().rgba(); }
  // A real click on the header section, so the table sorts before the click signal.
  void clickHeader(int c) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QHeaderView* h = table()->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }

  QTemporaryDir dir;
  int files = 0;
  RefDataTableForm form;
};

TEST_F(RefDataTableFormTest, FillsRowsInFileOrderWithRecordIndexes) {
  auto data = load("animal-id,kind\nB,x\nA,y\nC,z\n");
  form.addRefData(data.get());
  EXPECT_EQ(form.objectName(), "RefDataTableForm");
  EXPECT_EQ(form.windowTitle(), "Reference Data");
  ASSERT_EQ(table()->rowCount(), 3);
  ASSERT_EQ(table()->columnCount(), 3);
  EXPECT_EQ(table()->horizontalHeaderItem(0)->text(), "grouping-name");
  EXPECT_EQ(table()->horizontalHeaderItem(2)->text(), "kind");
  EXPECT_TRUE(table()->verticalHeader()->isHidden());
  EXPECT_TRUE(table()->isSortingEnabled());
  EXPECT_EQ(column(1), (QStringList{"B", "A", "C"}));  // not sorted until a click
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(table()->item(r, c)->data(Qt::UserRole).toInt(), r);
}

TEST_F(RefDataTableFormTest, ShortRecordGetsEmptyCellsAndColoursAsEmptyText) {
  auto data = load("animal-id,kind\nA,x\nB,y\n");
  data->rows[1].resize(2);  // the "kind" field is missing
  form.addRefData(data.get());
  ASSERT_EQ(table()->rowCount(), 2);
  EXPECT_EQ(column(2), (QStringList{"x", ""}));
  QSignalSpy spy(&form, &RefDataTableForm::change_colors);
  clickHeader(2);
  ASSERT_EQ(spy.size(), 1);
  // Two categories, "" before "x": the short record sorts first and is red.
  EXPECT_EQ(column(1), (QStringList{"B", "A"}));
  EXPECT_EQ(background(0, 2), QColor::fromHsvF(0, 1, 1).rgba());
  EXPECT_EQ(background(1, 2), QColor::fromHsvF(0.5, 1, 1).rgba());
}

TEST_F(RefDataTableFormTest, HeaderClickSortsAndColoursByCategoryInRowOrder) {
  auto data = load("animal-id,kind,other\nA,b,1\nB,c,2\nC,a,3\nD,b,4\n");
  form.addRefData(data.get());
  std::vector<std::pair<Strings, std::vector<QColor>>> emitted;
  ReferenceData* emittedData = nullptr;
  QObject::connect(&form, &RefDataTableForm::change_colors, &form,
                   [&](ReferenceData* d, std::vector<std::string> names, std::vector<QColor> colors) {
                     emittedData = d;
                     emitted.push_back({names, colors});
                   });
  const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
  clickHeader(2);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emittedData, data.get());
  EXPECT_EQ(column(2), (QStringList{"a", "b", "b", "c"}));
  EXPECT_EQ(emitted[0].first, (Strings{"individual|C", "individual|A", "individual|D", "individual|B"}));
  EXPECT_EQ(rgbs(emitted[0].second), (Rgbs{red, green, green, blue}));
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(background(r, 2), rgbs(emitted[0].second)[size_t(r)]) << r;
    EXPECT_EQ(background(r, 0), white);
    EXPECT_EQ(background(r, 3), white);
  }
  // The second click reverses the order; every record keeps its colour.
  clickHeader(2);
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(column(2), (QStringList{"c", "b", "b", "a"}));
  EXPECT_EQ(rgbs(emitted[1].second), (Rgbs{blue, green, green, red}));
  // Another column: the earlier column turns white again.
  clickHeader(3);
  ASSERT_EQ(emitted.size(), 3u);
  EXPECT_EQ(background(0, 2), white);
  EXPECT_EQ(emitted[2].second[0].rgba(), red);
}

TEST_F(RefDataTableFormTest, CategoriesAreByteWiseAndCaseSensitive) {
  struct Case {
    QByteArray values;  // one per record, the "kind" column
    std::vector<float> hues;  // per record, in file order
  };
  const Case cases[] = {
      {"x\nx\nx\n", {0.f, 0.f, 0.f}},                    // one category: all red
      {"b\nB\na\n", {2.f / 3, 0.f, 1.f / 3}},            // "B" < "a" < "b"
      {"a\nb\nc\nd\n", {0.f, 0.25f, 0.5f, 0.75f}},
  };
  for (const Case& c : cases) {
    QByteArray content = "animal-id,kind\n";
    int i = 0;
    for (const QByteArray& v : c.values.split('\n'))
      if (!v.isEmpty()) content += "I" + QByteArray::number(i++) + "," + v + "\n";
    auto data = load(content);
    form.addRefData(data.get());
    QSignalSpy spy(&form, &RefDataTableForm::change_colors);
    clickHeader(2);
    ASSERT_EQ(spy.size(), 1);
    for (int r = 0; r < table()->rowCount(); ++r) {
      const int record = table()->item(r, 2)->data(Qt::UserRole).toInt();
      EXPECT_EQ(background(r, 2), QColor::fromHsvF(double(c.hues[size_t(record)]), 1, 1).rgba())
          << c.values.toStdString() << " record " << record;
    }
  }
}

TEST_F(RefDataTableFormTest, OnlyTheDataShownLastIsColouredAndClearStopsClicks) {
  auto first = load("animal-id,kind\nA,x\n");
  auto second = load("animal-id,kind\nB,y\nC,z\n");
  form.addRefData(first.get());
  form.addRefData(second.get());
  std::vector<ReferenceData*> emitted;
  QObject::connect(&form, &RefDataTableForm::change_colors, &form,
                   [&](ReferenceData* d, std::vector<std::string>, std::vector<QColor>) { emitted.push_back(d); });
  clickHeader(1);
  EXPECT_EQ(emitted, (std::vector<ReferenceData*>{second.get()}));
  form.clearRefData();
  EXPECT_EQ(table()->rowCount(), 0);
  EXPECT_EQ(table()->columnCount(), 0);
  emit table()->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(emitted.size(), 1u);
}

TEST_F(RefDataTableFormTest, ClosingTheWindowReportsIt) {
  QSignalSpy spy(&form, &RefDataTableForm::refdata_closed);
  form.show();
  form.close();
  EXPECT_EQ(spy.size(), 1);
}

}  // namespace
