#pragma once
// The report dialog: period and report kinds of a run, read from and written to a
// ReportDialogModel. Ok stays disabled while the chosen period's fields do not read.
#include <QDialog>
#include <QString>

#include <cstdint>

#include "reports/ReportDialogModel.h"

class Ui_ReportDialog;
class WindowAsker;

class ReportDialog : public QDialog {
  Q_OBJECT
 public:
  // `asker` answers the model-file chooser; null: the real file dialog.
  explicit ReportDialog(QWidget* parent = nullptr, WindowAsker* asker = nullptr);
  ~ReportDialog() override;

  void toGui(const ReportDialogModel& model);
  void toModel(ReportDialogModel& model);
  void enableAbsoluteRange();
  void enableRelativeRange();
  void selectAllReportItems(bool state);
  QString selectPendSomModelFile();

  // Why Ok is disabled; empty while the active period reads.
  QString periodProblem() const;

  // The date helpers of the period fields: a UTC date as "yyyy-MM-dd"; the UTC midnight of
  // such a date, -1 when the text is no real date in that form.
  static QString MillisToDate(int64_t millis);
  static int64_t DateToMillis(const QString& date);

 private:
  void updateOkButton();

  Ui_ReportDialog* ui;
  WindowAsker* asker_;
};
