#pragma once
// What the quick-facts window needs of the main window, which knows the opened studies and
// the study tree: the GPS tracks of the ticked sensor rows.
#include <string>
#include <vector>

class EventSpace;

struct QuickFactsTrack {
  std::string name;                     // UTF-8 name of the grouping row
  const EventSpace* track = nullptr;    // never null; owned by the study
};

class IQuickFactsSource {
 public:
  virtual ~IQuickFactsSource();
  // In study order (ascending ids), then grouping rows and their sensor rows in tree order.
  virtual std::vector<QuickFactsTrack> quickFactsTracks() = 0;
};
