/*
 * Turns each button click into the matching request signal. The generated form is built in the
 * constructor and deleted in the destructor.
 */
#include "map/MapLayers.h"

#include <iostream>

#include "ui_MapLayers.h"

MapLayers::MapLayers(QWidget* parent) : QWidget(parent), ui(new Ui::MapLayers) { ui->setupUi(this); }

MapLayers::~MapLayers() { delete ui; }

void MapLayers::on_showWindLayer_clicked() {
  // Of the four handlers, only this one also logs the click.
  std::cerr << "on_showWindLayer_clicked" << std::endl;
  emit showWindLayer();
}

void MapLayers::on_pushButton_showOSMBaseLayer_clicked() { emit showOSMBaseLayer(); }
void MapLayers::on_pushButton_showNDVIBaseLayer_clicked() { emit showNDVIBaseLayer(); }
void MapLayers::on_pushButton_showSunElevationLayer_clicked() { emit showSunElevationLayer(); }

LayerWidget::~LayerWidget() = default;
