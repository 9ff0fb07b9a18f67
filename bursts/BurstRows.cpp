/*
 * Turns a VirtualBurstSpace into the burst view's rows and lays them out. build appends each
 * member's rows to one flat rows_ vector, top to bottom, and records their indices in per-kind
 * lists. layoutRows then maps rows_ and a canvas height to a top and a height per row: fixed rows
 * keep their pixels, and weighted rows split the rest.
 */
#include "bursts/BurstRows.h"

#include <cmath>

#include "model/BurstSpace.h"
#include "model/VirtualBurstSpace.h"

IBurstSpaceAnnotations* memberAnnotations(const VirtualBurstSpace& space, int member) {
  if (member < 0 || member >= static_cast<int>(space.names_.size())) return nullptr;
  const std::string& name = space.names_[static_cast<size_t>(member)];
  // names_ is indexed by member, while annotations_ and annotationGroupingNames_ run in parallel;
  // only their common length is searched, so an unmatched tail entry is ignored.
  const size_t n = std::min(space.annotations_.size(), space.annotationGroupingNames_.size());
  for (size_t k = 0; k < n; ++k)
    if (space.annotationGroupingNames_[k] == name) return space.annotations_[k];
  return nullptr;
}

void BurstRowModel::build(const VirtualBurstSpace& space, bool annotationsEnabled, bool fftShown, int numLayers,
                          double scale) {
  rows_.clear();
  annotation_layer_rows_.clear();
  gps_rows_.clear();
  plot_rows_.clear();
  aux_burst_rows_.clear();
  aux_sample_rows_.clear();
  fft_rows_.clear();
  const int fixedHeight = static_cast<int>(14 * scale);
  const int members = space.getNumMembers();
  IBurstSpaceAnnotations* previous = nullptr;
  auto add = [this](int size, int kind) {
    rows_.push_back(Row{size, kind});
    return static_cast<int>(rows_.size()) - 1;
  };
  for (int i = 0; i < members; ++i) {
    IBurstSpaceAnnotations* set = memberAnnotations(space, i);
    const bool showsAnnotations = set && (i == 0 || set != previous);
    // previous follows every member, including those without a set, so the comparison is always
    // with the directly preceding member.
    previous = set;
    std::vector<int> layers;
    for (int j = 0; j < numLayers; ++j) layers.push_back(add(showsAnnotations && annotationsEnabled ? fixedHeight : 0, 0));
    annotation_layer_rows_.push_back(layers);
    gps_rows_.push_back(add(fixedHeight, 0));
    plot_rows_.push_back(add(static_cast<int>(200 * scale), 1));
    // The spectrum row's weight grows from 10 to 50 when the FFT is shown. Plot, spectrum and aux
    // lanes are weighted; the layer and GPS rows are fixed.
    fft_rows_.push_back(add(fftShown ? 50 : 10, 1));
    const BurstSpace* bs = space.burstSpaces_[static_cast<size_t>(i)];
    std::vector<int> burstLanes, sampleLanes;
    for (size_t k = 0; k < bs->burstAuxAttributes_.size(); ++k) burstLanes.push_back(add(100, 1));
    for (size_t k = 0; k < bs->sampleAuxAttributes_.size(); ++k) sampleLanes.push_back(add(100, 1));
    aux_burst_rows_.push_back(burstLanes);
    aux_sample_rows_.push_back(sampleLanes);
  }
}

RowLayouter layoutRows(const std::vector<Row>& rows, int height) {
  RowLayouter l;
  l.rows = rows;
  l.height = height;
  long long weights = 0, fixed = 0;
  for (const Row& r : rows) (r.kind == 1 ? weights : fixed) += r.size;
  const int free = static_cast<int>(height - fixed);
  int rest = free;
  l.heights.resize(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind != 1) {
      l.heights[i] = rows[i].size;
      continue;
    }
    // Example: weights 200 and 100 with 100 free pixels give trunc(66.7) = 66 and trunc(33.3) =
    // 33, leaving rest 1.
    const int share = weights > 0 ? static_cast<int>(std::trunc(double(rows[i].size) / double(weights) * free)) : 0;
    l.heights[i] = share;
    rest -= share;
  }
  // A single pass moves at most one pixel per weighted row, so the 1 left above makes the first
  // row 67; a rest larger than the number of weighted rows is only partly handed out.
  for (size_t i = 0; i < rows.size() && rest != 0; ++i) {
    if (rows[i].kind != 1) continue;
    if (rest > 0) {
      ++l.heights[i];
      --rest;
    } else {
      --l.heights[i];
      ++rest;
    }
  }
  l.tops.resize(rows.size());
  int top = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    l.tops[i] = top;
    top += l.heights[i];
  }
  return l;
}
