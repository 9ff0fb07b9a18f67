#pragma once
// Hands every category text a colour of its own and keeps it: new texts get the next colour of
// the list in use, wrapping at its end. The palette list is the category palette of the
// annotation core; the hue-ring list is nine rings of 36 hues.
#include <QColor>

#include <map>
#include <string>
#include <vector>

class CategoryColors {
 public:
  enum Scheme { Default = 0, Gradient = 1 };

  CategoryColors();
  explicit CategoryColors(Scheme scheme);

  QColor getColor(const std::string& category);

  // The 324 colour texts of the hue rings, "#rrggbb".
  static const std::vector<std::string>& hueRingColors();

 private:
  const std::vector<std::string>* active_;
  std::map<std::string, QColor> assigned_;
};
