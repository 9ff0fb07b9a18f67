#pragma once
// The episodes window: one tab per grouping (or pair of groupings) with that name's
// episodes. A window of its own; the main window keeps one, refills it at every run of the
// episode detection and follows its episode_selected.
#include <QWidget>

#include <string>
#include <vector>

#include "timeviews/EpisodeDetection.h"

class QTabWidget;
class Ui_GroupingsEpisodesForm;

class GroupingsEpisodesForm : public QWidget {
  Q_OBJECT
 public:
  explicit GroupingsEpisodesForm(QWidget* parent = nullptr);
  ~GroupingsEpisodesForm() override;

  // A new tab titled with the name (UTF-8) listing the episodes.
  void addGroupingEpisodes(std::string name, const std::vector<EpisodeItem>& items);
  // Removes and destroys every tab.
  void removeAllGroupingEpisodes();
  QTabWidget* tabs() const;

 signals:
  void episode_selected(EpisodeItem episode);

 public slots:
  void episode_selected0(EpisodeItem episode);

 private:
  Ui_GroupingsEpisodesForm* ui;
};
