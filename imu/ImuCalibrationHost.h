#pragma once
// What the calibration jobs need of the open studies and their tree. The main window
// implements it; the jobs only know the rows by pointer.
#include <memory>
#include <string>
#include <vector>

class BurstSpace;
class GuiGrouping;
class GuiSensor;
class mbstudy;

// One grouping row with the burst spaces (and their rows) that calibration reads or
// replaces; null where the grouping has none.
struct ImuGroupingSpaces {
  GuiGrouping* grouping = nullptr;
  std::string name;  // the grouping's key (UTF-8)
  mbstudy* study = nullptr;
  BurstSpace* magPrimary = nullptr;
  BurstSpace* quatPrimary = nullptr;
  BurstSpace* magDerived = nullptr;
  BurstSpace* quatDerived = nullptr;
  BurstSpace* eulerDerived = nullptr;
  GuiSensor* magPrimaryRow = nullptr;
  GuiSensor* quatPrimaryRow = nullptr;
  GuiSensor* magDerivedRow = nullptr;
  GuiSensor* quatDerivedRow = nullptr;
  GuiSensor* eulerDerivedRow = nullptr;
};

class IImuCalibrationHost {
 public:
  virtual ~IImuCalibrationHost();
  // Every grouping row of every open study, studies in ascending id order, rows in tree
  // order. GUI thread.
  virtual std::vector<ImuGroupingSpaces> scanGroupings() = 0;
  // The grouping the burst view shows (last selected in the tree); empty when none.
  virtual std::string activeGroupingName() = 0;
  // Tree changes, GUI thread: untick a row silently; take a derived space with its row out of
  // the study; add a new space with a row under the grouping (the study takes it); then let
  // the new rows get their check boxes.
  virtual void uncheckRow(GuiSensor* row) = 0;
  virtual void removeDerivedSpace(GuiSensor* row, mbstudy* study, BurstSpace* space) = 0;
  virtual void addDerivedSpace(GuiGrouping* grouping, mbstudy* study, std::unique_ptr<BurstSpace>& space) = 0;
  virtual void treeChangesDone() = 0;
};
