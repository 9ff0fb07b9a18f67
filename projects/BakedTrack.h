#pragma once
// Baked tracks of a cloud scene: per grouping, a points file of 32-byte records sorted by
// time (mapped into memory, never copied) and an index of one 64-byte record per chunk of
// 4096 points with the chunk's time span and extent.
#include <QFile>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/Identity.h"

struct BakedIndexEntry {
  int64_t start;
  int64_t end;
  int64_t chunkNumber;
  int64_t count;
  double xMin;
  double xMax;
  double yMin;
  double yMax;
};

class BakedIndex {
 public:
  static constexpr int64_t kChunkPoints = 4096;
  // Times farther from 1970 are refused (about 285,000 years): differences of two times then
  // never overflow and every time is exact as a double.
  static constexpr int64_t kMaxAbsTime = int64_t(1) << 53;

  // Throws std::runtime_error "can not open index file" (with the path) when it cannot be read,
  // and a std::runtime_error naming the file and the chunk when a record breaks the chunk rules
  // (numbering, counts, time order, an extent off the world).
  void loadIndex(const std::string& path);
  // The last record starting at or before t; -1 before the first start or for an empty index.
  int findByStartTimestamp(int64_t t) const;

  int64_t earliestStart = std::numeric_limits<int64_t>::max();
  int64_t latestEnd = std::numeric_limits<int64_t>::min();
  int64_t totalCount = 0;
  double xMin = std::numeric_limits<double>::max();
  double xMax = std::numeric_limits<double>::lowest();
  double yMin = std::numeric_limits<double>::max();
  double yMax = std::numeric_limits<double>::lowest();
  std::vector<int64_t> starts;
  std::vector<BakedIndexEntry> entries;
};

// Points [first, last) that may lie in the span [a, b]; every cloud-scene layer starts here
// and filters the points' times itself. A span that begins before the first chunk starts at
// point 0; one that ends before it has no candidates.
std::pair<int64_t, int64_t> candidatePointRange(const BakedIndex& index, int64_t a, int64_t b);

struct BakedPoint {
  int64_t time;
  double lon;
  double lat;
};

class BakedTrack {
 public:
  // Loads the index, checks both files against each other and maps the points; throws
  // std::runtime_error naming the file that is broken (and the point: one off the world, not
  // a number, outside its chunk's times or earlier than the one before it).
  BakedTrack(const std::string& indexPath, const std::string& pointsPath);
  ~BakedTrack();
  BakedTrack(const BakedTrack&) = delete;
  BakedTrack& operator=(const BakedTrack&) = delete;

  const BakedIndex& index() const { return index_; }
  int64_t size() const { return index_.totalCount; }
  // Point i, 0 <= i < size(), read in place from the mapping (little-endian, as every machine
  // the program runs on). Inline: the layers call it for every point they walk.
  BakedPoint point(int64_t i) const {
    const unsigned char* p = mapped_ + i * 32;
    BakedPoint out;
    std::memcpy(&out.time, p, 8);
    std::memcpy(&out.lon, p + 8, 8);
    std::memcpy(&out.lat, p + 16, 8);
    return out;
  }
  const std::string& name() const { return name_; }
  const Identity& identity() const { return identity_; }

 private:
  void checkPoints(const std::string& pointsPath) const;

  BakedIndex index_;
  QFile points_;
  const unsigned char* mapped_ = nullptr;
  std::string name_;
  Identity identity_;
};

using BakedTracks = std::vector<BakedTrack*>;
