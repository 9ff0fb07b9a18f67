/*
 * Moves calibration settings between plain values and dialog controls, and formats and parses
 * number fields in the C locale. It also keeps a dialog's OK button enabled only while every
 * guarded field holds a number.
 */
#include "imu/CalibrationDialogFields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {
bool converts(const QLineEdit* edit) {
  bool ok = false;
  // QString::toDouble reads the C locale: a decimal point, no group separators.
  edit->text().trimmed().toDouble(&ok);
  return ok;
}
}  // namespace

void CalibrationDialogFields::show(bool restrict, bool clear, int32_t passes, double percent) const {
  restrictToSelection->setChecked(restrict);
  clearTarget->setChecked(clear);
  // The two buttons exclude each other; to show "neither" the exclusion is lifted briefly.
  const bool exclusive = onePass->autoExclusive();
  onePass->setAutoExclusive(false);
  twoPasses->setAutoExclusive(false);
  // Any passes value other than 1 or 2 leaves both buttons unchecked.
  onePass->setChecked(passes == 1);
  twoPasses->setChecked(passes == 2);
  onePass->setAutoExclusive(exclusive);
  twoPasses->setAutoExclusive(exclusive);
  CalibrationDialog_setNumber(percentOutliers, percent);
}

void CalibrationDialogFields::read(bool& restrict, bool& clear, int32_t& passes, double& percent) const {
  restrict = restrictToSelection->isChecked();
  clear = clearTarget->isChecked();
  passes = onePass->isChecked() ? 1 : twoPasses->isChecked() ? 2 : -1;
  percent = CalibrationDialog_number(percentOutliers);
}

void CalibrationDialog_setNumber(QLineEdit* edit, double value) { edit->setText(QString::number(value, 'g', 6)); }

double CalibrationDialog_number(const QLineEdit* edit) {
  bool ok = false;
  const double v = edit->text().trimmed().toDouble(&ok);
  return ok ? v : 0.0;
}

void CalibrationDialog_guardNumbers(QDialogButtonBox* box, const std::vector<QLineEdit*>& edits) {
  // Matches the whole text, such as "12", "1.", ".5" or " -3e4 ". The validator still allows
  // partial input like "-" or "1e" while typing, which is why converts is checked as well.
  static const QRegularExpression number(QStringLiteral(R"(\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*)"));
  // Captures box and edits by value, so the handler stays valid after this call returns.
  auto update = [box, edits] {
    bool all = true;
    for (const QLineEdit* e : edits) all = all && converts(e);
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setEnabled(all);
  };
  for (QLineEdit* e : edits) {
    e->setValidator(new QRegularExpressionValidator(number, e));
    QObject::connect(e, &QLineEdit::textChanged, box, update);
  }
  // Sets the button's state for the initial texts before any edit is made.
  update();
}
