#pragma once
// The modal dialog in which the user sets up a segmentation run. It shows a parameter record
// and writes the user's choices back; it runs nothing itself.
#include <QDialog>
#include <QString>

#include <functional>
#include <set>
#include <string>

#include "app/AccSegmentationParameters.h"

class Ui_AccSegmentationDialog;

class AccSegmentationDialog : public QDialog {
  Q_OBJECT
 public:
  // The load button's file question and warning boxes; tests answer them at once.
  using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& path,
                                            const QString& filter)>;
  using Warner = std::function<void(QWidget* parent, const QString& title, const QString& text)>;

  explicit AccSegmentationDialog(QWidget* parent = nullptr);
  ~AccSegmentationDialog() override;

  void updateGui(AccSegmentationParameters const& p);
  void updateParameters(AccSegmentationParameters& p);
  void updateTotalNodes();
  bool inputValid();

  void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  void setWarner(Warner warner) { warn_ = std::move(warner); }

 public slots:
  void on_pushButton_LoadTrainedModel_clicked();

 private:
  // OK needs a valid prefix and a feature source; Cancel only the prefix rule's absence.
  void updateButtons();
  int sourceIndex(BurstSpaceType type) const;

  Ui_AccSegmentationDialog* ui;
  std::set<BurstSpaceType> availableFeatureSources_;
  std::string saveModelAfterTrainingFile_;
  bool useTrainedModel_ = false;
  std::string useTrainedModelFile_;
  FileChooser chooseFile_;
  Warner warn_;
};
