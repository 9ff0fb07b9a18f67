#pragma once
// An editor for the column mapping of one delimited text file: its header columns with a
// status, a field category and field per column, a mapping proposed from the synonym table,
// and a preview of the first 100 data lines as the assigned fields read them.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tabular/SynonymManager.h"

class ICsvReader;
class QTreeWidgetItem;
class QStandardItemModel;
class Ui_FileFormatWidget;

struct ColumnSetting {
  enum ColumnStatus : int32_t { NotUsed = 0, Assigned = 1, Ambiguous = 2 };
  std::string name;
  ColumnStatus status = NotUsed;
  FieldDefinition::Field_Category category = FieldDefinition::Category_Unknown;
  FieldDefinition::Field_Id field = FieldDefinition::unknown;
  bool enabled = false;
};

// A column-settings lookup of a name that has no setting.
class FileFormatException : private std::logic_error {
 public:
  explicit FileFormatException(const std::string& columnName);
  ~FileFormatException() override;
  using std::logic_error::what;
};

class FileFormatWidget : public QWidget {
  Q_OBJECT

 public:
  // Takes ownership of the synonym table.
  FileFormatWidget(QWidget* parent, SynonymManager* synonyms);
  ~FileFormatWidget() override;

  // Asks for a file; the path (UTF-8) and whether one was chosen.
  std::pair<std::string, bool> selectCSV();
  // Reads the file's header into one row and one setting per column. A file that cannot be
  // read leaves the previous file, rows and settings in place and shows "Open failed".
  void loadFile(const std::string& path);
  // Shows the first 100 data lines as the enabled fields read them; a line that cannot be read
  // ends the preview there with a message.
  void refreshPreview();
  void showColumnStatus();
  void refreshColumnStatus();
  void detectMapping();
  void initCategories();
  void initTypesForCategory();
  void setActiveCategory(FieldDefinition::Field_Category category);
  void setActiveType(FieldDefinition::Field_Id field);
  void setActiveEnabled(bool enabled);
  void loadItemSettings(QTreeWidgetItem* item);
  void saveItemSettings(QTreeWidgetItem* item);
  QTreeWidgetItem* getActiveColumn() const;
  int getSelectedCategory() const;
  int getSelectedType() const;
  bool getFieldEnabled() const;
  static void showFieldStatus(QTreeWidgetItem* item, ColumnSetting::ColumnStatus status);
  void loadFormat();
  void saveCurrentFormat();

  const std::vector<ColumnSetting>& columnSettings() const { return settings_; }
  // The setting of a column; FileFormatException when there is none.
  const ColumnSetting& setting(const std::string& name) const;
  const QString& filePath() const { return filePath_; }

 public slots:
  void onFieldChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void onAutodetect();
  void onCategoryChanged();
  void onFieldTypeChanged();
  void onEnabledChanged();

 private:
  ColumnSetting* findSetting(const std::string& name);
  void storeSetting(const ColumnSetting& setting);
  void showError(const QString& title, const QString& text);
  // Runs a handler at a slot boundary: no exception leaves it, the user is told instead.
  template <typename F>
  void guarded(const char* what, F&& f);

  bool updating_ = false;
  QString filePath_;
  std::unique_ptr<ICsvReader> reader_;
  std::unique_ptr<Ui_FileFormatWidget> ui_;
  std::unique_ptr<SynonymManager> synonyms_;
  std::vector<ColumnSetting> settings_;
  QStandardItemModel* previewModel_ = nullptr;
  bool previewErrorShown_ = false;
};
