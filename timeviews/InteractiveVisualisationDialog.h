#pragma once
// A non-modal dialog that hosts one InteractiveVisualisation and keeps it fed: on every new
// time, selection, region or study structure it gathers the chosen grouping's event space,
// its primary acceleration burst space and the time range of the chosen context (current
// time, selection or bracket interval) and pushes them. It listens to the time hub and sends
// nothing to it. Ok, Cancel and closing delete the dialog, so a dialog the user dismissed
// never goes on computing.
#include <QDialog>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "model/utils.h"
#include "timeviews/TimeClient.h"

class IInteractiveVisualisationHost;
class InteractiveVisualisation;
class Ui_InteractiveVisualisationDialog;

class InteractiveVisualisationDialog : public QDialog {
  Q_OBJECT
 public:
  // The current-time context spans this much time up to the current time.
  static constexpr int64_t CURRENT_TIME_SPAN_MS = 300000;

  // Takes the host and the visualisation; pushes nothing yet.
  InteractiveVisualisationDialog(std::unique_ptr<IInteractiveVisualisationHost> host,
                                 InteractiveVisualisation* visualisation, QWidget* parent = nullptr);
  ~InteractiveVisualisationDialog() override;

  InteractiveVisualisation* getVisualisation() const { return visualisation; }
  // The context range of the current state, as pushed.
  time_range contextRange() const;

 public slots:
  void receive_time(TimeClient* client, qint64 timestamp);
  // Written with `vector`, the name the hub's string-based connections use.
  void receive_time_selection_range(TimeClient* client, vector<time_range> selection);
  void region_changed();
  void structure_changed();

 private:
  void updateTimeSourceInfo();
  void updateVisualisation();

  Ui_InteractiveVisualisationDialog* ui;
  std::unique_ptr<IInteractiveVisualisationHost> host;
  InteractiveVisualisation* visualisation;
  bool hasCurrentTime = false;
  int64_t currentTime = 0;
  bool hasSelection = false;
  int64_t selectionStart = std::numeric_limits<int64_t>::max();
  int64_t selectionEnd = std::numeric_limits<int64_t>::min();
  bool hasBracketInterval = false;
  int64_t bracketStart = std::numeric_limits<int64_t>::max();
  int64_t bracketEnd = std::numeric_limits<int64_t>::min();
};
