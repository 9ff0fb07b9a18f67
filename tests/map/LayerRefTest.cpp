// Layer registrations: order in the map's lists, removal on destruction, and no list left
// holding the address of a destroyed layer.
#include "map/ILayerRef.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Names of destroyed layers in the order their destructors ran; SetUp clears it, so each test sees
// only its own layers and can check that a layer dies with its reference, and in which order.
std::vector<std::string> g_destroyed;

// Smallest concrete layer: painting does nothing, and the destructor records the name so lifetimes
// can be checked.
class NamedLayer : public layer {
 public:
  explicit NamedLayer(std::string name) : name_(std::move(name)) {}
  ~NamedLayer() override { g_destroyed.push_back(name_); }
  void paint(QPainter&, QImage*, mercator_projection const&, int64_t, int64_t) override {}

 private:
  std::string name_;
};

// Pick layer that records "pick" when destroyed; both pick overloads are no-ops, because only
// registration and lifetime are checked.
class NamedPickLayer : public PickLayer {
 public:
  ~NamedPickLayer() override { g_destroyed.push_back("pick"); }
  void pick(mercator_projection const&, int64_t, int64_t, PickState&) override {}
  void pick(mercator_projection const&, int64_t, int64_t, DragStartPickState&) override {}
};

// The layer lists of a map, and a record of the overlay calls.
class FakeMap : public ILayerHost {
 public:
  // Hands out the fake's own vectors by reference, so whatever a reference adds or removes through
  // the host is visible directly in layers and pickLayers.
  std::vector<layer*>& layerList() override { return layers; }
  std::vector<PickLayer*>& pickLayerList() override { return pickLayers; }
  // The entry is appended and the recompute counted before the optional throw, so even a failed
  // registration leaves the layer in overlays; the failure test then shows that the reference
  // takes it out again.
  void addBaseLayerOverlay(layer* l) override {
    overlays.push_back(l);
    ++recalcs;
    // One-shot failure: the flag is reset before throwing, so only the next registration fails.
    if (failNextOverlay) {
      failNextOverlay = false;
      throw std::runtime_error("recompute failed");
    }
  }
  // Erases only the first matching entry, and counts a recompute even when the layer was not
  // found.
  void removeBaseLayerOverlay(layer* l) override {
    auto it = std::find(overlays.begin(), overlays.end(), l);
    if (it != overlays.end())
      overlays.erase(it);
    ++recalcs;
  }

  std::vector<layer*> layers;
  std::vector<PickLayer*> pickLayers;
  std::vector<layer*> overlays;
  // Number of overlay add and remove calls, each one a recompute of the base layer.
  int recalcs = 0;
  bool failNextOverlay = false;
};

class LayerRefTest : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed.clear(); }
  FakeMap map;
};

// make_layer_ref appends to the end of layerList and make_layer_ref_bottom puts its layer at the
// front: first, then second, then third at the bottom gives {third, first, second}.
TEST_F(LayerRefTest, TopAndBottomRegistrationsGiveThePaintOrder) {
  auto first = std::make_unique<NamedLayer>("first");
  auto second = std::make_unique<NamedLayer>("second");
  auto third = std::make_unique<NamedLayer>("third");
  layer* p1 = first.get();
  layer* p2 = second.get();
  layer* p3 = third.get();
  auto r1 = make_layer_ref(map, std::move(first));
  auto r2 = make_layer_ref(map, std::move(second));
  auto r3 = make_layer_ref_bottom(map, std::move(third));
  EXPECT_EQ(map.layers, (std::vector<layer*>{p3, p1, p2}));

  r1.reset();  // the others keep their order; the layer dies with its reference
  EXPECT_EQ(map.layers, (std::vector<layer*>{p3, p2}));
  EXPECT_EQ(g_destroyed, std::vector<std::string>{"first"});
  r3.reset();
  r2.reset();
  EXPECT_TRUE(map.layers.empty());
  // The later resets destroy third and then second, in that order.
  EXPECT_EQ(g_destroyed, (std::vector<std::string>{"first", "third", "second"}));
}

TEST_F(LayerRefTest, DestroyingAReferenceRemovesEveryOccurrence) {
  auto l = std::make_unique<NamedLayer>("dup");
  layer* p = l.get();
  // The host's address only gives a distinct pointer value that the list comparison can tell
  // apart.
  layer* other = reinterpret_cast<layer*>(&map);  // a foreign entry that must survive
  {
    LayerRef ref(map, std::move(l), false);
    // The layer is pushed again after construction, so the list holds p twice with a foreign entry
    // between; leaving the scope must remove both copies and keep other.
    map.layers.push_back(other);
    map.layers.push_back(p);
  }
  EXPECT_EQ(map.layers, std::vector<layer*>{other});
}

TEST_F(LayerRefTest, BaseLayerOverlayRegistersAndUnregistersWithRecompute) {
  auto l = std::make_unique<NamedLayer>("overlay");
  layer* p = l.get();
  {
    // An overlay reference registers through addBaseLayerOverlay alone and leaves layerList empty:
    // one recompute on adding and a second on removal.
    BaseLayerOverlayLayerRef ref(map, std::move(l));
    EXPECT_EQ(map.overlays, std::vector<layer*>{p});
    EXPECT_EQ(map.recalcs, 1);
    EXPECT_TRUE(map.layers.empty());
  }
  EXPECT_TRUE(map.overlays.empty());
  EXPECT_EQ(map.recalcs, 2);
  EXPECT_EQ(g_destroyed, std::vector<std::string>{"overlay"});
}

TEST_F(LayerRefTest, FailedOverlayRegistrationDestroysTheLayerAndLeavesNoDanglingEntry) {
  map.failNextOverlay = true;
  // The host's exception leaves the constructor, yet the layer is still destroyed and no entry
  // stays in overlays.
  EXPECT_THROW(BaseLayerOverlayLayerRef(map, std::make_unique<NamedLayer>("broken")), std::runtime_error);
  EXPECT_EQ(g_destroyed, std::vector<std::string>{"broken"});
  EXPECT_TRUE(map.overlays.empty());
}

TEST_F(LayerRefTest, PickLayerReference) {
  auto pick = std::make_unique<NamedPickLayer>();
  PickLayer* p = pick.get();
  // make_ref for a PickLayer registers it in pickLayerList, and get() returns the registered raw
  // pointer.
  auto ref = make_ref<PickLayer>(map, std::move(pick));
  EXPECT_EQ(map.pickLayers, std::vector<PickLayer*>{p});
  EXPECT_EQ(ref->get(), p);
  ref.reset();
  EXPECT_TRUE(map.pickLayers.empty());
  EXPECT_EQ(g_destroyed, std::vector<std::string>{"pick"});
}

// Defaults of the base layer class: not tiled, maximum level -1 and category "*".
TEST_F(LayerRefTest, LayerDefaults) {
  NamedLayer l("plain");
  EXPECT_FALSE(l.isTiled());
  EXPECT_EQ(l.getMaxLevel(), -1);
  EXPECT_EQ(l.getCategory(), "*");
}

}  // namespace
