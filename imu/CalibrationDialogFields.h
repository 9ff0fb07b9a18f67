#pragma once
// What the two calibration dialogs share: the mapping of the restrict, clear, pass and
// percentage controls, and number fields that accept only numbers in the C locale.
#include <cstdint>
#include <vector>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;

struct CalibrationDialogFields {
  QCheckBox* restrictToSelection;
  QCheckBox* clearTarget;
  QRadioButton* onePass;
  QRadioButton* twoPasses;
  QLineEdit* percentOutliers;

  // Passes 1 checks "One Pass", 2 "Two Passes"; any other value checks neither.
  void show(bool restrict, bool clear, int32_t passes, double percent) const;
  // Passes 1, 2, or -1 when neither is checked.
  void read(bool& restrict, bool& clear, int32_t& passes, double& percent) const;
};

// A number in general format with 6 significant digits ("0.000123457").
void CalibrationDialog_setNumber(QLineEdit* edit, double value);
// The edit's text as a C-locale number (surrounding blanks ignored); 0.0 when it is none,
// which the guard below keeps from being accepted.
double CalibrationDialog_number(const QLineEdit* edit);
// Validates the edits as C-locale numbers and keeps the box's OK button disabled while one
// of them does not convert.
void CalibrationDialog_guardNumbers(QDialogButtonBox* box, const std::vector<QLineEdit*>& edits);
