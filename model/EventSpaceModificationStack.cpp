/*
 * Keeps an ordered list of layers over an event space, with the input layer first and each later
 * layer evaluated on the one below it. layerTokens_ records each layer's cache token as of its
 * last evaluation. ensureLayerConsistency re-evaluates any layer whose token changed or was reset,
 * together with every layer above it, and renews stackToken_ whenever it evaluates. Adding or
 * removing layers clears the tokens, and an access object runs the check before taking the top
 * layer.
 */
#include "model/EventSpaceModificationStack.h"

#include <iostream>

#include "model/EventSpaceModificationLayerInputImpl.h"

std::atomic<int64_t> EventSpaceModificationLayerCacheToken::counter_{0};

std::ostream& operator<<(std::ostream& os, const EventSpaceModificationLayerCacheToken& t) { return os << t.value(); }

EventSpaceModificationLayer::~EventSpaceModificationLayer() = default;

// Layers that do not override this count as reading every column, so any column change
// re-evaluates them.
bool EventSpaceModificationLayer::readsAuxiliaryColumn(const Attribute*) const { return true; }

EventSpaceModificationStack::EventSpaceModificationStack(EventSpace* eventSpace) : eventSpace_(eventSpace) {
  std::cerr << "EventSpaceModificationStack: eventSpace=" << static_cast<const void*>(eventSpace) << std::endl;
  layers_.push_back(std::make_unique<EventSpaceModificationLayerInputImpl>(eventSpace));
}

EventSpaceModificationStack::~EventSpaceModificationStack() = default;

bool EventSpaceModificationStack::hasLayer(const std::string& name) const {
  for (const auto& l : layers_)
    if (l->getName() == name) return true;
  return false;
}

EventSpaceModificationLayer* EventSpaceModificationStack::getLayer(const std::string& name) {
  for (const auto& l : layers_)
    if (l->getName() == name) return l.get();
  return nullptr;
}

void EventSpaceModificationStack::addLayer(std::unique_ptr<EventSpaceModificationLayer>&& layer) {
  // Clearing makes the token count differ from the layer count, so the next check evaluates every
  // layer.
  layerTokens_.clear();
  layers_.push_back(std::move(layer));
}

void EventSpaceModificationStack::removeLayer(const std::string& name) {
  layerTokens_.clear();
  for (auto it = layers_.begin(); it != layers_.end(); ++it) {
    if ((*it)->getName() == name) {
      // Only the first layer with the name is removed.
      layers_.erase(it);
      return;
    }
  }
}

void EventSpaceModificationStack::invalidateLayerConsistency() { layerTokens_.clear(); }

void EventSpaceModificationStack::auxiliaryColumnChanged(const Attribute* attribute) {
  // Tokens not yet taken mean every layer is evaluated at the next read anyway.
  if (layerTokens_.size() != layers_.size()) return;
  for (size_t i = 0; i < layers_.size(); ++i) {
    // The lowest reader and every layer above it lose their tokens; layers below it keep theirs.
    if (!layers_[i]->readsAuxiliaryColumn(attribute)) continue;
    for (size_t j = i; j < layers_.size(); ++j) layerTokens_[j] = EventSpaceModificationLayerCacheToken();
    return;
  }
}

void EventSpaceModificationStack::ensureLayerConsistency() {
  if (layerTokens_.size() != layers_.size()) layerTokens_.assign(layers_.size(), EventSpaceModificationLayerCacheToken());
  const EventSpaceModificationLayerCacheToken notEvaluated;
  for (size_t i = 0; i < layers_.size(); ++i) {
    EventSpaceModificationLayer* layer = layers_[i].get();
    if (layerTokens_[i] != notEvaluated && layerTokens_[i] == layer->getCacheToken()) continue;
    // Renewed before evaluating, so even a failed evaluation leaves a token no cache has seen.
    stackToken_ = EventSpaceModificationLayerCacheToken::make();
    // The input layer has nothing below it and is not evaluated, but its token is still recorded.
    if (i != 0) layer->evaluate(layers_[i - 1].get());
    layerTokens_[i] = layer->getCacheToken();
    // Layers above were built on the old output, so they must be evaluated again.
    for (size_t j = i + 1; j < layers_.size(); ++j) layerTokens_[j] = notEvaluated;
  }
}

EventSpaceModificationStackAccess::EventSpaceModificationStackAccess(EventSpaceModificationStack* stack)
    : stack_(stack), top_(nullptr) {
  stack->ensureLayerConsistency();
  top_ = stack->getTopLayer();
  token_ = stack->getStackToken();
}
