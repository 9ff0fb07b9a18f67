#pragma once
// The "QuickFacts" window: one row per enabled GPS track with the distance and median speed
// of the current bucket of the chosen context, and how far both lie from the earlier
// buckets. The selected row's buckets are shown in the per-individual window, which this
// window owns. It follows the time hub's current time; the context always ends there.
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "model/utils.h"
#include "timeviews/QuickFactsStatistics.h"
#include "timeviews/TimeClient.h"

class IQuickFactsSource;
class QTableWidgetItem;
class QuickFactsIndividualForm;
class Ui_QuickFactsForm;
class time_widget;

class QuickFactsForm : public QWidget {
  Q_OBJECT
 public:
  // Neither the source nor the hub is owned; both must outlive the window. The hub's
  // region state is read on region_changed (none without a hub).
  QuickFactsForm(IQuickFactsSource* source, const time_widget* hub, QWidget* parent = nullptr);
  ~QuickFactsForm() override;

  void getContextFromComboBox(int& contextMinutes, int& stepMinutes, int& buckets) const;
  void getDistanceUnitFromComboBox(double& factor, QString& unit) const;
  void getSpeedUnitFromComboBox(double& factor, QString& unit) const;
  // Text colour of a z-score cell: light grey when invalid, dark green above 1, dark magenta
  // below -1, the default otherwise.
  void highlightZScore(const ZScore::Value& z, QTableWidgetItem* item) const;

  QuickFactsIndividualForm* individualForm() const { return individual_.get(); }
  int selectedRow() const { return selectedRow_; }

 public slots:
  void receive_time(TimeClient* client, qint64 timestamp);
  void receive_time_selection_range(TimeClient* client, vector<time_range> selection);
  void region_changed();
  void structure_changed();
  void updateTimeSourceInfo();
  void updateStats();
  void setKeepOnTop(bool on);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void onSelectionChanged();
  void recompute();

  std::unique_ptr<Ui_QuickFactsForm> ui;
  IQuickFactsSource* source_;
  // Each shown track's per-pair figures, so a time step copies no fixes.
  QuickFactsPairsCache pairs_;
  const time_widget* hub_;
  bool geometrySaved_ = false;
  QRect savedGeometry_;
  bool currentTimeKnown_ = false;
  int64_t currentTime_ = 0;
  bool selectionKnown_ = false;
  time_range selection_{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  bool bracketKnown_ = false;
  time_range bracket_{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  int selectedRow_ = -1;
  bool adjustingRows_ = false;
  // Top level, without parent; goes with this window.
  std::unique_ptr<QuickFactsIndividualForm> individual_;
};
