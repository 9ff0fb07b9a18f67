#include "loading/BurstDataProviders.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "loading/MbstudyNumbers.h"
#include "model/Timestamp.h"
#include "tabular/CsvReader.h"
#include "tabular/StringSplitter.h"

BurstReadException::BurstReadException(const std::string& what) : std::runtime_error(what) {}
BurstReadException::~BurstReadException() = default;

namespace {

const std::vector<float> kNoSamples;

// A burst without samples yet; the parsers move their vectors in (no copies per row).
std::unique_ptr<BurstData> makeBurst(int64_t start, double frequency, int components) {
  auto d = std::make_unique<BurstData>(start, frequency, 0, kNoSamples, kNoSamples, kNoSamples);
  d->components_ = components;
  return d;
}

int sampleCount(size_t values, size_t groupSize) {
  if (values % groupSize != 0) throw std::logic_error("not enough samples");
  const size_t n = values / groupSize;
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw std::logic_error("too many samples");
  return static_cast<int>(n);
}

// What every sensor row but acceleration holds: a frequency, a start time and a flat list
// of samples with groupSize values each.
struct SampleRow {
  double frequency = 0;
  int64_t start = 0;
  std::vector<float> values;
  int numSamples = 0;
};

// Reads the cells in the order the parsers always did (frequency, start time, samples), so
// a row with several faults fails on the same one. With emptyIsNoBurst, an empty frequency or
// sample cell means the row holds no burst (false); without it an empty frequency fails in
// stod and an empty sample cell gives no samples.
bool readSampleRow(const std::string& line, const StringSplitter& splitter, const CsvField2& frequencyField,
                   const CsvField2& rawField, const CsvField2& startField, size_t groupSize, bool emptyIsNoBurst,
                   SampleRow& row) {
  std::string scratchF, scratchR, scratchT;
  const std::string_view freqText = frequencyField.getView(splitter, line, scratchF);
  std::string_view raw;
  if (emptyIsNoBurst) {
    raw = rawField.getView(splitter, line, scratchR);
    if (freqText.empty() || raw.empty()) return false;
  }
  row.frequency = mbnum::stod(freqText);
  row.start = Timestamp::parseTimestampToMillisUTCStd(startField.getView(splitter, line, scratchT));
  if (!emptyIsNoBurst) raw = rawField.getView(splitter, line, scratchR);
  mbnum::parseSampleList(raw, row.values);
  row.numSamples = sampleCount(row.values.size(), groupSize);
  return true;
}

}  // namespace

namespace eobsburst {

std::unique_ptr<BurstData> parseAcc(const std::string& line, const StringSplitter& splitter,
                                    const EobsAccFields& f) {
  std::string scratch;
  const std::string_view axes = f.acceleration_axes.getView(splitter, line, scratch);
  const size_t pos[3] = {axes.find('X'), axes.find('Y'), axes.find('Z')};
  // A letter's index inside each sample group is its rank among the letters present. For
  // texts of axis letters only ("XYZ", "XZ", "ZYX") that equals its position in the text;
  // for texts with separators ("X Y Z") it still stays inside the group.
  int rank[3] = {-1, -1, -1};
  int numAxes = 0;
  for (int k = 0; k < 3; ++k) {
    if (pos[k] == std::string_view::npos) continue;
    ++numAxes;
    rank[k] = 0;
    for (int j = 0; j < 3; ++j)
      if (j != k && pos[j] != std::string_view::npos && pos[j] < pos[k]) ++rank[k];
  }
  if (numAxes == 0) return nullptr;

  std::string scratchF;
  const double frequency = mbnum::stod(f.acceleration_sampling_frequency_per_axis.getView(splitter, line, scratchF));

  std::string scratchT;
  std::string_view startText = f.accelerations_start_timestamp.getView(splitter, line, scratchT);
  if (mbnum::isBlank(startText)) startText = f.timestamp.getView(splitter, line, scratchT);
  int64_t start = 0;
  if (mbnum::isBlank(startText))
    std::cerr << "warning: no valid timestamp found" << std::endl;
  else
    start = Timestamp::parseTimestampToMillisUTCStd(startText);

  std::string scratchR;
  // Kept per thread: a cell is read into it and then dealt out to the axes, so reading a file
  // of bursts does not grow a fresh list number by number for every row.
  thread_local std::vector<float> values;
  mbnum::parseSampleList(f.accelerations_raw.getView(splitter, line, scratchR), values);
  const int n = sampleCount(values.size(), static_cast<size_t>(numAxes));

  std::vector<float> axis[3];
  for (int k = 0; k < 3; ++k) {
    axis[k].assign(static_cast<size_t>(n), 0.0f);
    // Without samples values.data() may be null, and even null + rank is undefined.
    if (rank[k] < 0 || n == 0) continue;
    const float* src = values.data() + rank[k];
    float* dst = axis[k].data();
    for (int i = 0; i < n; ++i, src += numAxes) dst[i] = *src;
  }

  auto d = makeBurst(start, frequency, 3);
  d->numSamples_ = n;
  d->x_ = std::move(axis[0]);
  d->y_ = std::move(axis[1]);
  d->z_ = std::move(axis[2]);
  for (int k = 0; k < 3; ++k) d->axisPos_[k] = static_cast<int8_t>(rank[k]);
  d->axisPos_[3] = -1;
  return d;
}

std::unique_ptr<BurstData> parseEcg(const std::string& line, const StringSplitter& splitter,
                                    const EobsEcgFields& f) {
  SampleRow row;
  readSampleRow(line, splitter, f.ecg_sampling_frequency, f.ecg_raw, f.accelerations_start_timestamp, 1, false, row);
  auto d = makeBurst(row.start, row.frequency, 1);
  d->numSamples_ = row.numSamples;
  d->x_ = std::move(row.values);
  d->axisPos_[0] = 0;
  d->axisPos_[1] = d->axisPos_[2] = d->axisPos_[3] = -1;
  return d;
}

std::unique_ptr<BurstData> parseMag(const std::string& line, const StringSplitter& splitter,
                                    const EobsMagneticFields& f) {
  SampleRow row;
  if (!readSampleRow(line, splitter, f.magnetic_field_sampling_frequency_per_axis, f.magnetic_field_raw,
                     f.accelerations_start_timestamp, 3, true, row))
    return nullptr;
  const int n = row.numSamples;
  const std::vector<float>& values = row.values;
  std::vector<float> axis[3];
  for (auto& a : axis) a.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      // Raw -512..512 onto the space's value range 0..4096.
      axis[k][static_cast<size_t>(i)] =
          static_cast<float>(static_cast<double>(values[static_cast<size_t>(3 * i + k)]) * 0.001953125 * 2048.0 +
                             2048.0);
  auto d = makeBurst(row.start, row.frequency, 3);
  d->numSamples_ = n;
  d->x_ = std::move(axis[0]);
  d->y_ = std::move(axis[1]);
  d->z_ = std::move(axis[2]);
  d->axisPos_[0] = 0;
  d->axisPos_[1] = 1;
  d->axisPos_[2] = 2;
  d->axisPos_[3] = -1;
  return d;
}

std::unique_ptr<BurstData> parseQuat(const std::string& line, const StringSplitter& splitter,
                                     const EobsQuatFields& f) {
  SampleRow row;
  if (!readSampleRow(line, splitter, f.quat_sampling_frequency_per_axis, f.quat_raw, f.accelerations_start_timestamp,
                     4, true, row))
    return nullptr;
  const std::vector<float>& values = row.values;
  std::vector<float> w(static_cast<size_t>(row.numSamples)), x(w.size()), y(w.size()), z(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    const double qw = static_cast<double>(values[4 * i]) * 0.000030517578125;
    const double qx = values[4 * i + 1], qy = values[4 * i + 2], qz = values[4 * i + 3];
    const double s = std::sqrt(1.0 - qw * qw) / std::sqrt(qx * qx + qy * qy + qz * qz);
    w[i] = static_cast<float>(qw);
    x[i] = static_cast<float>(qx * s);
    y[i] = static_cast<float>(qy * s);
    z[i] = static_cast<float>(qz * s);
  }
  auto d = makeBurst(row.start, row.frequency, 4);
  d->numSamples_ = row.numSamples;
  d->x_ = std::move(x);
  d->y_ = std::move(y);
  d->z_ = std::move(z);
  d->w_ = std::move(w);
  for (int k = 0; k < 4; ++k) d->axisPos_[k] = static_cast<int8_t>(k);
  return d;
}

}  // namespace eobsburst

// ---- common part

CsvBurstDataProviderBase::CsvBurstDataProviderBase(std::shared_ptr<ICsvReader> reader,
                                                   std::shared_ptr<std::mutex> readerMutex, const char* name)
    : reader_(std::move(reader)),
      mutex_(readerMutex ? std::move(readerMutex) : std::make_shared<std::mutex>()),
      name_(name) {}

CsvBurstDataProviderBase::~CsvBurstDataProviderBase() = default;

size_t CsvBurstDataProviderBase::numCachedBursts() const {
  std::lock_guard<std::mutex> lock(*mutex_);
  return cache_.size();
}

void CsvBurstDataProviderBase::shiftTimestamps(int64_t) {
  // The spaces that share this provider move on their own; from now on each burst takes its
  // start time from the entry that asks for it.
  std::lock_guard<std::mutex> lock(*mutex_);
  shifted_ = true;
}

std::string CsvBurstDataProviderBase::describe(const BurstIndexEntry& entry) const {
  return std::string(name_) + ": burst " + std::to_string(entry.burstNo_) + " at file offset " +
         std::to_string(static_cast<long long>(static_cast<std::streamoff>(entry.filePos_)));
}

std::unique_ptr<BurstData> CsvBurstDataProviderBase::parseChecked(const BurstIndexEntry& entry,
                                                                  const std::string& line,
                                                                  const StringSplitter& splitter,
                                                                  bool shifted) const {
  std::unique_ptr<BurstData> burst;
  try {
    burst = parseCurrent(line, splitter);
  } catch (const std::exception& e) {
    throw BurstReadException(describe(entry) + " can no longer be read: " + e.what());
  }
  // The row was indexed while loading, so anything else means the file changed since.
  if (!burst) throw BurstReadException(describe(entry) + " no longer holds a burst (the file changed after loading)");
  // Burst numbers are unique within a file, so the entry that asks is the burst's own.
  if (burst->numSamples_ != entry.numSamples_ || burst->components_ != entry.components_ ||
      (!shifted && burst->timestamp_ != entry.startTimestamp_))
    throw BurstReadException(describe(entry) + " differs from the loaded burst (the file changed after loading)");
  burst->timestamp_ = entry.startTimestamp_;
  return burst;
}

const BurstData* CsvBurstDataProviderBase::getBurstData(const BurstIndexEntry& entry) {
  std::lock_guard<std::mutex> lock(*mutex_);
  auto it = cache_.find(entry.burstNo_);
  if (it != cache_.end()) {
    it->second->timestamp_ = entry.startTimestamp_;  // follows a space moved in time
    return it->second.get();
  }
  try {
    reader_->setFileOfsOfNextLine(entry.filePos_);
    if (!reader_->nextLine()) throw BurstReadException(describe(entry) + " can no longer be read: nextLine failed");
  } catch (const BurstReadException&) {
    throw;
  } catch (const std::exception& e) {
    throw BurstReadException(describe(entry) + " can no longer be read: " + e.what());
  }
  std::unique_ptr<BurstData> burst =
      parseChecked(entry, reader_->getCurrentLine(), *reader_->getCurrentSplitter(), shifted_);
  const BurstData* result = burst.get();
  cache_.emplace(entry.burstNo_, std::move(burst));
  return result;
}

// Rows read ahead, handed from the reading thread to the parsing ones a chunk at a time: a
// block of the file, or lines end to end. No allocation per row on the reading thread, and
// none freed by another thread.
struct PrefetchRow {
  const BurstIndexEntry* entry;
  size_t begin, size;                // in the chunk's text; size kUntilLineEnd: up to its line end
  std::unique_ptr<BurstData> burst;  // null when the row failed
};
static constexpr size_t kUntilLineEnd = SIZE_MAX;
struct PrefetchChunk {
  std::string text;
  std::vector<PrefetchRow> rows;
};

// The line that starts at `begin` of a block of raw bytes, as the reader would deliver it
// after a jump there: up to the first LF or CR. False where the reader would give something
// else (a blank line it skips, the first line with its byte-order mark, one too long) or
// where the block holds no line end: such a row is left to be read one by one.
static bool lineOfBlock(const std::string& text, size_t begin, bool severalColumns, int64_t maxLineLength,
                 bool atFileStart, std::string& line) {
  if (atFileStart || begin >= text.size()) return false;
  const char* p = text.data() + begin;
  const size_t rest = text.size() - begin;
  const void* lf = std::memchr(p, '\n', rest);
  const size_t toLf = lf ? size_t(static_cast<const char*>(lf) - p) : rest;
  const void* cr = std::memchr(p, '\r', toLf);
  const size_t length = cr ? size_t(static_cast<const char*>(cr) - p) : toLf;
  if (!lf && !cr) return false;
  if (int64_t(length) > maxLineLength) return false;
  line.assign(p, length);
  return !(severalColumns && csvLineIsBlank(line.data(), line.size()));
}
struct PrefetchQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<PrefetchChunk*> pending;
  // Texts of parsed chunks, kept for the next ones: a fresh large buffer costs a page fault
  // every 4 KiB on the reading thread. The reader waits rather than take more than a few.
  std::vector<std::string> spareTexts;
  std::condition_variable spareReturned;
  size_t textsOut = 0;
  static constexpr size_t kMaxTextsOut = 16;
  bool closed = false;
  std::string takeSpareText() {
    std::unique_lock<std::mutex> lock(mutex);
    // Not for ever: should the parsing threads be gone, the reader goes on and parses last.
    spareReturned.wait_for(lock, std::chrono::milliseconds(100),
                           [this] { return !spareTexts.empty() || textsOut < kMaxTextsOut; });
    ++textsOut;
    if (spareTexts.empty()) return std::string();
    std::string text = std::move(spareTexts.back());
    spareTexts.pop_back();
    return text;
  }
  // Never throws: the reader waits for it.
  void giveSpareText(std::string&& text) noexcept {
    text.clear();
    {
      std::lock_guard<std::mutex> lock(mutex);
      --textsOut;
      try {
        spareTexts.push_back(std::move(text));
      } catch (...) {
        // Kept or not, the count of texts out has gone down.
      }
    }
    spareReturned.notify_one();
  }
  PrefetchChunk* pop() {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [this] { return closed || !pending.empty(); });
    if (pending.empty()) return nullptr;
    PrefetchChunk* chunk = pending.front();
    pending.pop_front();
    return chunk;
  }
  void push(PrefetchChunk* chunk) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      pending.push_back(chunk);
    }
    wake.notify_one();
  }
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      closed = true;
    }
    wake.notify_all();
  }
};

namespace {

// Below this many bursts reading them one by one costs no more than starting the workers.
constexpr size_t kMinPrefetch = 256;
constexpr size_t kPrefetchChunk = 512;
constexpr int64_t kPrefetchBlock = 2 * 1024 * 1024;

}  // namespace

size_t CsvBurstDataProviderBase::readAheadInBlocks(const std::vector<const BurstIndexEntry*>& todo,
                                                   std::deque<PrefetchChunk>& chunks, PrefetchQueue& queue) {
  const int64_t fileSize = static_cast<std::streamoff>(reader_->getFileSize());
  auto offset = [&](size_t i) { return static_cast<int64_t>(static_cast<std::streamoff>(todo[i]->filePos_)); };
  size_t next = 0;
  try {
    while (next < todo.size()) {
      const int64_t begin = offset(next);
      if (begin < 0 || begin >= fileSize) {
        ++next;  // not a place in the file: left to the reader
        continue;
      }
      std::string text = queue.takeSpareText();
      text.resize(static_cast<size_t>(std::min(kPrefetchBlock, fileSize - begin)));
      const int64_t got = reader_->readRawBytes(begin, &text[0], static_cast<int64_t>(text.size()));
      if (got < 0) {
        queue.giveSpareText(std::move(text));
        return next;  // this reader reads lines only
      }
      text.resize(static_cast<size_t>(got));
      // A row is whole in the block when a line break follows its start there, or when the
      // block reaches the end of the file.
      size_t whole = 0;
      if (begin + got == fileSize) {
        whole = text.size();
      } else {
        // The last break: the last LF, or a CR after it.
        const char* const data = text.data();
        const void* lf = memrchr(data, '\n', text.size());
        const size_t afterLf = lf ? size_t(static_cast<const char*>(lf) - data) + 1 : 0;
        const void* cr = memrchr(data + afterLf, '\r', text.size() - afterLf);
        whole = cr ? size_t(static_cast<const char*>(cr) - data) + 1 : afterLf;
      }
      chunks.emplace_back();
      PrefetchChunk& chunk = chunks.back();
      chunk.text = std::move(text);
      while (next < todo.size() && offset(next) >= begin && offset(next) - begin < int64_t(whole)) {
        chunk.rows.push_back(PrefetchRow{todo[next], size_t(offset(next) - begin), kUntilLineEnd, nullptr});
        ++next;
      }
      if (chunk.rows.empty()) ++next;  // a row longer than a block: left to the reader
      queue.push(&chunk);
    }
  } catch (const std::exception& e) {
    qDebug() << name_ << ": reading bursts ahead in blocks stopped:" << e.what();
    return todo.size();
  }
  return next;
}

void CsvBurstDataProviderBase::readAheadByLines(const std::vector<const BurstIndexEntry*>& todo, size_t next,
                                                std::deque<PrefetchChunk>& chunks, PrefetchQueue& queue) {
  size_t unread = 0;
  while (next < todo.size()) {
    chunks.emplace_back();
    PrefetchChunk& chunk = chunks.back();
    const size_t end = std::min(todo.size(), next + kPrefetchChunk);
    chunk.rows.reserve(end - next);
    chunk.text = queue.takeSpareText();
    for (; next < end; ++next) {
      try {
        reader_->setFileOfsOfNextLine(todo[next]->filePos_);
        if (reader_->nextLine()) {
          const std::string& line = reader_->getCurrentLine();
          chunk.rows.push_back(PrefetchRow{todo[next], chunk.text.size(), line.size(), nullptr});
          chunk.text += line;
          continue;
        }
      } catch (const std::exception&) {
      }
      ++unread;
    }
    queue.push(&chunk);
  }
  if (unread) qDebug() << name_ << ":" << unread << "burst rows could not be read ahead";
}

void CsvBurstDataProviderBase::parseRowsAhead(PrefetchQueue& queue, const StringSplitter& prototype, bool shifted,
                                              bool severalColumns, int64_t maxLineLength) const {
  StringSplitter splitter = prototype;
  std::string line;
  while (PrefetchChunk* chunk = queue.pop()) {
    for (PrefetchRow& row : chunk->rows) {
      try {
        if (row.size != kUntilLineEnd) {
          line.assign(chunk->text, row.begin, row.size);
        } else if (!lineOfBlock(chunk->text, row.begin, severalColumns, maxLineLength,
                                static_cast<std::streamoff>(row.entry->filePos_) == 0, line)) {
          continue;
        }
        splitter.update(line);
        row.burst = parseChecked(*row.entry, line, splitter, shifted);
      } catch (const std::exception&) {
        row.burst.reset();  // read again, and reported, when asked for
      }
    }
    queue.giveSpareText(std::move(chunk->text));
  }
}

void CsvBurstDataProviderBase::prefetchBurstData(const std::vector<const BurstIndexEntry*>& entries) {
  std::lock_guard<std::mutex> lock(*mutex_);
  // Sorted by file position with the keys beside the entries, so sorting reads no entry.
  struct Key {
    int64_t offset;
    int burstNo;
    const BurstIndexEntry* entry;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (const BurstIndexEntry* e : entries)
    if (e && cache_.find(e->burstNo_) == cache_.end())
      keys.push_back(Key{static_cast<std::streamoff>(e->filePos_), e->burstNo_, e});
  if (keys.size() < kMinPrefetch) return;
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.burstNo < b.burstNo;
  });
  std::vector<const BurstIndexEntry*> todo;
  todo.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    // Spaces of one file never share a burst number; an entry asked for twice is read once.
    if (i == 0 || keys[i].burstNo != keys[i - 1].burstNo) todo.push_back(keys[i].entry);
  std::vector<Key>().swap(keys);

  const StringSplitter prototype = *reader_->getCurrentSplitter();
  const bool severalColumns = prototype.getNumFields() > 1;
  const int64_t maxLineLength = reader_->maxLineLength();
  const bool shifted = shifted_;
  std::deque<PrefetchChunk> chunks;
  PrefetchQueue queue;
  const unsigned hardware = std::max(2u, std::thread::hardware_concurrency());
  const unsigned numWorkers = std::min(7u, hardware - 1);
  std::vector<std::thread> workers;
  // However this ends, the workers have stopped before the rows they parse go away.
  struct Joiner {
    PrefetchQueue& queue;
    std::vector<std::thread>& workers;
    ~Joiner() {
      queue.close();
      for (std::thread& t : workers) t.join();
    }
  };
  {
    Joiner joiner{queue, workers};
    auto parseChunks = [this, &queue, prototype, shifted, severalColumns, maxLineLength] {
      try {
        parseRowsAhead(queue, prototype, shifted, severalColumns, maxLineLength);
      } catch (...) {
        // Only a hint: what this thread did not parse, another does, or the reader later.
      }
    };
    for (unsigned w = 0; w < numWorkers; ++w) workers.emplace_back(parseChunks);
    // Only this thread reads the file. A row not read ahead is read when asked for, and fails
    // there with its reason.
    const size_t done = readAheadInBlocks(todo, chunks, queue);
    readAheadByLines(todo, done, chunks, queue);
    // Then it parses too, until nothing is left.
    queue.close();
    parseChunks();
  }
  // Burst numbers mostly follow the rows: each goes in at the end, without a search.
  for (PrefetchChunk& chunk : chunks)
    for (PrefetchRow& row : chunk.rows) {
      if (!row.burst) continue;
      const int no = row.entry->burstNo_;
      if (cache_.empty() || std::prev(cache_.end())->first < no)
        cache_.emplace_hint(cache_.end(), no, std::move(row.burst));
      else
        cache_.emplace(no, std::move(row.burst));
    }
}

// ---- the sensors' providers

BurstDataProviderAcc::BurstDataProviderAcc(std::shared_ptr<ICsvReader> reader, Fields fields,
                                           std::shared_ptr<std::mutex> readerMutex)
    : CsvBurstDataProviderOf(std::move(reader), std::move(fields), std::move(readerMutex), "BurstDataProviderAcc") {}
BurstDataProviderAcc::~BurstDataProviderAcc() { std::cerr << "~BurstDataProviderAcc" << std::endl; }

BurstDataProviderEcg::BurstDataProviderEcg(std::shared_ptr<ICsvReader> reader, Fields fields,
                                           std::shared_ptr<std::mutex> readerMutex)
    : CsvBurstDataProviderOf(std::move(reader), std::move(fields), std::move(readerMutex), "BurstDataProviderEcg") {}
BurstDataProviderEcg::~BurstDataProviderEcg() { std::cerr << "~BurstDataProviderEcg" << std::endl; }

BurstDataProviderMagnetic::BurstDataProviderMagnetic(std::shared_ptr<ICsvReader> reader, Fields fields,
                                                     std::shared_ptr<std::mutex> readerMutex)
    : CsvBurstDataProviderOf(std::move(reader), std::move(fields), std::move(readerMutex),
                             "BurstDataProviderMagnetic") {}
BurstDataProviderMagnetic::~BurstDataProviderMagnetic() { std::cerr << "~BurstDataProviderMagnetic" << std::endl; }

BurstDataProviderQuat::BurstDataProviderQuat(std::shared_ptr<ICsvReader> reader, Fields fields,
                                             std::shared_ptr<std::mutex> readerMutex)
    : CsvBurstDataProviderOf(std::move(reader), std::move(fields), std::move(readerMutex), "BurstDataProviderQuat") {}
BurstDataProviderQuat::~BurstDataProviderQuat() { std::cerr << "~BurstDataProviderQuat" << std::endl; }
