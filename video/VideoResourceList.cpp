/*
 * Keeps the resources in a vector in ascending id and, beside it, a treap keyed by start that
 * answers which resources cover a time. Each resource's node index sits in indexNodes_ at the
 * resource's own position, so every change of start or length finds the position with positionOf
 * and then erases and re-enters that node. Large batches go through bulkInsert, which rebuilds the
 * whole tree; prepareAddition does this on a copy of the index, so takeAddition only swaps it in,
 * falling back to addResources when the list has changed meanwhile.
 */
#include "video/VideoResourceList.h"

#include <QDebug>

#include <algorithm>
#include <limits>
#include <random>

#include "model/Timestamp.h"

// The start index: a treap ordered by (start, order of entry into the index), each node also
// holding the latest covered time in its subtree. A query visits only subtrees that reach past the time
// asked for, so it stays logarithmic in the list's size plus the resources found, however long
// some of them are (one recording over a whole camera-trap study included).
class VideoResourceList::StartIndex {
 public:
  struct Node {
    int64_t start;
    // Makes every key unique: equal starts are ordered by when they entered, and erase relies on
    // that uniqueness to cut out exactly one node.
    uint64_t order;
    // The last millisecond covered, start + length - 1; beyond 64 bits every later time is
    // covered, so the largest value stands for it exactly.
    int64_t last;
    int64_t maxLast;  // the latest `last` in the subtree
    VideoResource* resource;
    int32_t left;
    int32_t right;
    // Heap key: merge and build put the higher priority on top, which keeps the expected depth
    // logarithmic.
    uint32_t priority;
    bool covers;  // a length of 0 covers no time at all
  };

  // Example: start 1000 and length 500 give last 1499; a length of 0 gives the minimum, so the
  // node never lifts any subtree's maxLast.
  static int64_t lastOf(int64_t start, int64_t length) {
    if (length <= 0) return std::numeric_limits<int64_t>::min();
    int64_t last = 0;
    return __builtin_add_overflow(start, length - 1, &last) ? std::numeric_limits<int64_t>::max() : last;
  }

  // A new order above all others puts the resource behind every existing one with the same start.
  int32_t insert(VideoResource* r) { return insert(r, nextOrder_++); }

  int32_t insert(VideoResource* r, uint64_t order) {
    const int32_t n = make(r, order);
    int32_t less = -1;
    int32_t rest = -1;
    // Split at the new node's own key: less holds every smaller key and rest every larger one, so
    // merging less, n and rest in that order keeps the sort.
    split(root_, nodes_[n].start, nodes_[n].order, less, rest);
    root_ = merge(merge(less, n), rest);
    return n;
  }

  void erase(int32_t n) {
    const Node& x = nodes_[n];
    int32_t less = -1, rest = -1, self = -1, more = -1;
    split(root_, x.start, x.order, less, rest);
    // Within rest, the keys below (start, order + 1) are the node alone, since orders are unique;
    // merging less with more drops it, and its slot goes to free_ for make to reuse.
    split(rest, x.start, x.order + 1, self, more);
    root_ = merge(less, more);
    free_.push_back(n);
  }

  // A changed length: the node is entered again with its new end, keeping its place.
  int32_t reenter(int32_t n) {
    // Read before erase, which frees the slot. The node must be re-entered, not edited in place,
    // since its last changes and the maxLast of every ancestor would go stale.
    VideoResource* r = nodes_[size_t(n)].resource;
    const uint64_t order = nodes_[size_t(n)].order;
    erase(n);
    return insert(r, order);
  }

  // nextOrder_ keeps counting; orders only need to be unique and rising.
  void clear() {
    nodes_.clear();
    free_.clear();
    root_ = -1;
  }

  // Adds the resources (in their order of entry) and rebuilds the tree from the sorted nodes,
  // in O(n log n) for the sort and O(n) for the tree: a mapping of a million entries is not
  // entered one by one.
  std::vector<int32_t> bulkInsert(const std::vector<VideoResource*>& fresh) {
    std::vector<int32_t> made;
    made.reserve(fresh.size());
    // Fresh nodes get orders above all existing ones, so among equal starts they sort behind, in
    // the order given.
    for (VideoResource* r : fresh) made.push_back(make(r, nextOrder_++));
    std::vector<int32_t> sorted;
    // Live nodes: all slots minus the freed ones.
    sorted.reserve(nodes_.size() - free_.size());
    inOrder(root_, sorted);
    sorted.insert(sorted.end(), made.begin(), made.end());
    std::stable_sort(sorted.begin(), sorted.end(), [this](int32_t a, int32_t b) {
      const Node& x = nodes_[a];
      const Node& y = nodes_[b];
      return x.start != y.start ? x.start < y.start : x.order < y.order;
    });
    // build resets every child link, so the old shape is fully replaced.
    root_ = build(sorted);
    return made;
  }

  template <class F>
  void covering(int64_t t, F&& found) const {
    covering(root_, t, found);
  }

  template <class F>
  void withStart(int64_t start, F&& found) const {
    withStart(root_, start, found);
  }

 private:
  int32_t make(VideoResource* r, uint64_t order) {
    // A length of 0 or less covers nothing; maxLast starts at the node's own last until update
    // sees children.
    Node x{r->startUtcMs, order, lastOf(r->startUtcMs, r->lengthMs), 0, r, -1, -1, uint32_t(random_()), r->lengthMs > 0};
    x.maxLast = x.last;
    // Reusing freed slots keeps nodes_ from growing under repeated shifts and length changes.
    if (!free_.empty()) {
      const int32_t n = free_.back();
      free_.pop_back();
      nodes_[size_t(n)] = x;
      return n;
    }
    nodes_.push_back(x);
    return int32_t(nodes_.size() - 1);
  }

  // Must run after the node's children are final; split, merge and fixMaxLast each call it on the
  // way back up.
  void update(int32_t n) {
    Node& x = nodes_[size_t(n)];
    x.maxLast = x.last;
    if (x.left >= 0) x.maxLast = std::max(x.maxLast, nodes_[size_t(x.left)].maxLast);
    if (x.right >= 0) x.maxLast = std::max(x.maxLast, nodes_[size_t(x.right)].maxLast);
  }

  // less: keys below (start, order); rest: the others.
  void split(int32_t n, int64_t start, uint64_t order, int32_t& less, int32_t& rest) {
    if (n < 0) {
      less = rest = -1;
      return;
    }
    Node& x = nodes_[size_t(n)];
    if (x.start < start || (x.start == start && x.order < order)) {
      // The child link is passed by reference so the recursion rewires it directly; nodes_ does
      // not grow during a split, so the reference stays valid.
      split(x.right, start, order, nodes_[size_t(n)].right, rest);
      less = n;
    } else {
      split(x.left, start, order, less, nodes_[size_t(n)].left);
      rest = n;
    }
    update(n);
  }

  // Every key in a must lie below every key in b; the root of the two is whichever has the higher
  // priority.
  int32_t merge(int32_t a, int32_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (nodes_[size_t(a)].priority > nodes_[size_t(b)].priority) {
      const int32_t right = merge(nodes_[size_t(a)].right, b);
      nodes_[size_t(a)].right = right;
      update(a);
      return a;
    }
    const int32_t left = merge(a, nodes_[size_t(b)].left);
    nodes_[size_t(b)].left = left;
    update(b);
    return b;
  }

  void inOrder(int32_t n, std::vector<int32_t>& out) const {
    if (n < 0) return;
    inOrder(nodes_[size_t(n)].left, out);
    out.push_back(n);
    inOrder(nodes_[size_t(n)].right, out);
  }

  // The Cartesian tree of nodes sorted by key, by their priorities, built with a stack.
  int32_t build(const std::vector<int32_t>& sorted) {
    std::vector<int32_t> spine;  // the right spine, priorities falling
    for (int32_t n : sorted) {
      Node& x = nodes_[size_t(n)];
      x.left = x.right = -1;
      int32_t last = -1;
      while (!spine.empty() && nodes_[size_t(spine.back())].priority < x.priority) {
        last = spine.back();
        spine.pop_back();
      }
      x.left = last;
      if (!spine.empty()) nodes_[size_t(spine.back())].right = n;
      spine.push_back(n);
    }
    if (spine.empty()) return -1;
    const int32_t root = spine.front();
    // Links are only final once the whole spine is built, so maxLast is computed afterwards in one
    // post-order pass.
    fixMaxLast(root);
    return root;
  }

  void fixMaxLast(int32_t n) {
    if (n < 0) return;
    fixMaxLast(nodes_[size_t(n)].left);
    fixMaxLast(nodes_[size_t(n)].right);
    update(n);
  }

  template <class F>
  void covering(int32_t n, int64_t t, F& found) const {
    if (n < 0) return;
    const Node& x = nodes_[size_t(n)];
    if (x.maxLast < t) return;  // nothing below reaches t
    covering(x.left, t, found);
    // The left subtree was already searched; this node and its right subtree all start after t and
    // cannot cover it.
    if (x.start > t) return;  // the right subtree starts later still
    if (x.covers && t <= x.last) found(x.resource, x.start);
    covering(x.right, t, found);
  }

  template <class F>
  void withStart(int32_t n, int64_t start, F& found) const {
    if (n < 0) return;
    const Node& x = nodes_[size_t(n)];
    // Equal starts may lie on both sides of a node with that start, so both sides are searched
    // then.
    if (x.start >= start) withStart(x.left, start, found);
    if (x.start == start) found(x.resource);
    if (x.start <= start) withStart(x.right, start, found);
  }

  std::vector<Node> nodes_;
  std::vector<int32_t> free_;
  int32_t root_ = -1;
  uint64_t nextOrder_ = 0;
  // The copy in prepareAddition carries this generator's state along with the nodes.
  std::minstd_rand random_{20240802};  // fixed: the same list has the same shape in every run
};

VideoResourceList::VideoResourceList() : byStart_(std::make_unique<StartIndex>()) {}
VideoResourceList::~VideoResourceList() = default;
// Swapping the index rather than moving it leaves other a valid, empty index, which other.clear()
// needs.
VideoResourceList& VideoResourceList::operator=(VideoResourceList&& other) noexcept {
  // Ids never go back, whichever list issued more of them.
  const int32_t last = std::max(lastId, other.lastId);
  resources_ = std::move(other.resources_);
  indexNodes_ = std::move(other.indexNodes_);
  std::swap(byStart_, other.byStart_);
  other.clear();
  lastId = last;
  return *this;
}

// lastId begins at -1, so the first id is 0.
int64_t VideoResourceList::nextId() { return ++lastId; }

int64_t VideoResourceList::addResource(const QString& path, const QString& notes, int64_t startMs, int64_t lengthMs) {
  const int64_t id = nextId();
  auto r = std::make_unique<VideoResource>();
  r->id = id;
  r->path = path;
  r->notes = notes;
  r->startUtcMs = startMs;
  r->lengthMs = lengthMs;
  resources_.push_back(std::move(r));
  // The node index is stored at the same position as the resource, which every later lookup by
  // position relies on.
  indexNodes_.push_back(byStart_->insert(resources_.back().get()));
  return id;
}

size_t VideoResourceList::addResources(std::vector<VideoResource>&& fresh) {
  if (fresh.empty()) return 0;
  // For a small batch, inserting one by one costs O(k log n), while the rebuild walks every node
  // already in the index.
  if (fresh.size() < 64) {
    for (VideoResource& r : fresh) addResource(r.path, r.notes, r.startUtcMs, r.lengthMs);
    return fresh.size();
  }
  const size_t first = resources_.size();
  resources_.reserve(first + fresh.size());
  std::vector<VideoResource*> added;
  added.reserve(fresh.size());
  for (VideoResource& r : fresh) {
    // The moved resource keeps path, notes, start and length; its id on input is overwritten next.
    auto made = std::make_unique<VideoResource>(std::move(r));
    made->id = nextId();
    added.push_back(made.get());
    resources_.push_back(std::move(made));
  }
  const std::vector<int32_t> nodes = byStart_->bulkInsert(added);
  indexNodes_.insert(indexNodes_.end(), nodes.begin(), nodes.end());
  return resources_.size() - first;
}

VideoResourceList::Addition::Addition() = default;
VideoResourceList::Addition::~Addition() = default;
VideoResourceList::Addition::Addition(Addition&&) noexcept = default;
VideoResourceList::Addition& VideoResourceList::Addition::operator=(Addition&&) noexcept = default;

// Only reads the list: ids run on from lastId as nextId would give them, without changing it.
VideoResourceList::Addition VideoResourceList::prepareAddition(std::vector<VideoResource>&& fresh) const {
  Addition a;
  a.baseSize_ = resources_.size();
  a.baseLastId_ = lastId;
  a.fresh_.reserve(fresh.size());
  std::vector<VideoResource*> added;
  added.reserve(fresh.size());
  int32_t id = lastId;
  for (VideoResource& r : fresh) {
    auto made = std::make_unique<VideoResource>(std::move(r));
    made->id = ++id;
    added.push_back(made.get());
    a.fresh_.push_back(std::move(made));
  }
  // A copy of the index keeps the entries of the resources already in the list where they are.
  a.index_ = std::make_unique<StartIndex>(*byStart_);
  a.nodes_ = a.index_->bulkInsert(added);
  return a;
}

size_t VideoResourceList::takeAddition(Addition&& addition) {
  Addition a = std::move(addition);
  const size_t count = a.fresh_.size();
  if (count == 0) return 0;
  // Any change in size or last id, or an addition without an index (default-made or moved from),
  // means the prepared index no longer matches this list.
  if (resources_.size() != a.baseSize_ || lastId != a.baseLastId_ || !a.index_) {
    std::vector<VideoResource> again;
    again.reserve(count);
    for (auto& r : a.fresh_) again.push_back(std::move(*r));
    return addResources(std::move(again));
  }
  resources_.reserve(resources_.size() + count);
  for (auto& r : a.fresh_) resources_.push_back(std::move(r));
  indexNodes_.insert(indexNodes_.end(), a.nodes_.begin(), a.nodes_.end());
  // The old index is destroyed with a when this returns.
  std::swap(byStart_, a.index_);  // the old index goes with the addition
  // The fresh ids were baseLastId_ + 1 through baseLastId_ + count, so this matches what nextId
  // would have reached.
  lastId += int32_t(count);
  return count;
}

int64_t VideoResourceList::positionOf(int64_t id) const {
  // Binary search works because resources_ stays in ascending id: additions append rising ids and
  // remove keeps the order.
  auto it = std::lower_bound(resources_.begin(), resources_.end(), id,
                             [](const std::unique_ptr<VideoResource>& r, int64_t v) { return r->id < v; });
  if (it == resources_.end() || (*it)->id != id) return -1;
  return int64_t(it - resources_.begin());
}

VideoResource* VideoResourceList::byId(int64_t id) const {
  const int64_t p = positionOf(id);
  if (p < 0) {
    qDebug() << "resources does not contain id: " << id;
    return nullptr;
  }
  return resources_[size_t(p)].get();
}

void VideoResourceList::setNotes(int64_t id, const QString& notes) {
  const int64_t p = positionOf(id);
  if (p < 0) {
    qDebug() << "setting notes failed, contain id: " << id;
    return;
  }
  resources_[size_t(p)]->notes = notes;
}

void VideoResourceList::setLength(int64_t id, int64_t lengthMs) {
  const int64_t p = positionOf(id);
  if (p < 0) {
    qDebug() << "setting length failed, contain id: " << id;
    return;
  }
  resources_[size_t(p)]->lengthMs = lengthMs;
  // A node of -1 means removeFromStartIndex took the resource out; then only the length changes.
  if (indexNodes_[size_t(p)] >= 0) indexNodes_[size_t(p)] = byStart_->reenter(indexNodes_[size_t(p)]);
}

void VideoResourceList::shiftResource(int64_t id, int64_t newStartMs) {
  const int64_t p = positionOf(id);
  if (p < 0) {
    qDebug() << "no such resource, cannot shift";
    return;
  }
  VideoResource& r = *resources_[size_t(p)];
  const int64_t old = r.startUtcMs;
  // A resource taken out of the index is entered again here too; its new order puts it behind
  // others of the same start.
  if (indexNodes_[size_t(p)] >= 0) byStart_->erase(indexNodes_[size_t(p)]);
  r.startUtcMs = newStartMs;
  indexNodes_[size_t(p)] = byStart_->insert(&r);
  qDebug() << "Shift resource" << r.path << ":" << old << "->" << newStartMs;
}

void VideoResourceList::removeFromStartIndex(int64_t id) {
  const int64_t p = positionOf(id);
  if (p < 0 || indexNodes_[size_t(p)] < 0) {
    qWarning() << "no such resource, cannot remove";
    return;
  }
  byStart_->erase(indexNodes_[size_t(p)]);
  indexNodes_[size_t(p)] = -1;
}

void VideoResourceList::remove(int64_t id) {
  const int64_t p = positionOf(id);
  if (p < 0) {
    qWarning() << "no such resource, cannot remove";
    return;
  }
  if (indexNodes_[size_t(p)] >= 0) byStart_->erase(indexNodes_[size_t(p)]);
  // Both vectors are erased at the same position so they stay aligned.
  resources_.erase(resources_.begin() + p);
  indexNodes_.erase(indexNodes_.begin() + p);
}

int64_t VideoResourceList::duplicateResource(int64_t id) {
  const VideoResource* r = byId(id);
  if (!r) return -1;
  const VideoResource copy = *r;
  // The duplicate gets a new id at the end of the list and a node behind any others of the same
  // start.
  return addResource(copy.path, copy.notes, copy.startUtcMs, copy.lengthMs);
}

void VideoResourceList::findResourcesOverlapping(int64_t t, std::vector<VideoResource*>& resources,
                                                 std::vector<int64_t>& offsets) const {
  qDebug() << "video query at " << QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(t));
  if (resources_.empty()) {
    qDebug() << "empty candidate list";
    return;
  }
  // Offsets are pushed alongside, so resources and offsets stay paired by position.
  byStart_->covering(t, [&](VideoResource* r, int64_t start) {
    resources.push_back(r);
    // start <= t < end here, so the difference fits.
    offsets.push_back(int64_t(uint64_t(t) - uint64_t(start)));
  });
}

std::vector<VideoResource*> VideoResourceList::byUTCStart(int64_t startMs) const {
  std::vector<VideoResource*> out;
  byStart_->withStart(startMs, [&](VideoResource* r) { out.push_back(r); });
  return out;
}

void VideoResourceList::debugResources() const {
  for (const auto& r : resources_) qDebug() << r->id << r->startUtcMs << r->path;
}

void VideoResourceList::clear() {
  resources_.clear();
  indexNodes_.clear();
  byStart_->clear();
}

std::vector<VideoResource*> VideoResourceList::all() const {
  std::vector<VideoResource*> out;
  out.reserve(resources_.size());
  for (const auto& r : resources_) out.push_back(r.get());
  return out;
}
