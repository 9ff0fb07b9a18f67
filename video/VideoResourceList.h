#pragma once
// The media files of the video window, each placed on the data time line by its UTC start and
// length, and the question that drives playback: which of them cover a data time.
#include <QString>

#include <cstdint>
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
  class StartIndex;

 public:
  VideoResourceList();
  ~VideoResourceList();
  VideoResourceList(const VideoResourceList&) = delete;
  VideoResourceList& operator=(const VideoResourceList&) = delete;
  // Takes over a list built elsewhere; the resources keep their addresses.
  VideoResourceList& operator=(VideoResourceList&& other) noexcept;

  // Ids count on for the life of the list, also across clear(); the first is 0.
  int64_t nextId();
  int64_t addResource(const QString& path, const QString& notes, int64_t startMs, int64_t lengthMs);
  // Adds many resources at once (a loaded mapping), each with a new id, in their order; their
  // ids on input are ignored. Returns the number added.
  size_t addResources(std::vector<VideoResource>&& fresh);

  // Many resources made ready to join a list (a large mapping): the costly part of
  // addResources, done by prepareAddition on a pool thread, which only reads the list, while the
  // GUI thread goes on painting it; takeAddition then joins them in time proportional to their
  // number alone. Ids, order and the answers to queries are those addResources gives.
  class Addition {
   public:
    Addition();
    ~Addition();
    Addition(Addition&&) noexcept;
    Addition& operator=(Addition&&) noexcept;
    size_t size() const { return fresh_.size(); }

   private:
    friend class VideoResourceList;
    std::vector<std::unique_ptr<VideoResource>> fresh_;
    std::unique_ptr<StartIndex> index_;  // the list's index with the fresh resources in it
    std::vector<int32_t> nodes_;         // their entries in it
    size_t baseSize_ = 0;                // the list it was made from: its size and last id
    int32_t baseLastId_ = -1;
  };
  // The list must not change until the addition is taken (readers may use it meanwhile).
  Addition prepareAddition(std::vector<VideoResource>&& fresh) const;
  // Joins a prepared addition; returns the number added. Should the list have changed since it
  // was prepared, the resources are added as addResources does.
  size_t takeAddition(Addition&& addition);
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

  size_t size() const { return resources_.size(); }
  bool empty() const { return resources_.empty(); }
  // The resource at a position in ascending id (a table row); none outside the list.
  VideoResource* at(size_t position) const {
    return position < resources_.size() ? resources_[position].get() : nullptr;
  }
  // The position of the id in ascending id, or -1.
  int64_t positionOf(int64_t id) const;
  // All resources in ascending id.
  std::vector<VideoResource*> all() const;

 private:
  void indexInsert(size_t position);

  // In ascending id, which is the order of addition: the table's rows and the file's entries.
  std::vector<std::unique_ptr<VideoResource>> resources_;
  // The start index entry of each resource, at the same position.
  std::vector<int32_t> indexNodes_;
  std::unique_ptr<StartIndex> byStart_;
  int32_t lastId = -1;
};
