#pragma once
// The drawing of the burst feature workbench: burst thumbnails for its list and the burst
// plot with the vector outputs of the calculations overlaid as rows beneath it.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <vector>

class Attribute;
class BurstData;

// The three colours of the thumbnails and the burst plot.
struct BurstDataRenderer {
  static const QColor white;       // (255, 255, 255)
  static const QColor light_gray;  // (192, 192, 192)
  static const QColor red;         // #ff0000
};

// A 160 x 100 picture of a burst: white, a light grey frame from (3, 3) to (156, 96), each
// component a red line scaled to its own extremes (larger values lower).
QImage U_BurstThumbnail(const BurstData& burst);

// The shown burst (not owned) in a row of weight 100 and, for each overlaid vector, a 5-pixel
// gap and a row of weight 25, each series scaled to its own extremes.
class BurstPainter : public QWidget {
  Q_OBJECT
 public:
  explicit BurstPainter(QWidget* parent = nullptr);
  ~BurstPainter() override;

  // Shows the burst and drops every overlaid vector.
  void updateBurstData(const BurstData* burst);
  const BurstData* getBurstData() const { return burst_; }
  // Overlays a copy of the values in the attribute's colour.
  void addDoubleVector(const Attribute* attribute, const std::vector<double>& values);
  size_t overlayCount() const { return overlays_.size(); }

  // Tops and heights of the rows for a widget height: the burst row, then per overlay its
  // row (gaps not listed). Fixed gaps come first, the rest is shared by weight, truncated, and
  // the pixels left over go one by one to the rows from the top.
  static std::vector<std::pair<int, int>> layoutRows(int height, size_t overlays);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Overlay {
    const Attribute* attribute;
    std::vector<double> values;
  };
  const BurstData* burst_ = nullptr;
  std::vector<Overlay> overlays_;
};
