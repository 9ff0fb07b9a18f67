#pragma once
#include <QColor>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/bounding_box.h"
#include "model/GpsData.h"
#include "model/Identity.h"

class DoubleAttribute;
class Attribute;
class EventSpaceModificationStack;

// The GPS track of one grouping: fixes in ascending time order with a timestamp index,
// bounding box and time range, and auxiliary value columns ("slots"), one per attribute
// descriptor, addressed by the descriptor's address.
//
// Built whole on a loading thread, then used on the GUI thread; no locks.
class EventSpace {
 public:
  using AuxProperties = std::map<std::string, std::string>;

  // Takes over every fix of `events` (the caller's vector is left holding null pointers)
  // and sorts them by timestamp. Equal timestamps keep their input order.
  EventSpace(std::vector<std::unique_ptr<GpsData>>& events, const std::string& groupingName,
             const std::string& fileName);

  // The fixes of a space sorted and indexed: the costly part of making a space, free of
  // traces and shared state, so a loader may make those of several tracks side by side.
  struct SortedFixes {
    explicit SortedFixes(std::vector<std::unique_ptr<GpsData>>& events);  // takes over as above
    std::vector<std::unique_ptr<GpsData>> events;
    std::vector<GpsData*> eventPtrs;
    std::vector<int64_t> timestamps;
    double minLongitude, minLatitude, maxLongitude, maxLatitude;
    int64_t firstTimestamp, lastTimestamp;
  };
  EventSpace(SortedFixes&& fixes, const std::string& groupingName, const std::string& fileName);
  ~EventSpace();
  EventSpace(const EventSpace&) = delete;
  EventSpace& operator=(const EventSpace&) = delete;

  Identity getIdentity() const { return identity_; }
  const std::string& getGroupingName() const { return groupingName_; }
  const std::string& getFileName() const { return fileName_; }

  int getNumEvents() const { return int(timestamps_.size()); }
  const GpsData& getEvent(int i) const { return *eventPtrs_[size_t(i)]; }
  // The fixes in time order (non-owning pointers).
  const std::vector<GpsData*>& getEvents() const { return eventPtrs_; }
  // The fixes' timestamps in the same order.
  const std::vector<int64_t>& getTimestamps() const { return timestamps_; }

  // Empty state: largest finite double as minima, its negative as maxima.
  double getMinLongitude() const { return minLongitude_; }
  double getMinLatitude() const { return minLatitude_; }
  double getMaxLongitude() const { return maxLongitude_; }
  double getMaxLatitude() const { return maxLatitude_; }
  bounding_box getBoundingBox() const { return {minLongitude_, minLatitude_, maxLongitude_, maxLatitude_}; }
  // INT64_MAX and INT64_MIN for a space without fixes.
  int64_t getFirstTimestamp() const { return firstTimestamp_; }
  int64_t getLastTimestamp() const { return lastTimestamp_; }

  // The fix in force at time t: the first fix stamped exactly t, else the last one before
  // t; -1 when t precedes the first fix or there are no fixes.
  int findEventNoByTime(int64_t t) const;

  EventSpaceModificationStack* getModificationStack() const { return modificationStack_.get(); }

  // Auxiliary slots; entry k of each vector belongs to slot k.
  int getNumAuxiliaryAttributes() const { return int(auxAttributes_.size()); }
  const std::vector<const DoubleAttribute*>& getAuxiliaryAttributes() const { return auxAttributes_; }
  const std::vector<std::vector<char>>& getAuxiliaryValid() const { return auxValid_; }
  const std::vector<std::vector<double>>& getAuxiliaryValues() const { return auxValues_; }
  const std::vector<double>& getAuxiliaryMin() const { return auxMin_; }
  const std::vector<double>& getAuxiliaryMax() const { return auxMax_; }
  const std::vector<AuxProperties>& getAuxiliaryProperties() const { return auxProperties_; }
  // The slot of a descriptor, -1 when it has none.
  int findAuxiliaryIndex(const Attribute* attribute) const;
  // Raised by every change of the slots, so readers may cache slot indices.
  uint64_t getAuxiliaryVersion() const { return auxVersion_; }

  // The same invalid colour for every slot.
  const QColor& getAuxiliaryAttributeColor(int index) const;

  // Throws std::invalid_argument "auxiliary data with name already exists" or
  // "auxiliary data has wrong size"; the space is unchanged then.
  void addAuxiliaryData(const DoubleAttribute& attribute, const std::vector<char>& valid,
                        const std::vector<double>& values);
  // The same, taking over the columns: a large study then holds each column once. On a throw
  // the arguments are left as they were.
  void addAuxiliaryData(const DoubleAttribute& attribute, std::vector<char>&& valid, std::vector<double>&& values);
  // Replaces the slot (the new one goes last) with every fix valid. A wrong size throws
  // before anything is touched, so the existing slot stays.
  void addOrReplaceAuxiliaryData(const DoubleAttribute& attribute, const std::vector<double>& values);
  void removeAuxiliaryData(const DoubleAttribute& attribute);

 private:
  void auxiliaryDataChanged();

  Identity identity_;
  std::string groupingName_;
  std::string fileName_;
  std::vector<std::unique_ptr<GpsData>> events_;
  std::vector<GpsData*> eventPtrs_;
  std::vector<int64_t> timestamps_;
  double minLongitude_;
  double minLatitude_;
  double maxLongitude_;
  double maxLatitude_;
  int64_t firstTimestamp_;
  int64_t lastTimestamp_;
  std::vector<const DoubleAttribute*> auxAttributes_;
  std::vector<std::vector<char>> auxValid_;
  std::vector<std::vector<double>> auxValues_;
  std::vector<double> auxMin_;
  std::vector<double> auxMax_;
  std::vector<AuxProperties> auxProperties_;
  uint64_t auxVersion_ = 0;
  std::unique_ptr<EventSpaceModificationStack> modificationStack_;
};
