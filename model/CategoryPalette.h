#pragma once
#include <QColor>

#include <string>
#include <vector>

// The one table of category colours: annotation categories and the overlay
// colouring by field value hand these out in order and wrap after the last.
// Each entry is '#' and six lower-case hexadecimal digits (red, green, blue).
namespace CategoryPalette {

constexpr int kNumColors = 500;

// Position of index in the table, wrapping in both directions.
constexpr int wrapIndex(int index) {
  const int r = index % kNumColors;
  return r < 0 ? r + kNumColors : r;
}

// Colour text of entry index modulo kNumColors, e.g. "#69d2e7" for entry 0.
const char* colorName(int index);

// Opaque colour of entry index modulo kNumColors.
QColor colorAt(int index);

// All entries as texts, in table order.
std::vector<std::string> colorNames();

}  // namespace CategoryPalette
