#pragma once
// The media files of the video window, each placed on the data time line by its UTC start and
// length, and the question that drives playback: which of them cover a data time.
#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <vector>

struct VideoResource {
  int64_t id = 0;
  QString path;
  QString notes;
  int64_t startUtcMs = 0;
  int64_t lengthMs = 0;
};

class VideoResourceList {
 public:
  // Ids count on for the life of the list, also across clear(); the first is 0.
  int64_t nextId();
  int64_t addResource(const QString& path, const QString& notes, int64_t startMs, int64_t lengthMs);
  VideoResource* byId(int64_t id) const;
  void setNotes(int64_t id, const QString& notes);
  void setLength(int64_t id, int64_t lengthMs);
  // Moves the resource to an absolute new start; it goes behind others of the same start.
  void shiftResource(int64_t id, int64_t newStartMs);
  void removeFromStartIndex(int64_t id);
  void remove(int64_t id);
  int64_t duplicateResource(int64_t id);
  // Appends each resource covering t, [start, start + length), with its offset t - start,
  // earliest start first and equal starts in index order.
  void findResourcesOverlapping(int64_t t, std::vector<VideoResource*>& resources,
                                std::vector<int64_t>& offsets) const;
  std::vector<VideoResource*> byUTCStart(int64_t startMs) const;
  void debugResources() const;
  // Deletes every resource; ids keep counting.
  void clear();

  size_t size() const { return resourcesById.size(); }
  bool empty() const { return resourcesById.empty(); }
  // All resources in ascending id.
  std::vector<VideoResource*> all() const;

 private:
  std::map<int64_t, std::unique_ptr<VideoResource>> resourcesById;
  std::multimap<int64_t, int64_t> idsByStart;
  // Every resource's length: the longest bounds how far before a time a covering start can lie.
  std::multiset<int64_t> lengths;
  int32_t lastId = -1;
};
