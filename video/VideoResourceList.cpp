#include "video/VideoResourceList.h"

#include <QDebug>

#include "model/Timestamp.h"

int64_t VideoResourceList::nextId() { return ++lastId; }

int64_t VideoResourceList::addResource(const QString& path, const QString& notes, int64_t startMs, int64_t lengthMs) {
  const int64_t id = nextId();
  auto r = std::make_unique<VideoResource>();
  r->id = id;
  r->path = path;
  r->notes = notes;
  r->startUtcMs = startMs;
  r->lengthMs = lengthMs;
  resourcesById.emplace(id, std::move(r));
  idsByStart.emplace(startMs, id);
  lengths.insert(lengthMs);
  return id;
}

VideoResource* VideoResourceList::byId(int64_t id) const {
  auto it = resourcesById.find(id);
  if (it == resourcesById.end()) {
    qDebug() << "resources does not contain id: " << id;
    return nullptr;
  }
  return it->second.get();
}

void VideoResourceList::setNotes(int64_t id, const QString& notes) {
  auto it = resourcesById.find(id);
  if (it == resourcesById.end()) {
    qDebug() << "setting notes failed, contain id: " << id;
    return;
  }
  it->second->notes = notes;
}

void VideoResourceList::setLength(int64_t id, int64_t lengthMs) {
  auto it = resourcesById.find(id);
  if (it == resourcesById.end()) {
    qDebug() << "setting length failed, contain id: " << id;
    return;
  }
  lengths.erase(lengths.find(it->second->lengthMs));
  it->second->lengthMs = lengthMs;
  lengths.insert(lengthMs);
}

void VideoResourceList::shiftResource(int64_t id, int64_t newStartMs) {
  auto it = resourcesById.find(id);
  if (it == resourcesById.end()) {
    qDebug() << "no such resource, cannot shift";
    return;
  }
  VideoResource& r = *it->second;
  const int64_t old = r.startUtcMs;
  removeFromStartIndex(id);
  r.startUtcMs = newStartMs;
  idsByStart.emplace(newStartMs, id);
  qDebug() << "Shift resource" << r.path << ":" << old << "->" << newStartMs;
}

void VideoResourceList::removeFromStartIndex(int64_t id) {
  auto it = resourcesById.find(id);
  if (it == resourcesById.end()) {
    qWarning() << "no such resource, cannot remove";
    return;
  }
  auto range = idsByStart.equal_range(it->second->startUtcMs);
  for (auto e = range.first; e != range.second; ++e) {
    if (e->second == id) {
      idsByStart.erase(e);
      return;
    }
  }
}

void VideoResourceList::remove(int64_t id) {
  auto it = resourcesById.find(id);
  if (it == resourcesById.end()) {
    qWarning() << "no such resource, cannot remove";
    return;
  }
  removeFromStartIndex(id);
  lengths.erase(lengths.find(it->second->lengthMs));
  resourcesById.erase(it);
}

int64_t VideoResourceList::duplicateResource(int64_t id) {
  const VideoResource* r = byId(id);
  if (!r) return -1;
  const VideoResource copy = *r;
  return addResource(copy.path, copy.notes, copy.startUtcMs, copy.lengthMs);
}

void VideoResourceList::findResourcesOverlapping(int64_t t, std::vector<VideoResource*>& resources,
                                                 std::vector<int64_t>& offsets) const {
  qDebug() << "video query at " << QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(t));
  if (idsByStart.empty()) {
    qDebug() << "empty candidate list";
    return;
  }
  const int64_t longest = lengths.empty() ? 0 : *lengths.rbegin();
  if (longest <= 0) return;
  // Only starts in (t - longest, t] can cover t; the bound is computed without overflow.
  auto it = idsByStart.begin();
  int64_t earliest = 0;
  if (!__builtin_sub_overflow(t, longest - 1, &earliest)) it = idsByStart.lower_bound(earliest);
  const auto end = idsByStart.upper_bound(t);
  for (; it != end; ++it) {
    VideoResource* r = resourcesById.at(it->second).get();
    // start <= t here, so t - start fits in 64 unsigned bits whatever the two values are.
    const uint64_t offset = uint64_t(t) - uint64_t(r->startUtcMs);
    if (r->lengthMs <= 0 || offset >= uint64_t(r->lengthMs) || offset > uint64_t(INT64_MAX)) continue;
    resources.push_back(r);
    offsets.push_back(int64_t(offset));
  }
}

std::vector<VideoResource*> VideoResourceList::byUTCStart(int64_t startMs) const {
  std::vector<VideoResource*> out;
  auto range = idsByStart.equal_range(startMs);
  for (auto it = range.first; it != range.second; ++it) out.push_back(resourcesById.at(it->second).get());
  return out;
}

void VideoResourceList::debugResources() const {
  for (const auto& [id, r] : resourcesById) qDebug() << id << r->startUtcMs << r->path;
}

void VideoResourceList::clear() {
  resourcesById.clear();
  idsByStart.clear();
  lengths.clear();
}

std::vector<VideoResource*> VideoResourceList::all() const {
  std::vector<VideoResource*> out;
  out.reserve(resourcesById.size());
  for (const auto& [id, r] : resourcesById) out.push_back(r.get());
  return out;
}
