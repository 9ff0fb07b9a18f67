/*
 * Adds owned layers to the host map's lists on construction and takes them out on destruction. If
 * adding an overlay throws, the overlay reference undoes any partial append. The pick-layer
 * reference logs each add and remove to standard error.
 */
#include "map/ILayerRef.h"

#include <algorithm>
#include <iostream>

namespace {
template <class T>
void removeAll(std::vector<T*>& list, T* p) {
  // Erase-remove drops every occurrence of p, so a duplicated entry leaves no stale address.
  list.erase(std::remove(list.begin(), list.end(), p), list.end());
}
}  // namespace

ILayerHost::~ILayerHost() = default;
void ILayerHost::layerRemoved(layer const*) {}

LayerRef::LayerRef(ILayerHost& map, std::unique_ptr<layer> l) : LayerRef(map, std::move(l), false) {}

LayerRef::LayerRef(ILayerHost& map, std::unique_ptr<layer> l, bool bottom) : map_(map), layer_(std::move(l)) {
  // If the insertion throws, layer_ deletes the layer and no list holds its address.
  std::vector<layer*>& list = map_.layerList();
  if (bottom)
    list.insert(list.begin(), layer_.get());
  else
    list.push_back(layer_.get());
}

LayerRef::~LayerRef() {
  // The layer leaves the list before layerRemoved is told. Both happen before layer_ deletes the
  // layer.
  removeAll(map_.layerList(), layer_.get());
  map_.layerRemoved(layer_.get());
}

BaseLayerOverlayLayerRef::BaseLayerOverlayLayerRef(ILayerHost& map, std::unique_ptr<layer> l)
    : map_(map), layer_(std::move(l)) {
  try {
    map_.addBaseLayerOverlay(layer_.get());
  } catch (...) {
    // The append may have happened before the failure: no list may keep the address of the
    // layer that layer_ is about to delete.
    try {
      map_.removeBaseLayerOverlay(layer_.get());
    } catch (...) {
    }
    // The original exception is rethrown; a failure in the cleanup itself is swallowed so that it
    // cannot replace it.
    throw;
  }
}

BaseLayerOverlayLayerRef::~BaseLayerOverlayLayerRef() { map_.removeBaseLayerOverlay(layer_.get()); }

Ref<PickLayer>::Ref(ILayerHost& map, std::unique_ptr<PickLayer> l) : map_(&map), layer_(std::move(l)) {
  std::cerr << "addPickLayer: " << static_cast<const void*>(layer_.get()) << std::endl;
  map_->pickLayerList().push_back(layer_.get());
}

Ref<PickLayer>::~Ref() {
  std::cerr << "removePickLayer: " << static_cast<const void*>(layer_.get()) << std::endl;
  removeAll(map_->pickLayerList(), layer_.get());
}

std::unique_ptr<ILayerRef> make_layer_ref(ILayerHost& map, std::unique_ptr<layer> l) {
  // With bottom false the layer is appended at the end, so it is painted last.
  return std::make_unique<LayerRef>(map, std::move(l), false);
}

std::unique_ptr<ILayerRef> make_layer_ref_bottom(ILayerHost& map, std::unique_ptr<layer> l) {
  // Inserted at index 0, which moves every other layer one paint position later.
  return std::make_unique<LayerRef>(map, std::move(l), true);
}

template <>
std::unique_ptr<Ref<PickLayer>> make_ref<PickLayer>(ILayerHost& map, std::unique_ptr<PickLayer>&& l) {
  return std::make_unique<Ref<PickLayer>>(map, std::move(l));
}
