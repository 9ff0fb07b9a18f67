#pragma once
// What the rows of a geometry overlay in the study tree do: their context-menu actions colour
// the layer's shapes and the matching rows by the values of a field or by placemark name, and
// selecting a value row highlights the shapes that carry that value. Every colouring first
// resets all overlays and all their rows, so one colouring shows at a time.
#include <QColor>
#include <QString>

#include <string>

#include "geodata/CategoryColors.h"
#include "map/GuiLayer.h"

class AppState;
class LayerStateGeometryFile;
class QTreeWidgetItem;

// The window the rows live in: its overlay entries and its map.
class ILayerTreeHost {
 public:
  virtual ~ILayerTreeHost();
  virtual AppState* get_app_state() = 0;
  virtual void repaintMap() = 0;
};

class ActionFactoryUtils {
 public:
  struct DefaultColors {
    QColor color;
    double alpha;
  };
  // Opaque black at alpha 0.5: the shapes' colour after a reset.
  static DefaultColors defaultColors_;

  // name + " [" + value + "]", the text of a shape row.
  static std::string nodeName(const std::string& name, const std::string& value);
  // Every geometry overlay back to the default colour, every overlay row without colours.
  static void resetTreeAndGeometryColors(ILayerTreeHost* mainWindow);
};

class ActionFactoryColorByField : public GuiLayerActionFactory {
 public:
  // `treeItem` is the field's row, whose children are the field's value rows.
  ActionFactoryColorByField(ILayerTreeHost* mainWindow, const QString& text, LayerStateGeometryFile* layerState,
                            int fieldIndex, QTreeWidgetItem* treeItem, CategoryColors::Scheme scheme);
  QAction* createAction() override;
  // What the action does.
  void colorByField();

 private:
  ILayerTreeHost* mainWindow_;
  QString text_;
  LayerStateGeometryFile* layerState_;
  int fieldIndex_;
  QTreeWidgetItem* treeItem_;
  CategoryColors::Scheme scheme_;
};

class ActionFactoryColorByPlacemarkName : public GuiLayerActionFactory {
 public:
  // `treeItem` is the shapes row, whose children are the shape rows.
  ActionFactoryColorByPlacemarkName(ILayerTreeHost* mainWindow, LayerStateGeometryFile* layerState,
                                    QTreeWidgetItem* treeItem);
  QAction* createAction() override;
  // A fresh palette over the shape rows' texts in row order: equal texts share a colour.
  CategoryColors getColorMap() const;
  void colorByPlacemarkName();

 private:
  ILayerTreeHost* mainWindow_;
  LayerStateGeometryFile* layerState_;
  QTreeWidgetItem* treeItem_;
};

class LayerShapeHighlight : public GuiLayerEvent {
 public:
  LayerShapeHighlight(ILayerTreeHost* mainWindow, LayerStateGeometryFile* layerState, int fieldIndex,
                      const std::string& value);
  void trigger() override;

 private:
  ILayerTreeHost* mainWindow_;
  LayerStateGeometryFile* layerState_;
  int fieldIndex_;
  std::string value_;
};
