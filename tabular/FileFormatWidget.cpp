/*
 * Implements the file-format editor. loadFile reads a file's header through
 * CsvReaderStdCFileStream into one tree row and one ColumnSetting per column, keyed by the raw
 * header bytes. detectMapping fills settings from the synonym table, and the category, type and
 * use-column controls write back to the active column's setting. Nearly every change ends in
 * showColumnStatus, which recomputes the statuses, repaints the tree and rebuilds the preview.
 * Code that changes controls itself holds an UpdatingGuard on updating_, and each slot returns
 * early while that flag is set, so these changes never reenter the handlers; slot bodies run
 * inside guarded, which turns exceptions into a warning dialog.
 */
#include "tabular/FileFormatWidget.h"

#include <QDebug>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardItemModel>

#include <exception>
#include <set>

#include "tabular/CsvField.h"
#include "tabular/CsvReader.h"
#include "tabular/FieldVocabulary.h"
#include "tabular/FileFormatWidgetForm.h"
#include "tabular/LoaderExceptions.h"

// The message is the fixed prefix followed by the name, e.g. "no setting for column: price".
FileFormatException::FileFormatException(const std::string& columnName)
    : std::logic_error("no setting for column: " + columnName) {}
FileFormatException::~FileFormatException() = default;

namespace {

// Sets a flag for the lifetime of the guard and restores its previous value, also when an
// exception passes.
class UpdatingGuard {
 public:
  // The old value is saved before the flag is set, so nested guards unwind correctly: an inner
  // guard saves true and restores true, and the flag stays set until the outermost guard ends.
  explicit UpdatingGuard(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~UpdatingGuard() { flag_ = previous_; }
  UpdatingGuard(const UpdatingGuard&) = delete;
  UpdatingGuard& operator=(const UpdatingGuard&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

// Header names are bytes; shown as UTF-8 when they are, else as Latin-1.
QString display(const std::string& bytes) {
  // Round-trip test: valid UTF-8 comes back unchanged from toUtf8, while a lone 0xE9 byte decodes
  // to a replacement character, re-encodes differently and is therefore shown as Latin-1.
  const QByteArray raw = QByteArray::fromStdString(bytes);
  const QString text = QString::fromUtf8(raw);
  return text.toUtf8() == raw ? text : QString::fromLatin1(raw);
}

// The row's key: the header name bytes kept under the user role of column 1.
std::string keyOf(const QTreeWidgetItem* item) {
  // A row without user-role data, such as the form's placeholder row, yields an empty string,
  // which saveItemSettings treats as having no key.
  return item->data(1, Qt::UserRole).toByteArray().toStdString();
}

// Any status other than Assigned or Ambiguous reads as not used.
QString statusText(ColumnSetting::ColumnStatus status) {
  switch (status) {
    case ColumnSetting::Assigned: return QStringLiteral("assigned");
    case ColumnSetting::Ambiguous: return QStringLiteral("ambiguous");
    default: return QStringLiteral("not used");
  }
}

// Background of the status cell, chosen by the same cases as statusText.
QColor statusColor(ColumnSetting::ColumnStatus status) {
  switch (status) {
    case ColumnSetting::Assigned: return QColor(190, 255, 230);
    case ColumnSetting::Ambiguous: return QColor(255, 200, 255);
    default: return QColor(220, 220, 220);
  }
}

// The preview model always has this many rows; rows past the end of a shorter file stay empty.
constexpr int kPreviewRows = 100;

}  // namespace

FileFormatWidget::FileFormatWidget(QWidget* parent, SynonymManager* synonyms)
    : QWidget(parent), ui_(std::make_unique<Ui_FileFormatWidget>()), synonyms_(synonyms) {
  ui_->setupUi(this);
  setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Header line numbers are 1-based, up to the largest int.
  ui_->spinBox_header_in_line->setRange(1, 2147483647);
  ui_->treeWidget_columns->setColumnCount(2);
  ui_->treeWidget_columns->setSelectionMode(QAbstractItemView::SingleSelection);
  // The file-setting controls start disabled here.
  ui_->comboBox_file_newline->setEnabled(false);
  ui_->comboBox_file_field_separator->setEnabled(false);
  ui_->comboBox_quote_type->setEnabled(false);
  ui_->spinBox_header_in_line->setEnabled(false);
  ui_->tableView_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ui_->tableView_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  // Fills the category list under the guard; the type list stays empty until a category is
  // applied.
  initCategories();
  // Connected only now, so filling the lists above ran no handler.
  connect(ui_->toolButton_load_file, &QToolButton::released, this, [this] {
    // A cancelled dialog returns false, and then nothing is loaded.
    guarded("load file", [this] {
      const auto chosen = selectCSV();
      if (chosen.second) loadFile(chosen.first);
    });
  });
  connect(ui_->toolButton_save_format, &QToolButton::released, this, [this] { saveCurrentFormat(); });
  connect(ui_->toolButton_load_format, &QToolButton::released, this, [this] { loadFormat(); });
  connect(ui_->toolButton_autodetect, &QToolButton::released, this, &FileFormatWidget::onAutodetect);
  // Selecting a tree row loads that column's setting into the controls.
  connect(ui_->treeWidget_columns, &QTreeWidget::currentItemChanged, this, &FileFormatWidget::onFieldChanged);
  connect(ui_->comboBox_field_category, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &FileFormatWidget::onCategoryChanged);
  connect(ui_->comboBox_field_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &FileFormatWidget::onFieldTypeChanged);
  connect(ui_->checkBox_use_column, &QCheckBox::stateChanged, this, &FileFormatWidget::onEnabledChanged);
}

FileFormatWidget::~FileFormatWidget() = default;

// A failure is logged with the given label and shown in a warning dialog; the rest of the handler
// is skipped.
template <typename F>
void FileFormatWidget::guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    qWarning().noquote() << "FileFormatWidget:" << what << "failed:" << e.what();
    showError(tr("Error"), QString::fromUtf8(e.what()));
  } catch (...) {
    qWarning().noquote() << "FileFormatWidget:" << what << "failed";
    showError(tr("Error"), tr("An unexpected error occurred."));
  }
}

void FileFormatWidget::showError(const QString& title, const QString& text) {
  // Window-modal and non-blocking, so no handler waits on the user.
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
  // Frees the box once the user closes it; as a child of this widget, it also goes when the widget
  // does.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// Runs a modal non-native dialog that accepts only existing files; cancel or an empty selection
// gives an empty path and false.
std::pair<std::string, bool> FileFormatWidget::selectCSV() {
  QFileDialog dialog(this, tr("Load column-based file"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({tr("Supported files (*.csv *.tab)"), tr("Any files (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {std::string(), false};
  // Only the first selected file is used, as UTF-8 bytes.
  return {dialog.selectedFiles().first().toUtf8().toStdString(), true};
}

// Linear search by raw header name; the pointer points into settings_ and is invalidated by the
// next push_back in storeSetting.
ColumnSetting* FileFormatWidget::findSetting(const std::string& name) {
  for (auto& s : settings_)
    if (s.name == name) return &s;
  return nullptr;
}

const ColumnSetting& FileFormatWidget::setting(const std::string& name) const {
  for (const auto& s : settings_)
    if (s.name == name) return s;
  throw FileFormatException(name);
}

// Replaces the setting of the same name or appends one, so names stay unique in settings_; two
// identical header names therefore share one setting.
void FileFormatWidget::storeSetting(const ColumnSetting& setting) {
  if (ColumnSetting* existing = findSetting(setting.name))
    *existing = setting;
  else
    settings_.push_back(setting);
}

void FileFormatWidget::loadFile(const std::string& path) {
  if (path.empty()) return;
  // Clearing the tree changes its current item; the guard stops onFieldChanged from loading a
  // setting in the middle of the rebuild.
  UpdatingGuard guard(updating_);
  // Opened first: a file that cannot be read changes nothing of the one shown.
  std::unique_ptr<ICsvReader> reader;
  QString problem;
  try {
    reader = std::make_unique<CsvReaderStdCFileStream>(path);
  } catch (const LoaderWrongHeaderException&) {
    problem = tr("The header line of %1 could not be read.").arg(display(path));
  } catch (const std::exception& e) {
    problem = QString::fromUtf8(e.what());
  }
  if (!reader) {
    qWarning().noquote() << "FileFormatWidget: can not load" << display(path) << ":" << problem;
    showError(tr("Open failed"), problem);
    return;
  }
  filePath_ = display(path);
  reader_ = std::move(reader);
  // Each new file may show one preview error again.
  previewErrorShown_ = false;

  settings_.clear();
  ui_->treeWidget_columns->clear();
  ui_->tableView_preview->reset();
  // Column 0 holds the status and column 1 the name, with the raw bytes under column 1's user role
  // as the row's key.
  ui_->treeWidget_columns->setHeaderLabels({tr("status"), tr("column")});
  // Every column starts NotUsed and disabled, with unknown field and category.
  for (size_t i = 0; i < reader_->getNumHeaderFields(); ++i) {
    const std::string& name = reader_->getHeaderFieldAt(static_cast<int>(i));
    auto* item = new QTreeWidgetItem(ui_->treeWidget_columns);
    item->setText(1, display(name));
    item->setData(1, Qt::UserRole, QByteArray::fromStdString(name));
    item->setText(0, statusText(ColumnSetting::NotUsed));
    ColumnSetting s;
    s.name = name;
    storeSetting(s);
  }
  // No column is enabled yet, so refreshPreview returns before building a model.
  showColumnStatus();
  // Detection needs header rows, so the button works only once a file is loaded.
  ui_->toolButton_autodetect->setEnabled(true);
}

// Walks settings_ in header order: a disabled setting is NotUsed, the first enabled setting of
// each field is Assigned, and later enabled ones with that field are Ambiguous. With A and B both
// enabled on field 5, A is Assigned and B Ambiguous; disabling A makes B Assigned. Statuses stored
// elsewhere are overwritten here.
void FileFormatWidget::refreshColumnStatus() {
  std::set<int> used;
  for (auto& s : settings_) {
    if (!s.enabled)
      s.status = ColumnSetting::NotUsed;
    else if (used.count(s.field))
      s.status = ColumnSetting::Ambiguous;
    else {
      s.status = ColumnSetting::Assigned;
      used.insert(s.field);
    }
  }
}

void FileFormatWidget::showColumnStatus() {
  refreshColumnStatus();
  QTreeWidget* tree = ui_->treeWidget_columns;
  // Rows whose key has no setting keep their status text.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree->topLevelItem(i);
    if (const ColumnSetting* s = findSetting(keyOf(item))) showFieldStatus(item, s->status);
  }
  refreshPreview();
}

void FileFormatWidget::showFieldStatus(QTreeWidgetItem* item, ColumnSetting::ColumnStatus status) {
  if (!item) return;
  item->setText(0, statusText(status));
  item->setBackground(0, statusColor(status));
}

void FileFormatWidget::refreshPreview() {
  qDebug().noquote() << "refreshPreview for " + filePath_;
  // There is nothing to preview before a file is loaded.
  if (!reader_) return;
  QTableView* view = ui_->tableView_preview;
  view->setMaximumWidth(900);
  view->setMaximumHeight(400);
  view->setAlternatingRowColors(true);
  view->horizontalHeader()->setStretchLastSection(false);
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  // Holds one entry per enabled column that the synonym table binds, paired with its unified name
  // for the header.
  std::vector<std::pair<CsvField2, std::string>> bindings;
  bool anyEnabled = false;
  for (const ColumnSetting& s : settings_) {
    if (!s.enabled) continue;
    anyEnabled = true;
    if (s.field == FieldDefinition::unknown)
      qDebug().noquote() << "field enabled, but defined as unknown: " + display(s.name);
    const std::string unified = FieldDefinition::unifiedName(s.field);
    CsvField2 binding;
    try {
      binding = synonyms_->createCsvField(*reader_, unified);
    } catch (const std::exception& e) {
      // "unknown" has no synonym list; such a column is simply left out of the preview.
      qDebug().noquote() << "detection failed: " + display(s.name) << "(" << e.what() << ")";
      continue;
    }
    if (!binding.isBound()) {
      qDebug().noquote() << "detection failed: " + display(s.name);
      continue;
    }
    qDebug().noquote() << "successfully detected: " + display(s.name);
    bindings.emplace_back(std::move(binding), unified);
  }
  // With no enabled setting, whatever model the view already has stays.
  if (!anyEnabled) return;

  // Has zero columns when every enabled column failed to bind.
  auto* model = new QStandardItemModel(kPreviewRows, static_cast<int>(bindings.size()), this);
  for (size_t c = 0; c < bindings.size(); ++c) {
    auto* header = new QStandardItem(QString::fromStdString(bindings[c].second));
    header->setToolTip(header->text());
    model->setHorizontalHeaderItem(static_cast<int>(c), header);
  }
  // The new model is set before the old one is deleted, so the view never holds a deleted model.
  view->setModel(model);
  delete previewModel_;
  previewModel_ = model;
  view->setAutoScroll(true);

  int line = 0;
  try {
    // Rewinds to the first data line, so each refresh reads the same lines from the start.
    reader_->setFileOfsToFirstLine();
    for (; line < kPreviewRows && reader_->nextLine(); ++line) {
      const std::string& text = reader_->getCurrentLine();
      const StringSplitter& splitter = *reader_->getCurrentSplitter();
      for (size_t c = 0; c < bindings.size(); ++c) {
        const CsvField2& binding = bindings[c].first;
        qDebug().noquote() << "searching for" << QString::fromStdString(binding.getNames());
        // The first non-empty field among the bound columns, as CsvField2::get reads it,
        // remembering which header it came from.
        std::string value;
        std::string from;
        for (int32_t column : binding.columns()) {
          value = splitter.get(text, column);
          if (!value.empty()) {
            from = reader_->getHeaderFieldAt(column);
            break;
          }
        }
        model->setItem(line, static_cast<int>(c), new QStandardItem(display(value)));
        qDebug().noquote() << display(value) << "read by synonym: " + display(from);
      }
    }
  } catch (const std::exception& e) {
    // The lines before stay shown; the user is told once per file.
    qWarning().noquote() << "FileFormatWidget: preview stopped at data line" << line + 1 << "of" << filePath_
                         << ":" << e.what();
    if (!previewErrorShown_) {
      previewErrorShown_ = true;
      showError(tr("Preview failed"), tr("Data line %1 of %2 could not be read: %3")
                                          .arg(line + 1)
                                          .arg(filePath_, QString::fromUtf8(e.what())));
    }
  }
}

// For each row with synonym candidates, stores an enabled setting for every candidate the
// vocabulary knows. Each store replaces the last by name, so the last defined candidate in the
// set's sorted order wins; rows without candidates keep their setting.
void FileFormatWidget::detectMapping() {
  qDebug().noquote() << "FileFormatWidget::detectMapping";
  QTreeWidget* tree = ui_->treeWidget_columns;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree->topLevelItem(i);
    const std::string name = keyOf(item);
    const std::set<std::string>& candidates = synonyms_->getUnifiedNames(name);
    if (candidates.empty()) continue;
    // One candidate gives Assigned and several give Ambiguous, but showColumnStatus at the end
    // recomputes every status from enabled and field alone.
    const auto status = candidates.size() == 1 ? ColumnSetting::Assigned : ColumnSetting::Ambiguous;
    for (const std::string& candidate : candidates) {
      // Unknown candidates are logged with the whole list and skipped, so lookup below never
      // throws.
      if (!FieldVocabulary::contains(candidate)) {
        std::string all;
        for (const std::string& c : candidates) all += (all.empty() ? "" : ",") + c;
        qDebug().noquote() << QString::fromStdString("Warning: " + name + " with possible mappings to\n\t[" + all +
                                                     "] has no definition for " + candidate);
        continue;
      }
      const FieldDefinition def = FieldVocabulary::lookup(candidate);
      ColumnSetting s;
      s.name = name;
      s.status = status;
      s.category = def.category;
      s.field = def.id;
      s.enabled = true;
      storeSetting(s);
      item->setData(0, Qt::UserRole, static_cast<int>(status));
      qDebug().noquote() << "field definition added for: " + display(name) + ", unified: " +
                                QString::fromStdString(candidate);
    }
  }
  showColumnStatus();
}

void FileFormatWidget::initCategories() {
  qDebug().noquote() << "FileFormatWidget::initCategories";
  UpdatingGuard guard(updating_);
  ui_->comboBox_field_category->clear();
  std::set<int> categories;
  // The set keeps each category once, in ascending numeric order; each combo item's data is the
  // category number.
  for (const auto& row : FieldVocabulary::field_by_unified_name_) categories.insert(row.second.category);
  for (int c : categories)
    ui_->comboBox_field_category->addItem(
        QString::fromStdString(
            FieldVocabulary::categoryDisplayName(static_cast<FieldDefinition::Field_Category>(c))),
        c);
}

// Lists the fields of the selected category in unified-name order, with the field id as item data;
// after the clear, the first added entry becomes current.
void FileFormatWidget::initTypesForCategory() {
  qDebug().noquote() << "FileFormatWidget::initTypesForCategory";
  UpdatingGuard guard(updating_);
  const int category = getSelectedCategory();
  ui_->comboBox_field_type->clear();
  for (const auto& row : FieldVocabulary::field_by_unified_name_)
    if (row.second.category == category)
      ui_->comboBox_field_type->addItem(QString::fromStdString(FieldDefinition::unifiedName(row.second.id)),
                                        static_cast<int>(row.second.id));
}

// Selects the category if it is listed, then stores the controls' values, not the argument; an
// unlisted category leaves the combo, and so the stored category, unchanged.
void FileFormatWidget::setActiveCategory(FieldDefinition::Field_Category category) {
  qDebug().noquote() << "FileFormatWidget::setActiveCategory";
  UpdatingGuard guard(updating_);
  const int index = ui_->comboBox_field_category->findData(static_cast<int>(category));
  if (index >= 0) {
    ui_->comboBox_field_category->setCurrentIndex(index);
    // Repopulating leaves the first type of the new category selected, and that type is what gets
    // stored as the field.
    initTypesForCategory();
  }
  saveItemSettings(getActiveColumn());
  showColumnStatus();
}

void FileFormatWidget::setActiveType(FieldDefinition::Field_Id field) {
  qDebug().noquote() << "FileFormatWidget::setActiveType";
  UpdatingGuard guard(updating_);
  const int index = ui_->comboBox_field_type->findData(static_cast<int>(field));
  // An id missing from the current type list leaves the selection as it is.
  if (index >= 0) ui_->comboBox_field_type->setCurrentIndex(index);
  saveItemSettings(getActiveColumn());
  showColumnStatus();
}

// Stores the controls but recomputes neither status nor preview.
void FileFormatWidget::setActiveEnabled(bool enabled) {
  qDebug().noquote() << "FileFormatWidget::setActiveEnabled";
  UpdatingGuard guard(updating_);
  ui_->checkBox_use_column->setChecked(enabled);
  ui_->comboBox_field_category->setEnabled(enabled);
  ui_->comboBox_field_type->setEnabled(enabled);
  saveItemSettings(getActiveColumn());
}

void FileFormatWidget::loadItemSettings(QTreeWidgetItem* item) {
  UpdatingGuard guard(updating_);
  if (item) {
    if (const ColumnSetting* found = findSetting(keyOf(item))) {
      const ColumnSetting copy = *found;  // the calls below store into the setting
      ui_->checkBox_use_column->setChecked(copy.enabled);
      ui_->comboBox_field_category->setEnabled(copy.enabled);
      ui_->comboBox_field_type->setEnabled(copy.enabled);
      // setActiveCategory stores the first type of the category as the field, and setActiveType
      // then puts copy.field back.
      setActiveCategory(copy.category);
      setActiveType(copy.field);
    }
  }
  showColumnStatus();
}

// Overwrites the row's setting with what the controls show; the status written here lasts only
// until refreshColumnStatus runs.
void FileFormatWidget::saveItemSettings(QTreeWidgetItem* item) {
  qDebug().noquote() << "FieldDefinition::saveItemSettings";
  if (!item) return;
  const std::string name = keyOf(item);
  if (name.empty()) {
    qWarning().noquote() << "no data found tree item: " + item->text(1);
    return;
  }
  ColumnSetting s;
  s.name = name;
  s.status = ColumnSetting::Assigned;
  s.category = static_cast<FieldDefinition::Field_Category>(getSelectedCategory());
  s.field = static_cast<FieldDefinition::Field_Id>(getSelectedType());
  s.enabled = getFieldEnabled();
  storeSetting(s);
}

QTreeWidgetItem* FileFormatWidget::getActiveColumn() const {
  // The row is found by comparing its displayed key with the label text. With the label at
  // "(none)" the result is nullptr; with two headers showing the same text, it is the first match.
  const QString active = ui_->label_active_column->text();
  QTreeWidget* tree = ui_->treeWidget_columns;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree->topLevelItem(i);
    const QVariant key = item->data(1, Qt::UserRole);
    if (key.isValid() && display(keyOf(item)) == active) return item;
  }
  return nullptr;
}

// Returns 0 when the combo has no current item, since an invalid QVariant converts to 0.
int FileFormatWidget::getSelectedCategory() const { return ui_->comboBox_field_category->currentData().toInt(); }

int FileFormatWidget::getSelectedType() const { return ui_->comboBox_field_type->currentData().toInt(); }

bool FileFormatWidget::getFieldEnabled() const { return ui_->checkBox_use_column->isChecked(); }

void FileFormatWidget::loadFormat() { qDebug().noquote() << "FileFormatWidget::loadFormat"; }

void FileFormatWidget::saveCurrentFormat() { qDebug().noquote() << "FileFormatWidget::saveCurrentFormat"; }

void FileFormatWidget::onFieldChanged(QTreeWidgetItem* current, QTreeWidgetItem* /*previous*/) {
  qDebug().noquote() << "--------------------------------";
  qDebug().noquote() << "FileFormatWidget::onFieldChanged";
  // Returns while code under UpdatingGuard is changing the tree.
  if (updating_) return;
  guarded("select column", [&] {
    if (current && current->data(1, Qt::UserRole).isValid()) {
      const QString text = display(keyOf(current));
      qDebug().noquote() << "selected field: " + text;
      // Set before loadItemSettings, because getActiveColumn finds the row through this label.
      ui_->label_active_column->setText(text);
      loadItemSettings(current);
    } else {
      qWarning().noquote() << "no valid data found for item";
    }
  });
}

void FileFormatWidget::onAutodetect() {
  guarded("detect mapping", [this] { detectMapping(); });
}

void FileFormatWidget::onCategoryChanged() {
  qDebug().noquote() << "FileFormatWidget::onCategoryChanged";
  if (updating_) return;
  guarded("change category", [this] {
    // Applies the category now shown in the combo.
    setActiveCategory(static_cast<FieldDefinition::Field_Category>(getSelectedCategory()));
  });
}

void FileFormatWidget::onFieldTypeChanged() {
  qDebug().noquote() << "FieldDefinition::onFieldTypeChanged";
  if (updating_) return;
  guarded("change field", [this] { setActiveType(static_cast<FieldDefinition::Field_Id>(getSelectedType())); });
}

void FileFormatWidget::onEnabledChanged() {
  qDebug().noquote() << "FieldDefinition::onEnabledChanged";
  if (updating_) return;
  guarded("change use", [this] { setActiveEnabled(getFieldEnabled()); });
}
