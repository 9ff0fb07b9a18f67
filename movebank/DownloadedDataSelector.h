#pragma once
// Lists every data set downloaded from Movebank, filters the list by text, takes a multiple
// selection, and offers "Download Updates" for the data set under the pointer.
#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "movebank/abstract_data_selector.h"

class IDownloadUpdateHandler;
class QAction;
class QMenu;
class WindowAsker;
namespace Ui {
class DownloadedDataSelector;
}

class DownloadedDataSelector : public QDialog, public abstract_data_selector {
  Q_OBJECT
 public:
  // The dialog runs through the asker when one is given.
  DownloadedDataSelector(const QString& title, QWidget* parent, IDownloadUpdateHandler* handler,
                         WindowAsker* asker = nullptr);
  ~DownloadedDataSelector() override;

  QList<GeneralDataEntity> selectData() override;
  // How the context menu is run (at a global position); tests pick an entry instead.
  using MenuRunner = std::function<QAction*(QMenu&, const QPoint&)>;
  void setMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }
  // The context menu at a position of the list's viewport: nothing when no row is there.
  void showContextMenu(const QPoint& pos);

 public slots:
  void on_downloaded_data_list_itemSelectionChanged();
  QString dataIdToString(const DataId& id);
  std::vector<int> recover_selected_items();
  void updateList();

 private:
  IDownloadUpdateHandler* handler_;
  std::unique_ptr<Ui::DownloadedDataSelector> ui;
  QList<GeneralDataEntity> data_;
  std::map<unsigned long long, unsigned long long> rows_;
  WindowAsker* asker_;
  MenuRunner menuRunner_;
};
