#pragma once
// One tab of the episodes window: a table of one grouping's (or pair's) episodes with
// "Previous" and "Next" buttons that step through them, wrapping at both ends. Selecting a
// row, by hand or by stepping, emits episode_selected with that row's episode.
#include <QWidget>

#include <vector>

#include "timeviews/EpisodeDetection.h"

class QTableWidget;
class Ui_EpisodesWidget;

class EpisodesWidget : public QWidget {
  Q_OBJECT
 public:
  explicit EpisodesWidget(QWidget* parent = nullptr);
  ~EpisodesWidget() override;

  // Replaces the shown episodes; row r shows episode r.
  void addEpisodes(const std::vector<EpisodeItem>& items);
  const std::vector<EpisodeItem>& episodes() const { return items_; }
  QTableWidget* table() const;

 signals:
  void episode_selected(EpisodeItem episode);

 public slots:
  void on_pushButton_Next_clicked();
  void on_pushButton_Previous_clicked();

 private:
  void selectionChanged();

  std::vector<EpisodeItem> items_;
  Ui_EpisodesWidget* ui;
};
