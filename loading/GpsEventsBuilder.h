#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DoubleAttribute;

namespace gpsevents_detail {

// An append-only column stored in blocks of 16384 entries: a large study never copies what it
// already holds to grow, and holds at most one part-filled block. The first block starts small
// and doubles, so a grouping of a few values costs a few bytes.
//
// New entries gather in a small buffer inside the column and go to the blocks 256 bytes at a
// time: a file read row by row feeds dozens of columns at once, and writing each of them in
// bursts keeps the memory traffic sequential. A leading run of one value (a column that is
// empty or always valid so far) is only counted: memory is what a large study costs most.
template <typename T>
class BlockColumn {
 public:
  static constexpr size_t kShift = 14;
  static constexpr size_t kBlock = size_t(1) << kShift;
  static constexpr size_t kMask = kBlock - 1;
  static constexpr size_t kStage = 256 / sizeof(T);
  static_assert(kBlock % kStage == 0, "a burst never spans two blocks");

  BlockColumn() = default;
  BlockColumn(BlockColumn&& o) noexcept { *this = std::move(o); }
  BlockColumn& operator=(BlockColumn&& o) noexcept {
    if (this == &o) return *this;
    blocks_ = std::move(o.blocks_);
    lead_ = o.lead_;
    leadValue_ = o.leadValue_;
    stored_ = o.stored_;
    capacity_ = o.capacity_;
    staged_ = o.staged_;
    for (size_t i = 0; i < staged_; ++i) stage_[i] = o.stage_[i];
    o.blocks_.clear();
    o.lead_ = o.stored_ = o.capacity_ = o.staged_ = 0;
    return *this;
  }
  BlockColumn(const BlockColumn& o) { *this = o; }
  BlockColumn& operator=(const BlockColumn& o) {
    if (this == &o) return *this;
    clear();
    for (size_t i = 0; i < o.size(); ++i) push_back(o[i]);
    return *this;
  }

  size_t size() const { return lead_ + stored_ + staged_; }
  T operator[](size_t i) const {
    if (i < lead_) return leadValue_;
    i -= lead_;
    return i < stored_ ? blocks_[i >> kShift][i & kMask] : stage_[i - stored_];
  }
  void push_back(T v) {
    if (stored_ + staged_ == 0 && (lead_ == 0 || sameBits(v, leadValue_))) {
      leadValue_ = v;
      ++lead_;
      return;
    }
    stage_[staged_++] = v;
    if (staged_ == kStage) flush();
  }
  // Frees every block.
  // Appends the other column's entries [from, to).
  void appendRange(const BlockColumn& o, size_t from, size_t to) {
    size_t i = from;
    if (i < o.lead_ && i < to) {
      const size_t n = std::min(to, o.lead_) - i;
      if (stored_ + staged_ == 0 && (lead_ == 0 || sameBits(o.leadValue_, leadValue_))) {
        leadValue_ = o.leadValue_;
        lead_ += n;
      } else {
        for (size_t k = 0; k < n; ++k) push_back(o.leadValue_);
      }
      i += n;
    }
    for (; i < to; ++i) push_back(o[i]);
  }
  // Appends all entries to `out`, block by block.
  template <typename U>
  void appendTo(std::vector<U>& out) const {
    out.insert(out.end(), lead_, U(leadValue_));
    size_t left = stored_;
    for (const auto& b : blocks_) {
      const size_t n = std::min(left, kBlock);
      out.insert(out.end(), b.get(), b.get() + n);
      left -= n;
    }
    out.insert(out.end(), stage_, stage_ + staged_);
  }
  void clear() {
    std::vector<std::unique_ptr<T[]>>().swap(blocks_);
    lead_ = 0;
    stored_ = 0;
    capacity_ = 0;
    staged_ = 0;
  }

 private:
  void flush() {
    if (stored_ == capacity_) grow();
    T* dst = blocks_.back().get() + (stored_ & kMask);
    for (size_t i = 0; i < kStage; ++i) dst[i] = stage_[i];
    stored_ += kStage;
    staged_ = 0;
  }
  void grow() {
    if (blocks_.size() == 1 && capacity_ < kBlock) {
      const size_t cap = capacity_ * 2;
      std::unique_ptr<T[]> bigger(new T[cap]);
      for (size_t i = 0; i < stored_; ++i) bigger[i] = blocks_[0][i];
      blocks_[0] = std::move(bigger);
      capacity_ = cap;
      return;
    }
    const size_t cap = blocks_.empty() ? kStage : kBlock;
    blocks_.emplace_back(new T[cap]);
    capacity_ += cap;
  }

  static bool sameBits(T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t lead_ = 0;  // leading entries that all hold leadValue_, not stored
  T leadValue_{};
  size_t stored_ = 0;  // entries in the blocks after the lead
  size_t capacity_ = 0;
  size_t staged_ = 0;  // entries in stage_
  T stage_[kStage];
};

// The timestamps of the rows of one builder, in add order, shared by its arrays: an array whose
// entries follow these rows one by one stores no timestamps of its own, and every such array
// is put in time order by one permutation.
class RowTimes {
 public:
  BlockColumn<int64_t> times;
  // The stable time order of the first n rows: null when they are in order already.
  std::shared_ptr<const std::vector<uint32_t>> orderOf(size_t n);

 private:
  bool cached_ = false;
  size_t cachedSize_ = 0;
  std::shared_ptr<const std::vector<uint32_t>> cachedOrder_;
};

}  // namespace gpsevents_detail

// Collects per-event attribute values of one grouping while the rows of a file are read.
// Values are keyed by the attribute descriptor's address; each add() belongs to the fix (or
// sample) with the given timestamp. After the last row the arrays are put in time order and
// handed to the grouping's event space, one value per event.
//
// Storage is by column: a value and a validity byte per entry; the timestamps are kept once
// per builder as long as the arrays follow the same rows (the GPS road adds one value per
// attribute to each fix), otherwise by the array itself.
class GpsEventsBuilder {
 public:
  class AttributeArray {
   public:
    struct Data {
      int64_t timestamp = 0;
      uint8_t valid = 0;  // 0xFF when valid, 0 when not: passed on as validity flags
      double value = 0.;
    };

    // Read-only view of the entries in their current order (values made on access).
    class DataView {
     public:
      class const_iterator {
       public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Data;
        using difference_type = std::ptrdiff_t;
        using pointer = const Data*;
        using reference = Data;

        const_iterator() = default;
        const_iterator(const AttributeArray* a, size_t k) : a_(a), k_(k) {}
        Data operator*() const { return a_->at(k_); }
        Data operator[](difference_type n) const { return a_->at(size_t(difference_type(k_) + n)); }
        const_iterator& operator++() { ++k_; return *this; }
        const_iterator operator++(int) { const_iterator t = *this; ++k_; return t; }
        const_iterator& operator--() { --k_; return *this; }
        const_iterator operator--(int) { const_iterator t = *this; --k_; return t; }
        const_iterator& operator+=(difference_type n) { k_ = size_t(difference_type(k_) + n); return *this; }
        const_iterator& operator-=(difference_type n) { k_ = size_t(difference_type(k_) - n); return *this; }
        const_iterator operator+(difference_type n) const { const_iterator t = *this; return t += n; }
        const_iterator operator-(difference_type n) const { const_iterator t = *this; return t -= n; }
        difference_type operator-(const const_iterator& o) const { return difference_type(k_) - difference_type(o.k_); }
        bool operator==(const const_iterator& o) const { return k_ == o.k_; }
        bool operator!=(const const_iterator& o) const { return k_ != o.k_; }
        bool operator<(const const_iterator& o) const { return k_ < o.k_; }
        bool operator>(const const_iterator& o) const { return k_ > o.k_; }
        bool operator<=(const const_iterator& o) const { return k_ <= o.k_; }
        bool operator>=(const const_iterator& o) const { return k_ >= o.k_; }

       private:
        const AttributeArray* a_ = nullptr;
        size_t k_ = 0;
      };

      explicit DataView(const AttributeArray* owner) : owner_(owner) {}
      DataView(const DataView&) = delete;
      DataView& operator=(const DataView&) = delete;

      size_t size() const { return owner_->size(); }
      bool empty() const { return owner_->size() == 0; }
      Data operator[](size_t k) const { return owner_->at(k); }
      const_iterator begin() const { return {owner_, 0}; }
      const_iterator end() const { return {owner_, owner_->size()}; }
      operator std::vector<Data>() const { return std::vector<Data>(begin(), end()); }

     private:
      const AttributeArray* owner_;
    };

    // An array with timestamps of its own.
    AttributeArray() = default;
    // An array that shares the row timestamps of its builder while it follows them.
    explicit AttributeArray(std::shared_ptr<gpsevents_detail::RowTimes> rows) : rows_(std::move(rows)) {}
    AttributeArray(const AttributeArray& o);
    AttributeArray& operator=(const AttributeArray& o);

    // Appends {timestamp, valid ? 0xFF : 0, value}.
    void add(int64_t timestamp, bool valid, double value) {
      if (order_ || (rows_ && !followsRows(timestamp))) detach();
      if (!rows_) ownTimes_.push_back(timestamp);
      values_.push_back(value);
      valid_.push_back(uint8_t(valid ? 0xFF : 0));
      sorted = false;
      if (valid) anyValid = true;
    }

    // Puts the entries in time order once. The order is stable: entries that share a
    // timestamp keep the order in which they were added, as the event space keeps the fixes
    // of one timestamp in row order, so values never swap between such fixes. Entries already
    // in time order (the common case) are left as they are.
    void ensureSorted();

    bool sorted = false;
    bool anyValid = false;
    // The entries in their current order.
    const DataView data{this};

    size_t size() const { return values_.size(); }
    Data at(size_t k) const;
    // The values and the validity bytes, in the entries' current order.
    std::vector<double> values() const;
    std::vector<char> validFlags() const;
    // The same into vectors the caller reuses (resized to size()): a large study then writes
    // every column through the same memory.
    void copyTo(std::vector<char>& validFlags, std::vector<double>& values) const;
    // Frees the entries (the array is empty afterwards).
    void release();
    // Appends the validity bytes and the values, in the entries' current order.
    void appendTo(std::vector<char>& validFlags, std::vector<double>& values) const;
    // Appends the other array's entries from index `from` on, in its current order.
    void appendFrom(const AttributeArray& other, size_t from);

   private:
    size_t physical(size_t k) const { return order_ ? (*order_)[k] : k; }
    bool followsRows(int64_t timestamp) {
      const size_t n = values_.size();
      if (n < rows_->times.size()) return rows_->times[n] == timestamp;
      rows_->times.push_back(timestamp);
      return true;
    }
    // Stores the entries in their current order with timestamps of their own.
    void detach();

    std::shared_ptr<gpsevents_detail::RowTimes> rows_;  // null: ownTimes_ holds the timestamps
    std::shared_ptr<const std::vector<uint32_t>> order_;  // current order of the stored entries; null: as stored
    gpsevents_detail::BlockColumn<int64_t> ownTimes_;
    gpsevents_detail::BlockColumn<double> values_;
    gpsevents_detail::BlockColumn<uint8_t> valid_;
  };

  GpsEventsBuilder() : rows_(std::make_shared<gpsevents_detail::RowTimes>()) {}

  // Appends {timestamp, valid ? 0xFF : 0, value} to the attribute's array (made on first use).
  void add(const DoubleAttribute& attribute, int64_t timestamp, bool valid, double value) {
    array(attribute).add(timestamp, valid, value);
  }

  // The attribute's array, made on first use. The reference stays valid as long as the
  // builder lives (and no array is erased), so a reader may resolve it once and add to it
  // directly.
  AttributeArray& array(const DoubleAttribute& attribute);

  // Null when the attribute has no array yet.
  const AttributeArray* find(const DoubleAttribute& attribute) const;
  AttributeArray* find(const DoubleAttribute& attribute);

  bool empty() const { return arrays_.empty(); }
  std::map<const DoubleAttribute*, AttributeArray>& arrays() { return arrays_; }
  const std::map<const DoubleAttribute*, AttributeArray>& arrays() const { return arrays_; }

 private:
  std::shared_ptr<gpsevents_detail::RowTimes> rows_;
  std::map<const DoubleAttribute*, AttributeArray> arrays_;
};

// Builders of one load, by grouping name.
using GpsEventsBuilders = std::map<std::string, GpsEventsBuilder>;
