#pragma once
// A named on/off switch of the burst view (a row or a component shown or not) that appends
// itself to its owner's list, so the context menu can offer every switch in order.
#include <string>
#include <vector>

class AttributeEnabled {
 public:
  AttributeEnabled(std::vector<AttributeEnabled*>& registry, const char* text_, bool enabled_)
      : text(text_), enabled(enabled_) {
    registry.push_back(this);
  }
  AttributeEnabled(const AttributeEnabled&) = delete;
  AttributeEnabled& operator=(const AttributeEnabled&) = delete;

  std::string text;
  bool enabled;
};
