// The environmental parameter selector offscreen: the catalogue against the unit and
// description tables kept as test data, the search over the shown texts, and checking,
// removing and accepting parameters with clicks.
#include "geodata/ParamSelectorDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "geodata/ParamCatalogue.h"
#include "geodata/RecursiveFilterProxyModel.h"

namespace {

// The path a leaf keeps in Qt::UserRole, in the form source/dataset/name. leaf() searches for it,
// and selectedParameters() is expected to return it.
const QString kT2m = "ecmwf/reanalysis-era5-single-levels/2m_temperature";

// Tab-separated rows of a test data file, without its comment lines.
std::vector<QStringList> table(const char* file) {
  // The data directory comes from a compile-time macro that is a string literal, so it joins
  // "/geodata/" by literal concatenation before QStringLiteral sees it.
  QFile f(QStringLiteral(PENDROVA_TEST_DATA_DIR "/geodata/") + file);
  // EXPECT, not ASSERT, because gtest's ASSERT macros only compile in functions returning void. If
  // the open fails, readAll gives nothing and the callers' size checks fail instead.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
  std::vector<QStringList> rows;
  // The empty piece after the file's last newline is dropped with any blank line, and lines
  // starting with '#' are skipped as comments.
  for (const QByteArray& line : f.readAll().split('\n'))
    if (!line.isEmpty() && !line.startsWith('#')) rows.push_back(QString::fromUtf8(line).split('\t'));
  return rows;
}

// Builds the default description from a name: underscores become spaces and the first letter is
// uppercased, so "surface_pressure" gives "Surface pressure". The name must not be empty, since
// s[0] is written.
QString spelt(const std::string& name) {
  QString s = QString::fromStdString(name).replace('_', ' ');
  s[0] = s[0].toUpper();
  return s;
}

// Checks every catalogue entry against two tab-separated tables: unit counts per unit, and the
// descriptions that differ from spelt(name).
TEST(ParamCatalogue, UnitsAndDescriptionsFollowTheTables) {
  const std::vector<Param>& all = paramCatalogue();
  // 263 is the elevation entry plus the ERA5 entries. The dialog test below expects the same
  // number of leaves.
  ASSERT_EQ(all.size(), 263u);
  EXPECT_EQ(all[0].name, "elevation");
  EXPECT_EQ(all[0].unit, "m");
  // names catches duplicate ERA5 names. unitCounts and units feed the unit table check.
  std::set<std::string> names;
  std::map<QString, int> unitCounts;
  std::map<std::string, QString> units;
  // Starts at 1 to skip elevation, whose source and dataset are not ERA5's; the tree shows it
  // under "aster".
  for (size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i].source, "ecmwf");
    EXPECT_EQ(all[i].dataset, "reanalysis-era5-single-levels");
    EXPECT_TRUE(names.insert(all[i].name).second) << all[i].name;
    ++unitCounts[QString::fromStdString(all[i].unit)];
    units[all[i].name] = QString::fromStdString(all[i].unit);
  }
  // These two entries pin the catalogue's order, not only its contents.
  EXPECT_EQ(all[126].name, "mean_wave_direction_of_second_swell_partition");  // row 127
  EXPECT_EQ(all[131].name, "mean_wave_period_based_on_second_moment_for_swell");  // row 132

  // Each row is unit, count and an optional comma-separated list of names that must carry that
  // unit. row.value(2) gives an empty string when the column is absent, so SkipEmptyParts yields
  // no names.
  const auto unitTable = table("era5-unit-counts.tsv");
  ASSERT_EQ(unitTable.size(), 26u);
  for (const QStringList& row : unitTable) {
    // operator[] inserts a zero count for a table unit the catalogue lacks, so such a row fails
    // here.
    EXPECT_EQ(unitCounts[row[0]], row[1].toInt()) << row[0].toStdString();
    for (const QString& named : row.value(2).split(',', Qt::SkipEmptyParts))
      EXPECT_EQ(units[named.toStdString()], row[0]) << named.toStdString();
  }
  // With the table's 26 units all matched above, a size of 26 also rules out catalogue units that
  // have no table row.
  EXPECT_EQ(unitCounts.size(), 26u);

  // Maps a name to the description expected instead of spelt(name). Every name not listed must
  // match spelt(name) exactly.
  std::map<std::string, QString> exceptions;
  for (const QStringList& row : table("era5-descriptions.tsv")) exceptions[row[0].toStdString()] = row[1];
  EXPECT_EQ(exceptions.size(), 73u);
  for (size_t i = 1; i < all.size(); ++i) {
    const auto e = exceptions.find(all[i].name);
    // Chooses the exception's text when the name is listed, otherwise the spelt form.
    EXPECT_EQ(QString::fromStdString(all[i].description), e != exceptions.end() ? e->second : spelt(all[i].name))
        << all[i].name;
  }
}

// Builds a fresh dialog for each test. The helpers find widgets by object name and translate
// between source-model items and the filter proxy the tree shows.
class ParamSelector : public ::testing::Test {
 protected:
  QTreeView* tree() { return dialog.findChild<QTreeView*>("treeView"); }
  // The source model. Group rows keep their text in Qt::UserRole + 1. Leaves keep their path in
  // Qt::UserRole and their bare name in Qt::UserRole + 1.
  QStandardItemModel* model() { return dialog.parameterModel(); }
  // Linear search of one dataset's children by the Qt::UserRole path. It returns nullptr when no
  // leaf matches, which the structure test asserts against.
  QStandardItem* leaf(const QString& path) {
    for (int l = 0; l < datasetOf(path)->rowCount(); ++l)
      if (datasetOf(path)->child(l)->data(Qt::UserRole).toString() == path) return datasetOf(path)->child(l);
    return nullptr;
  }
  // Paths starting "aster" belong to the first top-level row and all others to the second. Each
  // source holds exactly one dataset child, as the structure test asserts.
  QStandardItem* datasetOf(const QString& path) {
    return model()->item(path.startsWith("aster") ? 0 : 1)->child(0);
  }
  // The tree row of a leaf as shown, scrolled into view.
  QModelIndex shown(QStandardItem* item) {
    // The tree's model is the filter proxy, so a source index has to be mapped first. A leaf
    // hidden by the search maps to an invalid index.
    const QModelIndex i = dialog.filterModel()->mapFromSource(item->index());
    // With 263 leaves most rows lie below the viewport. Scrolling first puts visualRect inside it,
    // so the click lands on the row.
    tree()->scrollTo(i);
    return i;
  }
  void clickText(QStandardItem* item) {
    const QModelIndex i = shown(item);
    // A click on the row's text, not its check indicator. The tests expect the dialog itself to
    // toggle the leaf on such a click.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(i).center() + QPoint(30, 0));
  }
  void clickBox(QStandardItem* item) {
    const QModelIndex i = shown(item);
    // Rebuilds the option the view paints with, so the style places the indicator exactly where
    // the view draws it.
    QStyleOptionViewItem option;
    option.initFrom(tree());
    option.rect = tree()->visualRect(i);
    // subElementRect only gives a check indicator rectangle when HasCheckIndicator is among the
    // features.
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = tree()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree());
    // A click inside the indicator is handled by the view's own check toggling. The tests expect
    // it to toggle the leaf once, not once by the view and again by the dialog.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, box.center());
  }
  // Sets the text directly. The tests read the proxy right after, so filtering is expected to
  // follow at once.
  void search(const QString& text) { dialog.findChild<QLineEdit*>("searchEdit")->setText(text); }
  // The shown leaves' texts, and the number of shown rows of each level.
  QStringList shownLeaves() {
    QStringList out;
    const QAbstractItemModel* p = dialog.filterModel();
    for (int s = 0; s < p->rowCount(); ++s)
      for (int d = 0; d < p->rowCount(p->index(s, 0)); ++d) {
        const QModelIndex ds = p->index(d, 0, p->index(s, 0));
        for (int l = 0; l < p->rowCount(ds); ++l) out << p->index(l, 0, ds).data().toString();
      }
    return out;
  }
  // Paths in the order they were checked.
  QStringList selected() { return dialog.selectedParameters(); }

  ParamSelectorDialog dialog;
};

TEST_F(ParamSelector, TheTreeHasThreeLevelsWithTheirRolesAndFlags) {
  EXPECT_EQ(dialog.windowTitle(), "Environmental Parameter Selector");
  EXPECT_EQ(dialog.size(), QSize(900, 600));
  EXPECT_EQ(dialog.findChild<QLineEdit*>("searchEdit")->placeholderText(), "Search parameters, paths or descriptions...");
  ASSERT_EQ(model()->rowCount(), 2);
  EXPECT_EQ(model()->headerData(0, Qt::Horizontal).toString(), "Parameter");
  int leaves = 0;
  for (int s = 0; s < 2; ++s) {
    QStandardItem* source = model()->item(s);
    // Source and dataset rows are only enabled, neither checkable nor selectable. This is why
    // clicks on them change nothing later on.
    EXPECT_EQ(source->flags(), Qt::ItemIsEnabled);
    EXPECT_EQ(source->data(Qt::UserRole + 1).toString(), source->text());
    ASSERT_EQ(source->rowCount(), 1);
    EXPECT_EQ(source->child(0)->flags(), Qt::ItemIsEnabled);
    EXPECT_EQ(source->child(0)->data(Qt::UserRole + 1).toString(), source->child(0)->text());
    leaves += source->child(0)->rowCount();
  }
  // Together with the catalogue test's 263, this gives one leaf for each catalogue entry.
  EXPECT_EQ(leaves, 263);
  EXPECT_EQ(model()->item(0)->text(), "aster");
  EXPECT_EQ(model()->item(1)->child(0)->text(), "reanalysis-era5-single-levels");
  QStandardItem* t2m = leaf(kT2m);
  ASSERT_NE(t2m, nullptr);
  EXPECT_EQ(t2m->text(), "2 metre temperature (K)");
  // A leaf's Qt::UserRole + 1 holds the bare parameter name, while its display text adds the unit
  // in parentheses.
  EXPECT_EQ(t2m->data(Qt::UserRole + 1).toString(), "2m_temperature");
  EXPECT_EQ(t2m->data(Qt::ToolTipRole).toString(), "2 metre temperature");
  EXPECT_TRUE(t2m->flags() & Qt::ItemIsUserCheckable);
  EXPECT_TRUE(t2m->flags() & Qt::ItemIsSelectable);
  EXPECT_EQ(t2m->checkState(), Qt::Unchecked);
  // In the unfiltered proxy, row 1 is the ecmwf source, which starts expanded.
  EXPECT_TRUE(tree()->isExpanded(dialog.filterModel()->index(1, 0)));

  // Building a second tree sends no itemChanged.
  QStandardItemModel* m = model();
  // The spy watches the model held before the call, so any itemChanged that addSampleData emits on
  // it is recorded.
  QSignalSpy changed(m, &QStandardItemModel::itemChanged);
  dialog.addSampleData();
  EXPECT_TRUE(changed.isEmpty());
}

TEST_F(ParamSelector, SearchLooksAtTheShownTextsOnly) {
  // Matching ignores case: uppercase finds the lowercase text.
  search("TEMPERATURE");
  EXPECT_TRUE(shownLeaves().contains("2 metre temperature (K)"));
  // Sources with no matching row disappear, so ecmwf becomes proxy row 0.
  ASSERT_EQ(dialog.filterModel()->rowCount(), 1);  // "aster" has no temperature
  EXPECT_TRUE(tree()->isExpanded(dialog.filterModel()->index(0, 0)));
  // Neither a leaf's name in Qt::UserRole + 1 nor its path in Qt::UserRole is searched; only the
  // shown texts are.
  for (const char* notShown : {"2m_temperature", "ecmwf/reanalysis-era5-single-levels"}) {
    search(notShown);
    EXPECT_TRUE(shownLeaves().isEmpty()) << notShown;
  }
  // A matching group row stays, but its children still have to match on their own, so the dataset
  // is hidden.
  search("ecmwf");  // the group row stays; its dataset and leaves do not match
  ASSERT_EQ(dialog.filterModel()->rowCount(), 1);
  EXPECT_EQ(dialog.filterModel()->rowCount(dialog.filterModel()->index(0, 0)), 0);

  search("swell");
  const QStringList swell = shownLeaves();
  EXPECT_FALSE(swell.isEmpty());
  for (const QString& s : swell) EXPECT_TRUE(s.contains("swell", Qt::CaseInsensitive)) << s.toStdString();
  EXPECT_EQ(dialog.filterModel()->rowCount(), 1);

  // The text is used as a regular expression. "(" is invalid and matches no row, while "(K)" is a
  // group matching one k in either case. So every leaf whose shown "description (unit)" text holds
  // a k is expected, elevation included.
  search("(");
  EXPECT_EQ(dialog.filterModel()->rowCount(), 0);
  search("(K)");
  const QStringList k = shownLeaves();
  int withK = 0;
  for (const Param& p : paramCatalogue()) withK += QString::fromStdString(p.description + " (" + p.unit + ")").contains('k', Qt::CaseInsensitive);
  EXPECT_EQ(k.size(), withK);
  EXPECT_TRUE(k.contains("2 metre temperature (K)"));

  // Clearing the search shows all 263 leaves again and leaves ecmwf collapsed, unlike the freshly
  // built tree.
  search("");
  EXPECT_EQ(shownLeaves().size(), 263);
  EXPECT_FALSE(tree()->isExpanded(dialog.filterModel()->index(1, 0)));
}

TEST_F(ParamSelector, ClicksToggleLeavesOnceAndTheListKeepsCheckingOrder) {
  // Mouse clicks need the window mapped and its viewport laid out. offscreen still reports the
  // window as exposed.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QStandardItem* t2m = leaf(kT2m);
  clickText(t2m);
  EXPECT_EQ(t2m->checkState(), Qt::Checked);
  // Each click toggles once, whether it hits the text or the box.
  clickBox(t2m);
  EXPECT_EQ(t2m->checkState(), Qt::Unchecked);
  EXPECT_TRUE(selected().isEmpty());

  QStandardItem* elevation = leaf("aster/ASTGTM3/elevation");
  QStandardItem* pressure = leaf("ecmwf/reanalysis-era5-single-levels/surface_pressure");
  // The list follows checking order, not tree order: the ERA5 leaf comes before the aster one.
  clickBox(t2m);
  clickText(elevation);
  clickText(pressure);
  EXPECT_EQ(selected(), (QStringList{kT2m, "aster/ASTGTM3/elevation", "ecmwf/reanalysis-era5-single-levels/surface_pressure"}));
  // Unchecked and checked again: once, at the end.
  clickText(t2m);
  clickText(t2m);
  EXPECT_EQ(selected(), (QStringList{"aster/ASTGTM3/elevation", "ecmwf/reanalysis-era5-single-levels/surface_pressure", kT2m}));

  // Group rows ignore clicks.
  QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(dialog.filterModel()->index(1, 0)).center());
  EXPECT_EQ(selected().size(), 3);

  // OK hands over the paths in checking order.
  QTimer::singleShot(0, &dialog, [this] {
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  // Accepting keeps the list as it was, in checking order.
  EXPECT_EQ(selected(), (QStringList{"aster/ASTGTM3/elevation", "ecmwf/reanalysis-era5-single-levels/surface_pressure", kT2m}));
}

TEST_F(ParamSelector, RemoveAndRemoveAllUncheckTheirLeaves) {
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QStandardItem* t2m = leaf(kT2m);
  QStandardItem* elevation = leaf("aster/ASTGTM3/elevation");
  clickText(t2m);
  clickText(elevation);
  auto* remove = dialog.findChild<QPushButton*>("removeButton");
  auto* list = dialog.findChild<QListView*>("selectedList");
  // With no current entry, Remove is expected to do nothing.
  list->setCurrentIndex(QModelIndex());
  QTest::mouseClick(remove, Qt::LeftButton);  // no current entry: nothing
  EXPECT_EQ(selected().size(), 2);
  // Entry 0 is kT2m, the first leaf checked.
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_EQ(selected(), QStringList{"aster/ASTGTM3/elevation"});
  EXPECT_EQ(t2m->checkState(), Qt::Unchecked);
  EXPECT_EQ(elevation->checkState(), Qt::Checked);

  // Remove All also unchecks a leaf the search hides.
  search("pressure");
  QTest::mouseClick(dialog.findChild<QPushButton*>("removeAllButton"), Qt::LeftButton);
  EXPECT_TRUE(selected().isEmpty());
  EXPECT_EQ(elevation->checkState(), Qt::Unchecked);
}

// The list shows what the tree has ticked: no double click, F2 or typed key opens an editor
// on its entries. Offscreen no window has the focus, so text typed into an editor would go
// nowhere: the test looks for the editor itself.
TEST_F(ParamSelector, TheSelectedListCannotBeEdited) {
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  clickText(leaf(kT2m));
  auto* list = dialog.findChild<QListView*>("selectedList");
  // DoubleClicked, EditKeyPressed and AnyKeyPressed are the triggers the next three events would
  // fire. Each is followed by a check for an editor.
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  const QModelIndex entry = list->model()->index(0, 0);
  list->setCurrentIndex(entry);
  // An opened editor is a line edit on the list's viewport.
  const auto noEditor = [list] { EXPECT_TRUE(list->viewport()->findChildren<QLineEdit*>().isEmpty()); };
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
  noEditor();
  QTest::keyClick(list, Qt::Key_F2);
  noEditor();
  QTest::keyClick(list, Qt::Key_J);
  noEditor();
  // Neither the list nor the tree's check state changed.
  EXPECT_EQ(selected(), QStringList{kT2m});
  EXPECT_EQ(leaf(kT2m)->checkState(), Qt::Checked);
}

}  // namespace
