#pragma once
// The features of the burst feature workbench: each is a small parameter panel that supplies
// one burst calculation and its input parameters, shown in a frame (FeatureWidget) of the
// workbench's feature list.
#include <QString>
#include <QWidget>

#include <memory>

#include "bursts/BurstCalculation.h"

class FeatureWidget;
namespace Ui {
class FeatureWidget;
class FeatureZScoreClipper;
}  // namespace Ui

// Features are widgets owned by their frame; they are never deleted through this interface.
class FeatureContent {
 public:
  virtual QString getName() = 0;
  // Puts the feature's panel into the frame, records it as the frame's feature and names it.
  virtual void install(FeatureWidget* frame) = 0;
  // Null when the calculation needs none.
  virtual std::unique_ptr<BurstCalculationInputParameters> getCalculationInputParameters() = 0;
  // Null for a feature without a calculation.
  virtual std::unique_ptr<BurstCalculation> getCalculation() = 0;

 protected:
  ~FeatureContent() = default;
};

// The frame of one feature: its name, "+" to keep it in the list when another feature is
// chosen (permanent), "-" to drop it again.
class FeatureWidget : public QWidget {
  Q_OBJECT
 public:
  explicit FeatureWidget(QWidget* parent = nullptr);
  ~FeatureWidget() override;

  void setName(const QString& name);
  void setContentWidget(QWidget* content);
  void setFeature(FeatureContent* feature) { feature_ = feature; }
  // What a feature's install does: its panel into the frame, itself as the frame's feature,
  // its name on the frame.
  void take(QWidget* panel, FeatureContent* feature);
  FeatureContent* feature() const { return feature_; }
  void setPermanent(bool permanent);
  bool isPermanent() const { return permanent_; }

 signals:
  void removeClicked();

 private slots:
  void on_toolButtonAdd_clicked();
  void on_toolButtonRemove_clicked();

 private:
  std::unique_ptr<Ui::FeatureWidget> ui_;
  FeatureContent* feature_ = nullptr;
  bool permanent_ = false;
};

// A feature whose panel is a single label.
class LabelFeature : public QWidget, public FeatureContent {
  Q_OBJECT
 public:
  LabelFeature(const QString& name, const QString& label);
  ~LabelFeature() override;
  QString getName() override { return name_; }
  void install(FeatureWidget* frame) override;
  std::unique_ptr<BurstCalculationInputParameters> getCalculationInputParameters() override { return nullptr; }

 private:
  QString name_;
};

class FeatureODBA : public LabelFeature {
  Q_OBJECT
 public:
  FeatureODBA();
  std::unique_ptr<BurstCalculation> getCalculation() override;
};

// Listed for choice; it supplies no calculation and contributes no results.
class FeatureMeanAcc : public LabelFeature {
  Q_OBJECT
 public:
  FeatureMeanAcc();
  std::unique_ptr<BurstCalculation> getCalculation() override { return nullptr; }
};

class FeatureHeartRate : public LabelFeature {
  Q_OBJECT
 public:
  FeatureHeartRate();
  std::unique_ptr<BurstCalculation> getCalculation() override;
};

class FeatureZScoreClipper : public QWidget, public FeatureContent {
  Q_OBJECT
 public:
  FeatureZScoreClipper();
  ~FeatureZScoreClipper() override;
  QString getName() override { return QStringLiteral("Z-Score Clipper"); }
  void install(FeatureWidget* frame) override;
  // (remove moving average, window size, limit) from the panel.
  std::unique_ptr<BurstCalculationInputParameters> getCalculationInputParameters() override;
  std::unique_ptr<BurstCalculation> getCalculation() override;
  Ui::FeatureZScoreClipper& form() { return *ui_; }

 private:
  std::unique_ptr<Ui::FeatureZScoreClipper> ui_;
};
