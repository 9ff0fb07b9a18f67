#pragma once
// The base layers the "Layer" menu chooses from. The four picture layers are made with the
// window; the three that follow the current time are made on their first choice, bound to
// the window's time hub, and kept (with their caches) while the window lives. The window
// owns them, so each window's monthly layers read its own hub.
#include <memory>

#include "map/BaseLayers.h"
#include "map/EnvironmentBaseLayers.h"

struct BaseLayerSet {
  BaseLayerOSMImpl g_baseLayerOSM{"osm-xx"};
  BaseLayerAzureMapsImpl g_baseLayerAzureMapsRoad{AzureMapsTileSet::road};
  BaseLayerAzureMapsImpl g_baseLayerAzureMapsArial{AzureMapsTileSet::aerial};
  BaseLayerBmngImpl g_baseLayerBmng{"bmng-xx"};
  std::unique_ptr<BaseLayerBmngFullImpl> g_baseLayerBmngFull;
  std::unique_ptr<BaseLayerNdviImpl> g_baseLayerNDVI;
  std::unique_ptr<BaseLayerModisChlorophyllImpl> g_baseLayerModisChlorophyllInSeaWater;
};
