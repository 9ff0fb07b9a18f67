#pragma once
// A widget that shows the data of one grouping within a time context, fed by the
// InteractiveVisualisationDialog, and what the dialog needs of the window that opens it.
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "model/utils.h"

class BurstSpace;
class EventSpace;
class time_widget;

// Valid only during pushUpdate.
struct InteractiveVisualisationUpdate {
  EventSpace* eventSpace = nullptr;  // the grouping's event space, or null
  BurstSpace* burstSpace = nullptr;  // its primary acceleration burst space, or null
  time_range timeRange;              // the context; empty when the context is not available
};

class InteractiveVisualisation : public QWidget {
  Q_OBJECT
 public:
  explicit InteractiveVisualisation(QWidget* parent = nullptr);
  ~InteractiveVisualisation() override;

  virtual QString getDialogTitle() = 0;
  // New data; the dialog repaints the widget right after the call.
  virtual void pushUpdate(const InteractiveVisualisationUpdate& update) = 0;
};

// The opened studies and the time hub as the dialog sees them; the main window implements it.
class IInteractiveVisualisationHost {
 public:
  virtual ~IInteractiveVisualisationHost();
  // The time hub whose stored selection, region flag and bracket the dialog reads.
  virtual time_widget* timeHub() = 0;
  // The names of the checked grouping rows of every opened study, in ascending study id
  // order and, within a study, in row order.
  virtual std::vector<std::string> checkedGroupingNames() = 0;
  // The checked grouping rows of that name, in the same order, give through their checked
  // sensor rows the event space and the primary acceleration burst space; a later match
  // replaces an earlier one. Both stay null when nothing matches.
  virtual void gatherSpaces(const std::string& groupingName, EventSpace*& eventSpace, BurstSpace*& burstSpace) = 0;
};
