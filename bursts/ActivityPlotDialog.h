#pragma once
// The activity plot of one burst space in a scrollable window, with an Export button that
// saves the image. The image is rendered once, when the dialog is built; the dialog keeps no
// reference to the space, so it may outlive the study it was made from.
#include <QDialog>
#include <QImage>

#include <memory>

class BurstSpace;
class QFileDialog;
class QPushButton;
namespace Ui {
class activity_plot_dialog;
}

class activity_plot_dialog : public QDialog {
  Q_OBJECT
 public:
  // Renders the plot; the space's provider errors pass through.
  activity_plot_dialog(QWidget* parent, const BurstSpace& space, const QString& name);
  ~activity_plot_dialog() override;

  const QImage& image() const { return *image_; }
  QPushButton* exportButton() const { return exportButton_; }
  // The save dialog of the last Export click while it is open; null otherwise.
  QFileDialog* exportFileDialog() const;

  // Saves the image under the file name, its format following the name's suffix, through a
  // temporary file that replaces the old one only when complete. On failure a warning box
  // (a child of the dialog, not blocking) names the file and the reason; false then.
  bool exportImage(const QString& fileName);

 public slots:
  // Opens the save dialog ("activity-plot.png" preselected); the choice is saved when the
  // user accepts it.
  void handle_button_export_clicked();

 private:
  void exportChosen(QFileDialog* dialog);

  std::unique_ptr<Ui::activity_plot_dialog> ui_;
  std::unique_ptr<QImage> image_;
  QPushButton* exportButton_ = nullptr;
};
