#pragma once
// Owning registrations of layers on the map. A layer lives exactly as long as its reference;
// destroying the reference takes the layer off the map and deletes it. Every reference must
// be destroyed before the map it is registered on: the map never deletes layers itself.
//
//   std::unique_ptr<ILayerRef> ref = make_layer_ref(map, std::make_unique<MyLayer>(...));
//   auto pick = make_ref<PickLayer>(map, std::make_unique<MyPickLayer>(...));
//   map.update();   // registering does not repaint
#include "map/layer.h"

#include <memory>
#include <vector>

// The layer lists of a map, as the references see them; the map widget implements it.
class ILayerHost {
 public:
  virtual ~ILayerHost();
  // The layers above the base layer and its overlays, in paint order (first painted first).
  virtual std::vector<layer*>& layerList() = 0;
  virtual std::vector<PickLayer*>& pickLayerList() = 0;
  // Appends / removes the first occurrence, then recomputes the map's deepest level.
  virtual void addBaseLayerOverlay(layer* overlay) = 0;
  virtual void removeBaseLayerOverlay(layer* overlay) = 0;
  // Told after a layer left the layer list, before it is destroyed.
  virtual void layerRemoved(layer const* l);
};

class ILayerRef {
 public:
  virtual ~ILayerRef() = default;
};

// A layer in the map's layer list: appended on top, or inserted at the bottom.
class LayerRef : public ILayerRef {
 public:
  LayerRef(ILayerHost& map, std::unique_ptr<layer> l);
  LayerRef(ILayerHost& map, std::unique_ptr<layer> l, bool bottom);
  ~LayerRef() override;
  LayerRef(const LayerRef&) = delete;
  LayerRef& operator=(const LayerRef&) = delete;

  layer* get() const { return layer_.get(); }

 private:
  ILayerHost& map_;
  std::unique_ptr<layer> layer_;
};

// A layer registered as an overlay of the map's base layer.
class BaseLayerOverlayLayerRef : public ILayerRef {
 public:
  BaseLayerOverlayLayerRef(ILayerHost& map, std::unique_ptr<layer> l);
  ~BaseLayerOverlayLayerRef() override;
  BaseLayerOverlayLayerRef(const BaseLayerOverlayLayerRef&) = delete;
  BaseLayerOverlayLayerRef& operator=(const BaseLayerOverlayLayerRef&) = delete;

  layer* get() const { return layer_.get(); }

 private:
  ILayerHost& map_;
  std::unique_ptr<layer> layer_;
};

template <class T>
class Ref;

// A pick layer in the map's pick-layer list.
template <>
class Ref<PickLayer> {
 public:
  Ref(ILayerHost& map, std::unique_ptr<PickLayer> l);
  ~Ref();
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  PickLayer* get() const { return layer_.get(); }

 private:
  ILayerHost* map_;
  std::unique_ptr<PickLayer> layer_;
};

// On top of the layer list (painted last of the list).
std::unique_ptr<ILayerRef> make_layer_ref(ILayerHost& map, std::unique_ptr<layer> l);
// At position 0 of the list: right after the base layer and its overlays.
std::unique_ptr<ILayerRef> make_layer_ref_bottom(ILayerHost& map, std::unique_ptr<layer> l);

template <class T>
std::unique_ptr<Ref<T>> make_ref(ILayerHost& map, std::unique_ptr<T>&& l);

template <>
std::unique_ptr<Ref<PickLayer>> make_ref<PickLayer>(ILayerHost& map, std::unique_ptr<PickLayer>&& l);
