// The file-format window on the offscreen platform with the program's synonym table.
#include "tabular/FileFormatWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "tabular/TabularTestUtil.h"

// gtest uses this overload to print QString values in failure messages as quoted UTF-8 text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// g_messages receives the text of every Qt log message while the fixture's handler is installed,
// so tests can check what the widget logs.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext&, const QString& msg) { g_messages << msg; }

// Each test gets a new widget built with the default synonym table. SetUp installs the collecting
// handler before the widget exists, so construction messages are caught too, and TearDown destroys
// the widget before restoring the previous handler.
class FileFormatWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    previousHandler_ = qInstallMessageHandler(collect);
    // release() gives up the unique_ptr's hold, so the fixture keeps no handle on the manager.
    widget_ = std::make_unique<FileFormatWidget>(nullptr, CSVFieldDefaults::createDefaultSynonymManager().release());
    tree_ = widget_->findChild<QTreeWidget*>("treeWidget_columns");
    category_ = widget_->findChild<QComboBox*>("comboBox_field_category");
    type_ = widget_->findChild<QComboBox*>("comboBox_field_type");
    use_ = widget_->findChild<QCheckBox*>("checkBox_use_column");
    preview_ = widget_->findChild<QTableView*>("tableView_preview");
    // A failed assertion in SetUp skips the test body, so every test can use these pointers
    // without checking them.
    ASSERT_TRUE(tree_ && category_ && type_ && use_ && preview_);
  }
  void TearDown() override {
    widget_.reset();
    qInstallMessageHandler(previousHandler_);
  }
  std::string write(const std::string& name, const std::string& bytes) { return tabtest::writeFile(dir_, name, bytes); }
  QStringList statuses() const {
    QStringList out;
    // Column 0 holds the status text of each header field's row.
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) out << tree_->topLevelItem(i)->text(0);
    return out;
  }
  QStringList errorBoxes() const {
    QStringList out;
    // Lists, by window title, the message boxes parented to the widget.
    for (auto* box : widget_->findChildren<QMessageBox*>()) out << box->windowTitle();
    return out;
  }
  // Returns null when the preview has no model yet or its model is not a QStandardItemModel.
  const QStandardItemModel* previewModel() const { return qobject_cast<QStandardItemModel*>(preview_->model()); }
  // setting throws FileFormatException for a column name it does not know, as the last test
  // checks.
  const ColumnSetting& setting(const char* name) const { return widget_->setting(name); }

  // Header with an ambiguous name ("Acq. Time [UTC]" is listed by "timestamp" and
  // "timestamp_acqPos"), two synonyms of one field and a column no field lists.
  std::string mappedFile(int lines) {
    // Row i holds a timestamp with seconds i % 10, location_long i (empty on row 3), longitude
    // 7.i, f for foo and 50 for the latitude; row 3 is "2020-01-01 00:00:03,,7.3,f,50".
    std::string text = "Acq. Time [UTC],location_long,longitude,foo,location-lat\n";
    for (int i = 0; i < lines; ++i)
      text += "2020-01-01 00:00:0" + std::to_string(i % 10) + "," + (i == 3 ? "" : std::to_string(i)) +
              ",7." + std::to_string(i) + ",f,50\n";
    return write("mapped.csv", text);
  }

  QTemporaryDir dir_;
  QtMessageHandler previousHandler_ = nullptr;
  std::unique_ptr<FileFormatWidget> widget_;
  QTreeWidget* tree_ = nullptr;
  QComboBox* category_ = nullptr;
  QComboBox* type_ = nullptr;
  QCheckBox* use_ = nullptr;
  QTableView* preview_ = nullptr;
};

}  // namespace

TEST_F(FileFormatWidgetTest, StartsWithPlaceholderAndAllCategories) {
  // Before a file is loaded, the window stays on top, autodetection and the separator choice are
  // disabled, and the tree shows one placeholder row.
  EXPECT_EQ(widget_->windowTitle(), "File Format Definition");
  EXPECT_TRUE(widget_->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(widget_->findChild<QToolButton*>("toolButton_autodetect")->isEnabled());
  EXPECT_FALSE(widget_->findChild<QComboBox*>("comboBox_file_field_separator")->isEnabled());
  EXPECT_EQ(widget_->findChild<QLabel*>("label_active_column")->text(), "(none)");
  ASSERT_EQ(tree_->topLevelItemCount(), 1);
  EXPECT_EQ(tree_->topLevelItem(0)->text(0), "long text column with stuff attached");

  // All 23 categories are listed, each item carrying its category number as data.
  ASSERT_EQ(category_->count(), 23);
  EXPECT_EQ(category_->itemText(14), "Magentometer");
  EXPECT_EQ(category_->itemData(22).toInt(), 22);
  category_->setCurrentIndex(0);  // "Unknown": exactly one field, shown as "unknown"
  widget_->initTypesForCategory();
  ASSERT_EQ(type_->count(), 1);
  EXPECT_EQ(type_->itemText(0), "unknown");
  // Changing the category refills the type list without an explicit initTypesForCategory call.
  // "timestamp" precedes "timestamp_acqPos" because a prefix sorts first in byte order.
  category_->setCurrentIndex(2);  // "Timestamp": ten fields in byte order of their names
  ASSERT_EQ(type_->count(), 10);
  EXPECT_EQ(type_->itemText(0), "timestamp");
  EXPECT_EQ(type_->itemText(1), "timestamp_acqPos");

  g_messages.clear();
  // Selecting the placeholder row logs a message and creates no column setting.
  tree_->setCurrentItem(tree_->topLevelItem(0));
  EXPECT_TRUE(g_messages.contains("no valid data found for item"));
  EXPECT_TRUE(widget_->columnSettings().empty());
}

TEST_F(FileFormatWidgetTest, LoadFillsOneRowPerHeaderField) {
  widget_->loadFile(write("dup.csv", "a,b,a\n1,2,3\n"));
  ASSERT_EQ(tree_->topLevelItemCount(), 3);  // a column twice: two rows, one setting
  // Settings are looked up by column name, so the repeated "a" shares one.
  EXPECT_EQ(widget_->columnSettings().size(), 2u);
  EXPECT_EQ(tree_->headerItem()->text(0), "status");
  EXPECT_EQ(tree_->headerItem()->text(1), "column");
  EXPECT_EQ(tree_->topLevelItem(2)->text(1), "a");
  EXPECT_EQ(statuses(), (QStringList{"not used", "not used", "not used"}));
  // Unused rows get a grey status background of (220, 220, 220).
  EXPECT_EQ(tree_->topLevelItem(1)->background(0).color(), QColor(220, 220, 220));
  EXPECT_EQ(preview_->model(), nullptr);  // nothing enabled: the preview keeps what it showed
  // Loading a file enables autodetection.
  EXPECT_TRUE(widget_->findChild<QToolButton*>("toolButton_autodetect")->isEnabled());
}

TEST_F(FileFormatWidgetTest, DetectMappingAndPreview) {
  widget_->loadFile(mappedFile(10));
  QTest::mouseClick(widget_->findChild<QToolButton*>("toolButton_autodetect"), Qt::LeftButton);
  // The ambiguous header takes the later candidate; the second column of one field is ambiguous.
  EXPECT_EQ(setting("Acq. Time [UTC]").field, FieldDefinition::timestamp_acqPos);
  // Both synonyms of location_long are bound to it, and the second one gets the status "ambiguous"
  // with colour (255, 200, 255). foo matches no synonym and stays unused.
  EXPECT_EQ(setting("location-long").field, FieldDefinition::location_long);
  EXPECT_EQ(setting("longitude").field, FieldDefinition::location_long);
  EXPECT_FALSE(setting("foo").enabled);
  EXPECT_EQ(statuses(), (QStringList{"assigned", "assigned", "ambiguous", "not used", "assigned"}));
  EXPECT_EQ(tree_->topLevelItem(0)->data(0, Qt::UserRole).toInt(), ColumnSetting::Ambiguous);
  EXPECT_EQ(tree_->topLevelItem(2)->background(0).color(), QColor(255, 200, 255));
  // The status cells are painted in their colours.
  widget_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(widget_.get()));
  const QImage shot = tree_->viewport()->grab().toImage();
  const int x = tree_->columnViewportPosition(0) + tree_->columnWidth(0) - 3;
  // pixel scales viewport coordinates by the ratio of image size to viewport size, so a scaled
  // grab still samples the status cell 3 pixels inside its right edge, at the row's vertical
  // middle.
  auto pixel = [&](int row) {
    return shot.pixelColor(x * shot.width() / tree_->viewport()->width(),
                           tree_->visualItemRect(tree_->topLevelItem(row)).center().y() * shot.height() /
                               tree_->viewport()->height());
  };
  // Assigned, ambiguous and unused rows paint (190, 255, 230), (255, 200, 255) and (220, 220,
  // 220).
  EXPECT_EQ(pixel(1), QColor(190, 255, 230));
  EXPECT_EQ(pixel(2), QColor(255, 200, 255));
  EXPECT_EQ(pixel(3), QColor(220, 220, 220));

  const QStandardItemModel* model = previewModel();
  ASSERT_NE(model, nullptr);
  // The preview has 100 rows and one column per enabled column, here 4 because foo is off. Each
  // column is labelled with its unified field name.
  EXPECT_EQ(model->rowCount(), 100);
  ASSERT_EQ(model->columnCount(), 4);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "timestamp_acqPos");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), "location_long");
  EXPECT_EQ(model->data(model->index(0, 0)).toString(), "2020-01-01 00:00:00");
  EXPECT_EQ(model->data(model->index(2, 1)).toString(), "2");
  EXPECT_EQ(model->data(model->index(3, 1)).toString(), "7.3");  // first bound column empty
  EXPECT_EQ(model->data(model->index(9, 3)).toString(), "50");
  EXPECT_EQ(model->item(10, 0), nullptr);  // 10 lines fill 10 of the 100 rows
}

TEST_F(FileFormatWidgetTest, PreviewReadsAtMostHundredLines) {
  widget_->loadFile(mappedFile(1000));
  widget_->detectMapping();
  const QStandardItemModel* model = previewModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->rowCount(), 100);
  EXPECT_EQ(model->data(model->index(99, 1)).toString(), "99");
  // Each value read logs one "read by synonym" message: 100 lines times 4 enabled columns gives
  // 400.
  EXPECT_EQ(g_messages.filter("read by synonym").size(), 400);
}

TEST_F(FileFormatWidgetTest, EditingTheActiveColumn) {
  widget_->loadFile(mappedFile(3));
  widget_->detectMapping();
  // Row 3 is foo, left unused by detection, so its category box is disabled.
  tree_->setCurrentItem(tree_->topLevelItem(3));  // "foo", not used
  EXPECT_EQ(widget_->findChild<QLabel*>("label_active_column")->text(), "foo");
  EXPECT_FALSE(use_->isChecked());
  EXPECT_FALSE(category_->isEnabled());

  // Checking the box enables foo's setting and its category choice.
  use_->setChecked(true);
  EXPECT_TRUE(setting("foo").enabled);
  category_->setCurrentIndex(category_->findData(FieldDefinition::Category_Location));
  // The first field of the category in byte order of the names.
  EXPECT_EQ(setting("foo").field, FieldDefinition::location_decimal_lat);
  EXPECT_EQ(statuses()[3], "assigned");
  // foo becomes the third enabled column of location_long, beside the two detected ones, so it is
  // marked ambiguous. A field no other column uses makes it assigned again.
  type_->setCurrentIndex(type_->findData(FieldDefinition::location_long));
  EXPECT_EQ(statuses()[3], "ambiguous");  // a third enabled column of location_long
  type_->setCurrentIndex(type_->findData(FieldDefinition::location_utm_zone));
  EXPECT_EQ(setting("foo").field, FieldDefinition::location_utm_zone);
  EXPECT_EQ(statuses()[3], "assigned");

  // Selecting another row shows its stored settings without changing them.
  tree_->setCurrentItem(tree_->topLevelItem(0));
  // The combo boxes show the selected row's stored field, and showing it does not rewrite that
  // row's setting.
  EXPECT_EQ(type_->currentData().toInt(), FieldDefinition::timestamp_acqPos);
  EXPECT_EQ(setting("Acq. Time [UTC]").field, FieldDefinition::timestamp_acqPos);
  tree_->setCurrentItem(tree_->topLevelItem(3));
  EXPECT_EQ(type_->currentData().toInt(), FieldDefinition::location_utm_zone);
}

TEST_F(FileFormatWidgetTest, FieldUnknownIsLeftOutOfThePreview) {
  widget_->loadFile(mappedFile(2));
  tree_->setCurrentItem(tree_->topLevelItem(3));
  use_->setChecked(true);  // enabled with field 0: no synonym list for "unknown"
  // QComboBox signals no change when the current index is set again, so moving to category 1 and
  // back to 0 makes the widget see category 0 and assign field unknown.
  category_->setCurrentIndex(1);
  category_->setCurrentIndex(0);
  EXPECT_EQ(setting("foo").field, FieldDefinition::unknown);
  EXPECT_TRUE(setting("foo").enabled);
  ASSERT_NE(previewModel(), nullptr);
  // An enabled column with field unknown gets no preview column; it is logged as a failed
  // detection and raises no box.
  EXPECT_EQ(previewModel()->columnCount(), 0);
  EXPECT_TRUE(g_messages.contains("detection failed: foo"));
  EXPECT_TRUE(errorBoxes().isEmpty());
}

TEST_F(FileFormatWidgetTest, UnreadableFilesShowMessagesAndKeepTheLoadedFile) {
  widget_->loadFile(mappedFile(2));
  // The loaded path is kept so the test can check that failed loads leave it in place.
  const QString loaded = widget_->filePath();
  widget_->loadFile(dir_.path().toStdString() + "/missing.csv");
  widget_->loadFile(write("empty.csv", ""));
  // A missing file and an empty file each raise an "Open failed" box and keep the previous file's
  // path and its five rows.
  EXPECT_EQ(errorBoxes(), (QStringList{"Open failed", "Open failed"}));
  EXPECT_EQ(widget_->filePath(), loaded);
  EXPECT_EQ(tree_->topLevelItemCount(), 5);

  // A data line with too few fields ends the preview there, with one message per file.
  widget_->loadFile(write("short.csv", "location-long,location-lat\n1,2\n3\n5,6\n"));
  // detectMapping builds the preview and refreshPreview builds it again, yet only one "Preview
  // failed" box appears.
  widget_->detectMapping();
  widget_->refreshPreview();
  EXPECT_EQ(errorBoxes().count("Preview failed"), 1);
  const QStandardItemModel* model = previewModel();
  ASSERT_NE(model, nullptr);
  // The preview keeps the line read before the short line "3" and stops there.
  EXPECT_EQ(model->data(model->index(0, 0)).toString(), "1");
  EXPECT_EQ(model->item(1, 0), nullptr);
}

TEST(FileFormatException, NamesTheColumn) {
  // A bare SynonymManager is enough here, since only the settings lookup is used.
  FileFormatWidget widget(nullptr, new SynonymManager);
  try {
    widget.setting("nope");
    FAIL();
  } catch (const FileFormatException& e) {
    // The message ends with the column name that was asked for.
    EXPECT_STREQ(e.what(), "no setting for column: nope");
  }
}
