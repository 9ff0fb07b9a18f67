/*
 * Builds the file-format window by hand. setupUi creates each control as a child of its group box,
 * places the groups on one grid, and then sets all texts through retranslateUi. The detect group
 * fills column 0 over rows 0 to 2; column, file and format settings stack in column 1; and the
 * preview spans both columns in row 3. Pointers stay null until setupUi runs, and the Qt parent
 * chain, not this class, frees the widgets.
 */
#pragma once
// The controls of the file-format window, built in code the way a generated form would be.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

// Holds plain pointers to the controls so that FileFormatWidget can read them and connect to them
// after setupUi.
class Ui_FileFormatWidget {
 public:
  // The top-level grid, installed on the window passed to setupUi.
  QGridLayout* gridLayout = nullptr;
  QGroupBox* groupBox_detect = nullptr;
  QGridLayout* gridLayout_detect = nullptr;
  QToolButton* toolButton_load_file = nullptr;
  QToolButton* toolButton_autodetect = nullptr;
  // Starts disabled, like the detect button.
  QToolButton* toolButton_validate = nullptr;
  // Starts with a sample row until a file is loaded.
  QTreeWidget* treeWidget_columns = nullptr;
  QGroupBox* groupBox_column = nullptr;
  QGridLayout* gridLayout_column = nullptr;
  QLabel* label_column = nullptr;
  // Shows the key of the column being edited, starting as "(none)"; FileFormatWidget finds the
  // active row by comparing rows against this text.
  QLabel* label_active_column = nullptr;
  QLabel* label_category = nullptr;
  // Filled with categories by FileFormatWidget, and not here.
  QComboBox* comboBox_field_category = nullptr;
  QLabel* label_type = nullptr;
  QComboBox* comboBox_field_type = nullptr;
  // Starts checked, while each setting created by loadFile starts disabled; loadItemSettings sets
  // it from the setting.
  QCheckBox* checkBox_use_column = nullptr;
  QToolButton* toolButton_edit_details = nullptr;
  QGroupBox* groupBox_file = nullptr;
  QGridLayout* gridLayout_file = nullptr;
  QLabel* label_newline = nullptr;
  QComboBox* comboBox_file_newline = nullptr;
  QLabel* label_separator = nullptr;
  QComboBox* comboBox_file_field_separator = nullptr;
  QLabel* label_quotes = nullptr;
  QComboBox* comboBox_quote_type = nullptr;
  QLabel* label_header_line = nullptr;
  // Its range is set by FileFormatWidget.
  QSpinBox* spinBox_header_in_line = nullptr;
  QGroupBox* groupBox_formats = nullptr;
  QGridLayout* gridLayout_formats = nullptr;
  QToolButton* toolButton_save_format = nullptr;
  QToolButton* toolButton_load_format = nullptr;
  QGroupBox* groupBox_preview = nullptr;
  QGridLayout* gridLayout_preview = nullptr;
  // Its model is supplied by FileFormatWidget when the preview is built.
  QTableView* tableView_preview = nullptr;

  void setupUi(QWidget* w) {
    // Keeps any object name the caller has already set.
    if (w->objectName().isEmpty()) w->setObjectName(QStringLiteral("FileFormatWidget"));
    w->resize(900, 600);
    QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
    w->setSizePolicy(expanding);
    gridLayout = new QGridLayout(w);

    groupBox_detect = new QGroupBox(w);
    gridLayout_detect = new QGridLayout(groupBox_detect);
    // Margins and spacing are tight so the tree gets most of the detect group.
    gridLayout_detect->setContentsMargins(3, 3, 3, 3);
    gridLayout_detect->setHorizontalSpacing(3);
    gridLayout_detect->setVerticalSpacing(9);
    toolButton_load_file = named<QToolButton>(groupBox_detect, "toolButton_load_file");
    toolButton_autodetect = named<QToolButton>(groupBox_detect, "toolButton_autodetect");
    // Starts disabled; loadFile enables it once a file has header rows.
    toolButton_autodetect->setEnabled(false);
    toolButton_validate = named<QToolButton>(groupBox_detect, "toolButton_validate");
    toolButton_validate->setEnabled(false);
    treeWidget_columns = named<QTreeWidget>(groupBox_detect, "treeWidget_columns");
    treeWidget_columns->setSizePolicy(expanding);
    treeWidget_columns->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    treeWidget_columns->header()->setStretchLastSection(true);
    // Sample texts that size the columns before a file is loaded; the row has no user-role key,
    // and loadFile's clear removes it.
    auto* placeholder = new QTreeWidgetItem(treeWidget_columns);
    placeholder->setText(0, QStringLiteral("long text column with stuff attached"));
    placeholder->setText(1, QStringLiteral("yes or no"));
    gridLayout_detect->addWidget(toolButton_load_file, 0, 0);
    gridLayout_detect->addWidget(toolButton_autodetect, 0, 1);
    gridLayout_detect->addWidget(toolButton_validate, 0, 2);
    // The tree spans all three button columns in row 1.
    gridLayout_detect->addWidget(treeWidget_columns, 1, 0, 1, 3);
    // Spans rows 0 to 2 of column 0, beside the three stacked groups on the right.
    gridLayout->addWidget(groupBox_detect, 0, 0, 3, 1);

    groupBox_column = new QGroupBox(w);
    gridLayout_column = new QGridLayout(groupBox_column);
    gridLayout_column->setContentsMargins(3, 3, 3, 3);
    label_column = new QLabel(groupBox_column);
    label_active_column = named<QLabel>(groupBox_column, "label_active_column");
    label_category = new QLabel(groupBox_column);
    comboBox_field_category = named<QComboBox>(groupBox_column, "comboBox_field_category");
    label_type = new QLabel(groupBox_column);
    comboBox_field_type = named<QComboBox>(groupBox_column, "comboBox_field_type");
    checkBox_use_column = named<QCheckBox>(groupBox_column, "checkBox_use_column");
    // Starts checked.
    checkBox_use_column->setChecked(true);
    toolButton_edit_details = named<QToolButton>(groupBox_column, "toolButton_edit_details");
    // Starts disabled.
    toolButton_edit_details->setEnabled(false);
    gridLayout_column->addWidget(label_column, 0, 0);
    gridLayout_column->addWidget(label_active_column, 0, 1);
    gridLayout_column->addWidget(label_category, 1, 0);
    gridLayout_column->addWidget(comboBox_field_category, 1, 1);
    gridLayout_column->addWidget(label_type, 2, 0);
    gridLayout_column->addWidget(comboBox_field_type, 2, 1);
    gridLayout_column->addWidget(checkBox_use_column, 3, 0);
    gridLayout_column->addWidget(toolButton_edit_details, 3, 1);
    gridLayout->addWidget(groupBox_column, 0, 1);

    groupBox_file = new QGroupBox(w);
    gridLayout_file = new QGridLayout(groupBox_file);
    gridLayout_file->setContentsMargins(3, 3, 3, 3);
    label_newline = new QLabel(groupBox_file);
    comboBox_file_newline = named<QComboBox>(groupBox_file, "comboBox_file_newline");
    label_separator = new QLabel(groupBox_file);
    comboBox_file_field_separator = named<QComboBox>(groupBox_file, "comboBox_file_field_separator");
    label_quotes = new QLabel(groupBox_file);
    comboBox_quote_type = named<QComboBox>(groupBox_file, "comboBox_quote_type");
    label_header_line = new QLabel(groupBox_file);
    spinBox_header_in_line = named<QSpinBox>(groupBox_file, "spinBox_header_in_line");
    gridLayout_file->addWidget(label_newline, 0, 0);
    gridLayout_file->addWidget(comboBox_file_newline, 0, 1);
    gridLayout_file->addWidget(label_separator, 1, 0);
    gridLayout_file->addWidget(comboBox_file_field_separator, 1, 1);
    gridLayout_file->addWidget(label_quotes, 2, 0);
    gridLayout_file->addWidget(comboBox_quote_type, 2, 1);
    gridLayout_file->addWidget(label_header_line, 3, 0);
    gridLayout_file->addWidget(spinBox_header_in_line, 3, 1);
    gridLayout->addWidget(groupBox_file, 1, 1);

    groupBox_formats = new QGroupBox(w);
    gridLayout_formats = new QGridLayout(groupBox_formats);
    toolButton_save_format = named<QToolButton>(groupBox_formats, "toolButton_save_format");
    toolButton_load_format = named<QToolButton>(groupBox_formats, "toolButton_load_format");
    gridLayout_formats->addWidget(toolButton_save_format, 0, 0);
    gridLayout_formats->addWidget(toolButton_load_format, 0, 1);
    gridLayout->addWidget(groupBox_formats, 2, 1);

    groupBox_preview = new QGroupBox(w);
    gridLayout_preview = new QGridLayout(groupBox_preview);
    gridLayout_preview->setContentsMargins(3, 3, 3, 3);
    tableView_preview = named<QTableView>(groupBox_preview, "tableView_preview");
    // A minimum policy with AdjustToContents lets the table size itself to the preview rather than
    // stretch.
    tableView_preview->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum));
    tableView_preview->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    gridLayout_preview->addWidget(tableView_preview, 0, 0);
    // Spans both columns below all other groups.
    gridLayout->addWidget(groupBox_preview, 3, 0, 1, 2);

    // Texts are set last, once every control exists.
    retranslateUi(w);
  }

  // Sets every visible text. The combo lists are cleared first, so calling it again replaces their
  // items rather than doubling them.
  void retranslateUi(QWidget* w) {
    w->setWindowTitle(QObject::tr("File Format Definition"));
    groupBox_detect->setTitle(QObject::tr("Detect Columns"));
    toolButton_load_file->setText(QObject::tr("Load File ..."));
    toolButton_autodetect->setText(QObject::tr("Detect mapping"));
    toolButton_validate->setText(QObject::tr("Validate Format"));
    // The order here is columns, then status; loadFile replaces it with status then column,
    // matching where it writes the texts.
    treeWidget_columns->setHeaderLabels({QObject::tr("columns"), QObject::tr("status")});
    groupBox_column->setTitle(QObject::tr("Column Settings"));
    label_column->setText(QObject::tr("Column"));
    label_active_column->setText(QObject::tr("(none)"));
    label_category->setText(QObject::tr("Category"));
    label_type->setText(QObject::tr("Type"));
    checkBox_use_column->setText(QObject::tr("Use Column"));
    toolButton_edit_details->setText(QObject::tr("Edit Details ..."));
    groupBox_file->setTitle(QObject::tr("File Settings"));
    label_newline->setText(QObject::tr("Line Separator"));
    label_separator->setText(QObject::tr("Coumn Separator"));
    label_quotes->setText(QObject::tr("Field Quotes"));
    label_header_line->setText(QObject::tr("Header in line"));
    comboBox_file_newline->clear();
    // The items carry text only, so the index is the choice.
    comboBox_file_newline->addItems({QObject::tr("Default newline"), QObject::tr("Custom...")});
    comboBox_file_field_separator->clear();
    comboBox_file_field_separator->addItems(
        {QObject::tr("comma: A,B,C"), QObject::tr("semi-colon: A;B;C"), QObject::tr("tabulator: A<tab>B<tab>C")});
    comboBox_quote_type->clear();
    comboBox_quote_type->addItems({QObject::tr("no quotes: 342"), QObject::tr("single quotes: '342'"),
                                   QObject::tr("double quotes: \"342\"")});
    groupBox_formats->setTitle(QObject::tr("Manage Formats"));
    toolButton_save_format->setText(QObject::tr("Save Format ..."));
    toolButton_load_format->setText(QObject::tr("Load Format ..."));
    groupBox_preview->setTitle(QObject::tr("Preview"));
  }

 private:
  // Creates a child of the parent and names it from a Latin-1 literal. Only controls made here get
  // an object name; the plain labels and the layouts have none.
  template <typename T>
  static T* named(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
  }
};
