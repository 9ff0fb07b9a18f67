#pragma once
// A button panel that asks for a base layer or an overlay by signal, and the base of the
// widgets that edit a layer's parameters.
#include <QString>
#include <QVariant>
#include <QWidget>

namespace Ui {
class MapLayers;
}

class MapLayers : public QWidget {
  Q_OBJECT
 public:
  explicit MapLayers(QWidget* parent = nullptr);
  ~MapLayers() override;

 signals:
  void showWindLayer();
  void showOSMBaseLayer();
  void showNDVIBaseLayer();
  void showSunElevationLayer();

 private slots:
  void on_showWindLayer_clicked();
  void on_pushButton_showOSMBaseLayer_clicked();
  void on_pushButton_showNDVIBaseLayer_clicked();
  void on_pushButton_showSunElevationLayer_clicked();

 private:
  Ui::MapLayers* ui;
};

class LayerWidget : public QWidget {
  Q_OBJECT
 public:
  ~LayerWidget() override;

 signals:
  // The layer parameter named `key` changed to `value`.
  void paramChanged(const QString& key, const QVariant& value);
};
