/*
 * Reads and checks a baked track: loadIndex parses the fixed-size chunk records and keeps their
 * start times in a sorted vector, which findByStartTimestamp searches and candidatePointRange
 * turns into a range of point numbers. The constructor needs a fixed order. The index comes first
 * because the points file size is checked against its total. The mapping comes next because point
 * reads it. Then checkPoints walks every point. Any broken record throws, so a constructed track
 * holds only points that lie on the world, inside their chunk and in time order.
 */
#include "projects/BakedTrack.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

template <typename T>
T readLE(const unsigned char* p) {
  // The files are little-endian, as is every machine the program runs on.
  T v;
  // Copying the bytes, instead of casting the pointer, needs no alignment of the record offsets.
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr int kIndexRecord = 64;
constexpr int kPointRecord = 32;

bool onWorld(double lon, double lat) {
  // Also false for NaN.
  return lon >= -180. && lon <= 180. && lat >= -90. && lat <= 90.;
}

bool saneTime(int64_t t) { return t >= -BakedIndex::kMaxAbsTime && t <= BakedIndex::kMaxAbsTime; }

}  // namespace

void BakedIndex::loadIndex(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can not open index file " + path);
  const auto broken = [&path](size_t k, const std::string& why) {
    return std::runtime_error("broken track index " + path + ": chunk " + std::to_string(k) + " " + why);
  };
  unsigned char rec[kIndexRecord];
  // Each pass reads one whole 64-byte record: four 64-bit integers at offsets 0 to 24, then four
  // doubles at offsets 32 to 56.
  while (in.read(reinterpret_cast<char*>(rec), kIndexRecord)) {
    BakedIndexEntry e{readLE<int64_t>(rec),      readLE<int64_t>(rec + 8),  readLE<int64_t>(rec + 16),
                      readLE<int64_t>(rec + 24), readLE<double>(rec + 32),  readLE<double>(rec + 40),
                      readLE<double>(rec + 48),  readLE<double>(rec + 56)};
    // Every number is checked before it is summed, compared or used as a position.
    const size_t k = entries.size();
    // Chunks must be numbered 0, 1, 2 in file order, so chunk k's points begin at k * 4096.
    if (e.chunkNumber != static_cast<int64_t>(k)) throw broken(k, "is numbered " + std::to_string(e.chunkNumber));
    if (e.count <= 0 || e.count > kChunkPoints) throw broken(k, "holds " + std::to_string(e.count) + " points");
    // Only the last chunk may be partial. This is found when a further chunk arrives, so if chunk
    // 0 holds 4000 points and a chunk 1 follows, the error names chunk 0.
    if (k > 0 && entries.back().count != kChunkPoints)
      throw broken(k - 1, "holds " + std::to_string(entries.back().count) + " points but is not the last");
    if (!saneTime(e.start) || !saneTime(e.end) || e.end < e.start)
      throw broken(k, "spans the times " + std::to_string(e.start) + " to " + std::to_string(e.end));
    // Chunks may touch but not overlap, which keeps starts ascending for the binary search in
    // findByStartTimestamp.
    if (k > 0 && e.start < entries.back().end) throw broken(k, "starts before the one before it ends");
    if (!onWorld(e.xMin, e.yMin) || !onWorld(e.xMax, e.yMax) || e.xMax < e.xMin || e.yMax < e.yMin)
      throw broken(k, "has an extent that is not on the world");
    starts.push_back(e.start);
    entries.push_back(e);
    earliestStart = std::min(earliestStart, e.start);
    latestEnd = std::max(latestEnd, e.end);
    totalCount += e.count;
    xMin = std::min(xMin, e.xMin);
    xMax = std::max(xMax, e.xMax);
    yMin = std::min(yMin, e.yMin);
    yMax = std::max(yMax, e.yMax);
  }
  if (!entries.empty())
    qDebug() << QDateTime::fromMSecsSinceEpoch(earliestStart, Qt::UTC) << ", "
             << QDateTime::fromMSecsSinceEpoch(latestEnd, Qt::UTC);
  std::cerr << std::setprecision(15) << " xMin=" << xMin << ", xMax=" << xMax << ", yMin=" << yMin
            << ", yMax=" << yMax << std::endl;
}

// Example with starts 0, 100, 200: t 150 gives 1, t 100 gives 1, t 300 gives 2 and t -5 gives -1.
int BakedIndex::findByStartTimestamp(int64_t t) const {
  const auto it = std::lower_bound(starts.begin(), starts.end(), t);
  if (it == starts.end()) return static_cast<int>(starts.size()) - 1;
  const int pos = static_cast<int>(it - starts.begin());
  return *it > t ? pos - 1 : pos;
}

std::pair<int64_t, int64_t> candidatePointRange(const BakedIndex& index, int64_t a, int64_t b) {
  const int last = index.findByStartTimestamp(b);
  if (last < 0) return {0, 0};
  const int first = std::max(0, index.findByStartTimestamp(a));
  // Example: with starts 0, 100, 200 and 9000 points, a 150 and b 250 give first 1 and last 2, so
  // the range is 4096 to min(9000, 12288), that is [4096, 9000).
  const int64_t end = std::min(index.totalCount, (static_cast<int64_t>(last) + 1) * BakedIndex::kChunkPoints);
  const int64_t begin = static_cast<int64_t>(first) * BakedIndex::kChunkPoints;
  return begin < end ? std::make_pair(begin, end) : std::make_pair(int64_t(0), int64_t(0));
}

BakedTrack::BakedTrack(const std::string& indexPath, const std::string& pointsPath)
    : points_(QString::fromStdString(pointsPath)) {
  index_.loadIndex(indexPath);
  if (!points_.open(QIODevice::ReadOnly)) throw std::runtime_error("can not open point file " + pointsPath);
  // Every read goes through the mapping: the file must hold exactly the points the index counts.
  if (points_.size() != index_.totalCount * kPointRecord)
    throw std::runtime_error("broken track points " + pointsPath + ": " + std::to_string(points_.size()) +
                             " bytes for " + std::to_string(index_.totalCount) + " points");
  // An empty points file stays unmapped; with size() 0, no point may be read.
  if (points_.size() > 0) {
    mapped_ = points_.map(0, points_.size());
    if (!mapped_) throw std::runtime_error("can not map point file " + pointsPath);
  }
  checkPoints(pointsPath);
  std::cerr << "mmapData_ " << static_cast<const void*>(mapped_) << std::endl;
  identity_ = U_CreateIdentity();
  std::cerr << "BakedTrack: indexFilename=" << indexPath << ", pointFilename=" << pointsPath << std::endl;
  // Example: "tracks/abc_1.idx" gives the name "abc". With no slash the whole path is the base,
  // and with no underscore the whole base is the name.
  std::string base = indexPath.substr(indexPath.rfind('/') + 1);
  name_ = base.substr(0, base.find('_'));
  std::cerr << " name=" << name_ << std::endl;
}

void BakedTrack::checkPoints(const std::string& pointsPath) const {
  // The layers project, subtract and interpolate these numbers without looking again.
  int64_t previous = index_.entries.empty() ? 0 : index_.entries.front().start;
  for (const BakedIndexEntry& e : index_.entries) {
    const int64_t from = e.chunkNumber * BakedIndex::kChunkPoints;
    for (int64_t i = from; i < from + e.count; ++i) {
      const BakedPoint p = point(i);
      const auto broken = [&](const std::string& why) {
        return std::runtime_error("broken track points " + pointsPath + ": point " + std::to_string(i) + " " + why);
      };
      if (!onWorld(p.lon, p.lat)) {
        std::ostringstream where;
        where << std::setprecision(17) << "lies off the world (longitude " << p.lon << ", latitude " << p.lat << ")";
        throw broken(where.str());
      }
      if (p.lon < e.xMin || p.lon > e.xMax || p.lat < e.yMin || p.lat > e.yMax) {
        std::ostringstream where;
        where << std::setprecision(17) << "lies outside its chunk's extent (longitude " << p.lon << ", latitude "
              << p.lat << ")";
        throw broken(where.str());
      }
      if (p.time < e.start || p.time > e.end)
        throw broken("has the time " + std::to_string(p.time) + " outside its chunk's " + std::to_string(e.start) +
                     " to " + std::to_string(e.end));
      // previous carries across chunks, so the order is checked over the whole file, not only
      // inside each chunk.
      if (p.time < previous) throw broken("is earlier than the point before it");
      previous = p.time;
    }
  }
}

BakedTrack::~BakedTrack() {
  if (mapped_) points_.unmap(const_cast<unsigned char*>(mapped_));
}

