#pragma once
// The report viewer: one row per data source plus "<Group>" for the reports over all sources;
// the selected row's reports are built one at a time, when they come into view.
#include <QWidget>

#include <memory>
#include <vector>

#include "reports/ReportDataSource.h"

class Ui_ReportViewerDialog;

class ReportViewerDialog : public QWidget {
  Q_OBJECT
 public:
  // Moves the factories out of `factories` and copies the sources.
  ReportViewerDialog(std::vector<std::unique_ptr<ReportGeneratorFactory>>& factories,
                     const ReportDataSources& sources, QWidget* parent = nullptr);
  ~ReportViewerDialog() override;

  // Builds and shows report `current` of the selected row; a throwing generator shows its
  // error in place of the report.
  void showReport();

 signals:
  void closeRequested();

 private:
  void selectionChanged();
  void previousReport();
  void nextReport();

  Ui_ReportViewerDialog* ui;
  std::vector<std::unique_ptr<ReportGeneratorFactory>> factories;
  ReportDataSources dataSources;
  std::vector<ReportItem> reportItems;
  ReportItem currentItem;
};
