#pragma once
// Paints the sphere histogram: every face pushed outward and tinted toward red by its share
// of all binned entries, turned by the "Quat Debug" model rotation and the mouse drag.
#include <vector>

#include "imu/SphereHistogram.h"
#include "imu/Viewer3dForm.h"

class AccSphereHistogramViewer3dClient : public Viewer3dClient {
 public:
  AccSphereHistogramViewer3dClient() = default;
  explicit AccSphereHistogramViewer3dClient(std::vector<SphereHistogram::Face> faces) : faces(std::move(faces)) {}
  void paint(int width, int height, QPainter& painter, int dragX, int dragY) override;
  // The summed counts of all faces.
  size_t totalEntries() const;

  std::vector<SphereHistogram::Face> faces;
};

// Bins `vectors` into a fresh tessellation and hands it to the client; the viewer repaints.
void showSphereHistogram(const std::vector<Vector3>& vectors, AccSphereHistogramViewer3dClient& client,
                         QWidget& viewer);
