/*
 * Runs the dialog that lists downloaded data sets. The constructor loads every entry once into
 * data_. updateList rebuilds the visible list from data_ after every filter or case change, and
 * records in rows_ which data_ entry each visible row shows. Selection, selectData and the context
 * menu all turn rows back into entries through rows_, so rows_ must be rebuilt whenever the list
 * is. The OK button is enabled only while something is selected.
 */
#include "movebank/DownloadedDataSelector.h"

#include <QDebug>
#include <QDir>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <iostream>

#include "app/WindowAsker.h"
#include "loading/StudyInterfaces.h"
#include "movebank/abstract_element.h"
#include "ui_DownloadedDataSelector.h"

abstract_data_selector::~abstract_data_selector() = default;

DownloadedDataSelector::DownloadedDataSelector(const QString& title, QWidget* parent,
                                               IDownloadUpdateHandler* handler, WindowAsker* asker)
    : QDialog(parent), handler_(handler), ui(std::make_unique<Ui::DownloadedDataSelector>()), asker_(asker) {
  ui->setupUi(this);
  setWindowTitle(title);
  // OK starts disabled; the updateList call at the end of the constructor sets it again from the
  // current selection.
  ui->dialog_button_box->button(QDialogButtonBox::Ok)->setEnabled(false);
  connect(ui->dialog_button_box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->dialog_button_box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ui->listFilter, &QLineEdit::textChanged, this, &DownloadedDataSelector::updateList);
  connect(ui->caseSensitive, &QCheckBox::stateChanged, this, &DownloadedDataSelector::updateList);
  connect(ui->downloaded_data_list, &QListWidget::customContextMenuRequested, this,
          &DownloadedDataSelector::showContextMenu);
  // The default runner shows the menu modally and returns the chosen action, or null when the menu
  // is dismissed.
  menuRunner_ = [](QMenu& menu, const QPoint& global) { return menu.exec(global); };
  data_ = GeneralDataEntity::getAllDownloadedDataFromDefaultMovebankFolder();
  updateList();
}

DownloadedDataSelector::~DownloadedDataSelector() = default;

// For a study named S with an entity whose name-or-id is N and whose type is TAG, this gives "S /
// N (tag)": the type is lowercased.
QString DownloadedDataSelector::dataIdToString(const DataId& id) {
  return QString::fromStdString(id.studyName) + QStringLiteral(" / ") +
         QString::fromStdString(id.getEntityNameOrId()) + QStringLiteral(" (") +
         QString::fromUtf8(QByteArray::fromStdString(id.entityType).toLower()) + QStringLiteral(")");
}

void DownloadedDataSelector::updateList() {
  ui->downloaded_data_list->clear();
  rows_.clear();
  const QString filter = ui->listFilter->text();
  const Qt::CaseSensitivity cs = ui->caseSensitive->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  QStringList shown;
  QList<bool> damaged;
  for (int i = 0; i < data_.size(); ++i) {
    const GeneralDataEntity& entity = data_[i];
    // A damaged entry shows its folder relative to the default Movebank folder, followed by the
    // damage text, in place of its data id.
    const QString text = entity.isDamaged()
                             ? QDir(abstract_element::getMovebankDefaultFolderPath()).relativeFilePath(entity.getDirectory()) +
                                   QStringLiteral(" (damaged: ") + entity.damage + QStringLiteral(")")
                             : dataIdToString(entity.dataId);
    // The filter is matched against the shown text, so a damaged entry can also be found by its
    // damage text.
    if (!filter.isEmpty() && !text.contains(filter, cs)) continue;
    // Maps visible row to data_ index. Example: with entries 0 to 3 where only 1 and 3 match,
    // rows_ becomes {0→1, 1→3}.
    rows_[static_cast<unsigned long long>(shown.size())] = static_cast<unsigned long long>(i);
    shown << text;
    damaged << entity.isDamaged();
  }
  ui->downloaded_data_list->addItems(shown);
  // A damaged folder is shown but cannot be chosen.
  for (int row = 0; row < damaged.size(); ++row)
    if (damaged[row]) ui->downloaded_data_list->item(row)->setFlags(Qt::NoItemFlags);
  // Clearing the list dropped any selection, so the OK button is set again here.
  on_downloaded_data_list_itemSelectionChanged();
}

void DownloadedDataSelector::on_downloaded_data_list_itemSelectionChanged() {
  ui->dialog_button_box->button(QDialogButtonBox::Ok)
      ->setEnabled(!ui->downloaded_data_list->selectedItems().isEmpty());
}

std::vector<int> DownloadedDataSelector::recover_selected_items() {
  std::vector<int> out;
  for (const QModelIndex& index : ui->downloaded_data_list->selectionModel()->selectedIndexes()) {
    const auto it = rows_.find(static_cast<unsigned long long>(index.row()));
    if (it != rows_.end()) out.push_back(static_cast<int>(it->second));
  }
  // Sorting gives the caller data_ indexes in ascending order, whatever order the selection model
  // reports them in.
  std::sort(out.begin(), out.end());
  return out;
}

QList<GeneralDataEntity> DownloadedDataSelector::selectData() {
  // The dialog runs either through the asker or through its own exec; only an accepted run returns
  // entries.
  const int result = asker_ ? asker_->exec(*this) : exec();
  QList<GeneralDataEntity> out;
  if (result != QDialog::Accepted) {
    std::cerr << "No entity selected." << std::endl;
    return out;
  }
  for (int i : recover_selected_items())
    if (!data_.at(i).isDamaged()) out << data_.at(i);
  return out;
}

void DownloadedDataSelector::showContextMenu(const QPoint& pos) {
  qDebug() << "customContextMenuRequested";
  // Only the data set under the pointer: a click beside the rows opens no menu.
  const QModelIndex index = ui->downloaded_data_list->indexAt(pos);
  const auto it = index.isValid() ? rows_.find(static_cast<unsigned long long>(index.row())) : rows_.end();
  if (it == rows_.end()) return;
  // Taken as a copy, so the entity handed to the handler does not depend on data_ after the menu
  // returns.
  const GeneralDataEntity entity = data_.at(static_cast<int>(it->second));
  if (entity.isDamaged()) return;
  QMenu menu(QStringLiteral("Context menu"), this);
  QAction* update = menu.addAction(QStringLiteral("Download Updates"));
  // Any outcome other than the update action, including a dismissed menu, returns without calling
  // the handler.
  if (menuRunner_(menu, ui->downloaded_data_list->viewport()->mapToGlobal(pos)) != update) return;
  qDebug() << "triggered: Download Updates";
  // Without a handler the entry does nothing.
  if (handler_) handler_->onDownloadUpdate(entity);
}
