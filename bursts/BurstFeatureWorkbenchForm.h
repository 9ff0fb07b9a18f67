#pragma once
// A window for trying the burst calculations on single bursts: burst thumbnails on the left,
// the burst plot and the chosen features in the middle, Calculate and the result table on
// the right. Every feature of the list runs on the shown burst; each scalar and vector output
// becomes a table row and the vector outputs are overlaid under the burst plot.
//
// The host decides which bursts to offer: it hands them over with pushBurstDataToList (the
// burst view can push its current burst there; the two "Pull" buttons are left for such a
// host to connect). The bursts are not owned and must outlive the form.
#include <QWidget>

#include <memory>
#include <vector>

class BurstData;
class BurstPainter;
class FeatureContent;
class FeatureWidget;
class QListWidgetItem;
namespace Ui {
class BurstFeatureWorkbenchForm;
}

class BurstFeatureWorkbenchForm : public QWidget {
  Q_OBJECT
 public:
  explicit BurstFeatureWorkbenchForm(QWidget* parent = nullptr);
  ~BurstFeatureWorkbenchForm() override;

  // Appends the burst to the list with its thumbnail.
  void pushBurstDataToList(const BurstData* burst);

  Ui::BurstFeatureWorkbenchForm& form() { return *ui_; }
  BurstPainter* burstPainter() const { return painter_; }
  // The frames of the feature list, top to bottom.
  std::vector<FeatureWidget*> featureFrames() const;

 public slots:
  void on_pushButtonCalculate_clicked();

 private slots:
  void on_comboBoxFeatures_currentIndexChanged(int index);
  void on_listWidgetBursts_itemClicked(QListWidgetItem* item);

 private:
  // The feature of a combo-box index, new; null for another index.
  static std::unique_ptr<QWidget> makeFeature(int index, FeatureContent** content);

  std::unique_ptr<Ui::BurstFeatureWorkbenchForm> ui_;
  std::vector<const BurstData*> bursts_;
  BurstPainter* painter_ = nullptr;
};
