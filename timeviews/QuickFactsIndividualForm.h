#pragma once
// The "Individual QuickFacts" window: the grouping selected in the quick-facts table, the
// five speed figures of each bucket as a table and as a box plot. A right click on the plot
// saves it as PNG.
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

#include "app/BoxPlot.h"
#include "timeviews/QuickFactsStatistics.h"

class Ui_QuickFactsIndividualForm;

// Paints its box-plot model on white; keeps the geometry of its window across hiding.
class BoxPlotPaintPanel : public QWidget {
  Q_OBJECT
 public:
  explicit BoxPlotPaintPanel(QWidget* parent = nullptr);
  void setModel(const BoxPlotModel& model);
  void clearModel();
  const BoxPlotModel& model() const { return model_; }
  // Offers to save a picture of the panel as "boxplot".
  void snapshot();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool geometrySaved_ = false;
  QRect savedGeometry_;
  BoxPlotModel model_;
};

class QuickFactsIndividualForm : public QWidget {
  Q_OBJECT
 public:
  explicit QuickFactsIndividualForm(QWidget* parent = nullptr);
  ~QuickFactsIndividualForm() override;

  // step: the bucket step's text ("8h"); unit: the speed unit label.
  void updateStats(const QString& step, const QString& unit, const QuickFactsData& data, const BoxPlotModel& model);
  void clearStats();
  BoxPlotPaintPanel* panel() const { return panel_; }

 public slots:
  void setKeepOnTop(bool on);

 private:
  std::unique_ptr<Ui_QuickFactsIndividualForm> ui;
  BoxPlotPaintPanel* panel_;
};
