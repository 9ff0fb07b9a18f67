#include "loading/MbstudyChunkedRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "loading/ILoaderProgress.h"
#include "tabular/CsvReader.h"
#include "tabular/StringSplitter.h"

using F = FieldDefinition;

// ---- the events of the whole-file loop

namespace {

// "12.34" for a byte count in MiB, in the "C" locale's form.
std::string megabytes(int64_t bytes) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(bytes) / 1048576.0,
                               std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

}  // namespace

bool ProgressLineEvents::cancelled() { return progress_.loaderProgressCancelled(); }

void ProgressLineEvents::rowTrace(uint32_t rowCounter, uint32_t gpsRows, uint64_t samples, uint32_t accRows) {
  log_ << "count: " << rowCounter << ", gps:" << gpsRows << ", acc:" << samples << "/" << accRows << std::endl;
}

void ProgressLineEvents::progressText(int64_t filePos) {
  progress_.loaderProgressSetText(megabytes(filePos) + " MB of " + megabytes(fileSize_) + " MB");
}

void ProgressLineEvents::rowMark(uint32_t rowCounter, int64_t filePos, uint32_t gpsRows, uint64_t samples,
                                 uint32_t accRows) {
  rowTrace(rowCounter, gpsRows, samples, accRows);
  progressText(filePos);
}

void ProgressLineEvents::skipped(bool emptyType, uint32_t skippedBefore) {
  if (skippedBefore > 9) return;
  if (emptyType)
    log_ << "empty sensor, skipping" << std::endl;
  else
    log_ << "sigfox-geolocation sensor is not handled yet, skipping" << std::endl;
}

bool chunkedReadPossible(const MbstudyLineSetup& setup, const MbstudyLineLoop& loop) {
  auto bound = [&](F::Field_Id id) { return setup.lookup(id).isBound(); };
  MbstudyFileTraits plain;
  plain.utmAvailable = setup.traits.utmAvailable;
  return sameTraits(plain, setup.traits) && sameTraits(loop.traits, setup.traits) &&
         !setup.gpsOptions.filterOutliersBySpeed && !bound(F::label) &&
         !(bound(F::timestamp_date_vt) && bound(F::timestamp_time_vt)) &&
         !(bound(F::mag_raw_x) && bound(F::mag_raw_y) && bound(F::mag_raw_z)) &&
         !(bound(F::quat_raw_w) && bound(F::quat_raw_x) && bound(F::quat_raw_y) && bound(F::quat_raw_z));
}

// ---- blocks of lines

namespace {

// Cuts the line at `pos` by the reader's line rules (it ends at LF, CR LF, a lone CR or the
// end of the bytes). False at the end.
// `mayHoldCR` false: the bytes hold no CR (most files), and only line feeds are looked for.
bool cutLine(const char* b, size_t len, size_t& pos, size_t& begin, size_t& end, bool mayHoldCR) {
  if (pos >= len) return false;
  const char* const p = b + pos;
  const char* const e = b + len;
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
  if (!lf) lf = e;
  const char* q = mayHoldCR ? static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(lf - p))) : nullptr;
  if (!q) q = lf;
  begin = pos;
  end = static_cast<size_t>(q - b);
  if (q == e)
    pos = len;
  else if (*q == '\r' && q + 1 < e && q[1] == '\n')
    pos = end + 2;
  else
    pos = end + 1;
  return true;
}

// Bytes read from the file; growing keeps them, and new room is not cleared (it is read into
// at once).
class ByteBuffer {
 public:
  char* data() { return p_.get(); }
  const char* data() const { return p_.get(); }
  size_t size() const { return size_; }
  void resize(size_t n) {
    if (n > capacity_) {
      const size_t capacity = std::max(n, 2 * capacity_);
      std::unique_ptr<char[]> bigger(new char[capacity]);
      if (size_) std::memcpy(bigger.get(), p_.get(), size_);
      p_ = std::move(bigger);
      capacity_ = capacity;
    }
    size_ = n;
  }
  void assign(const char* from, size_t n) {
    resize(n);
    if (n) std::memmove(p_.get(), from, n);
  }
  void swap(ByteBuffer& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
  }
  void release() {
    p_.reset();
    size_ = capacity_ = 0;
  }

 private:
  std::unique_ptr<char[]> p_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// One block of whole lines of the file.
struct Chunk {
  size_t index = 0;
  ByteBuffer bytes;
  int64_t ofs = 0;         // file offset of bytes[0]
  int64_t firstLineNo = 0; // line number in the file of its first line
  int64_t rowsBefore = 0;  // lines the loop handles before it (blank lines do not count)
  int64_t rows = 0;        // lines the loop handles in it
  int64_t length = 0;      // bytes
  int64_t lines = 0;       // lines in the file's numbering
  bool readable = true;    // false: a line too long or the file changed; the reader says why
  bool holdsCR = true;
};

// A block's lines as a reader, with the file's line numbers and offsets.
class ChunkLineReader : public ICsvReader {
 public:
  ChunkLineReader(const Chunk& chunk, const StringSplitter& splitter, int64_t fileSize)
      : chunk_(chunk), splitter_(splitter), fileSize_(fileSize), lineNo_(chunk.firstLineNo - 1) {}

  bool nextLine() override {
    const bool severalColumns = splitter_.getNumFields() > 1;
    size_t begin = 0, end = 0;
    for (;;) {
      if (!cutLine(chunk_.bytes.data(), chunk_.bytes.size(), pos_, begin, end, chunk_.holdsCR)) return false;
      ++lineNo_;
      if (severalColumns && csvLineIsBlank(chunk_.bytes.data() + begin, end - begin)) continue;
      line_.assign(chunk_.bytes.data() + begin, end - begin);
      lineOfs_ = chunk_.ofs + static_cast<int64_t>(begin);
      splitter_.update(line_);
      return true;
    }
  }
  std::streampos getFileSize() const override { return std::streampos(static_cast<std::streamoff>(fileSize_)); }
  std::streampos getFileOfsOfCurrentLine() override { return std::streampos(static_cast<std::streamoff>(lineOfs_)); }
  std::string& getCurrentLine() override { return line_; }
  StringSplitter* getCurrentSplitter() override { return &splitter_; }
  int64_t getLineNumberOfCurrentLine() const override { return lineNo_; }

  // The loop asks for nothing else.
  const std::string& getHeaderLine() const override { unavailable(); }
  void setFileOfsToFirstLine() override { unavailable(); }
  void setFileOfsOfNextLine(std::streampos) override { unavailable(); }
  int getHeaderField(std::string) override { unavailable(); }
  size_t getNumHeaderFields() const override { return static_cast<size_t>(splitter_.getNumFields()); }
  const std::string& getHeaderFieldAt(int) const override { unavailable(); }

 private:
  [[noreturn]] static void unavailable() { throw std::logic_error("not available for a block of lines"); }

  const Chunk& chunk_;
  StringSplitter splitter_;
  int64_t fileSize_;
  size_t pos_ = 0;
  int64_t lineNo_;
  int64_t lineOfs_ = 0;
  std::string line_;
};

// A trace line of the loop whose text depends on what came before the block.
struct Mark {
  size_t logPos = 0;
  bool row = false;  // true: rowMark, false: skipped
  uint32_t rowCounter = 0;
  int64_t filePos = 0;
  uint32_t gpsRows = 0;
  uint64_t samples = 0;
  uint32_t accRows = 0;
  bool emptyType = false;
  uint32_t skippedBefore = 0;
};

// What a block's loop leaves.
struct ChunkResult {
  std::unique_ptr<Chunk> chunk;  // its bytes went back to the spare buffers
  std::unique_ptr<std::ostringstream> log;
  std::unique_ptr<MbstudyLineLoop> loop;
  std::vector<Mark> marks;
  bool usable = false;
};

// Records the events of a block's loop; stops it when told to or when a row changed a trait.
class ChunkEvents : public MbstudyLineEvents {
 public:
  ChunkEvents(const std::atomic<bool>& stop, const MbstudyFileTraits& traits, std::ostringstream& log,
              std::vector<Mark>& marks)
      : stop_(stop), traits_(traits), log_(log), marks_(marks) {}
  bool cancelled() override {
    if (!stop_.load(std::memory_order_relaxed)) return false;
    broken = true;
    return true;
  }
  void rowMark(uint32_t rowCounter, int64_t filePos, uint32_t gpsRows, uint64_t samples, uint32_t accRows) override {
    Mark m;
    m.logPos = static_cast<size_t>(log_.tellp());
    m.row = true;
    m.rowCounter = rowCounter;
    m.filePos = filePos;
    m.gpsRows = gpsRows;
    m.samples = samples;
    m.accRows = accRows;
    marks_.push_back(m);
  }
  void skipped(bool emptyType, uint32_t skippedBefore) override {
    if (skippedBefore > 9) return;  // the file has skipped at least as many before
    Mark m;
    m.logPos = static_cast<size_t>(log_.tellp());
    m.emptyType = emptyType;
    m.skippedBefore = skippedBefore;
    marks_.push_back(m);
  }
  bool traitsStillHold(const MbstudyFileTraits& traits, bool endRow) override {
    if (!endRow && sameTraits(traits, traits_)) return true;
    broken = true;
    return false;
  }

  bool broken = false;

 private:
  const std::atomic<bool>& stop_;
  const MbstudyFileTraits& traits_;
  std::ostringstream& log_;
  std::vector<Mark>& marks_;
};

// A reader thread allocates thousands of small blocks per block of lines from a heap of its
// own (glibc gives each thread one). That heap is made writable a page at a time as it
// grows, each step a call that takes the address-space lock every other thread's page
// faults wait for: with a dozen threads the load spends its time queueing there. Taking
// one large block and giving it back makes 16 MiB writable in one step (pages never touched
// cost no memory), and each block of lines asks anew.
void reserveThreadHeap() {
#if defined(__GLIBC__)
  void* volatile room = std::malloc(std::size_t(16) << 20);  // volatile: the pair may not be dropped
  std::free(room);
#endif
}

class ChunkPipeline {
 public:
  ChunkPipeline(MbstudyLineLoop& loop, CsvReaderCommon& reader, const MbstudyChunkOptions& options)
      : loop_(loop), reader_(reader), options_(options), splitter_(*reader.getCurrentSplitter()) {
    fileSize_ = static_cast<int64_t>(static_cast<std::streamoff>(reader.getFileSize()));
    maxLine_ = reader.maxLineLength();
    fd_ = ::open(reader.path().c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~ChunkPipeline() {
    stopAll();
    if (fd_ >= 0) ::close(fd_);
  }

  bool opened() const { return fd_ >= 0; }

  // False when not even one worker could be started (the caller then reads in one pass).
  bool start() {
    maxAhead_ = static_cast<size_t>(options_.threads) * 3;
    try {
      threads_.emplace_back([this] { produce(); });
      for (int i = 0; i < options_.threads; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for still read the file; none at all cannot.
    }
    if (threads_.size() >= 2) return true;
    stopAll();
    return false;
  }

  // The next block's result in file order; null when all are done or reading stopped early.
  std::unique_ptr<ChunkResult> next() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] {
      return done_.count(nextIndex_) != 0 || (producerDone_ && nextIndex_ >= produced_) || failed_;
    });
    auto it = done_.find(nextIndex_);
    if (it == done_.end()) return nullptr;
    std::unique_ptr<ChunkResult> r = std::move(it->second);
    done_.erase(it);
    ++nextIndex_;
    cv_.notify_all();
    return r;
  }

  void stopAll() {
    stop_.store(true);
    {
      std::lock_guard<std::mutex> lock(m_);
      cv_.notify_all();
    }
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

 private:
  // Reads the file in blocks cut after a line feed and numbers their lines. Whatever goes
  // wrong here ends the blocks early; the calling thread reads the rest itself and meets
  // the failure, if it is one of the file's.
  void produce() {
    try {
      produceBlocks();
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(m_);
    producerDone_ = true;
    cv_.notify_all();
  }

  void produceBlocks() {
    int64_t ofs = reader_.firstLineOffset();
    int64_t lineNo = reader_.nextLineNumber();
    int64_t rows = 0;
    ByteBuffer carry;
    const bool severalColumns = splitter_.getNumFields() > 1;
    size_t index = 0;
    while (ofs < fileSize_) {
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return stop_.load() || produced_ - nextIndex_ < maxAhead_; });
        if (stop_.load()) break;
      }
      auto chunk = std::make_unique<Chunk>();
      chunk->index = index;
      chunk->ofs = ofs;
      chunk->firstLineNo = lineNo;
      chunk->rowsBefore = rows;
      ByteBuffer& b = chunk->bytes;
      {
        // A buffer a worker is done with: fresh memory for every block would cost a page
        // fault per page.
        std::lock_guard<std::mutex> lock(m_);
        if (!spare_.empty()) {
          b.swap(spare_.back());
          spare_.pop_back();
        }
      }
      b.resize(0);
      b.swap(carry);  // b starts with the carried bytes; carry takes the spare room
      carry.resize(0);
      int64_t readTo = ofs + static_cast<int64_t>(b.size());
      // Read until the block holds a line feed past its nominal size, or the file ends.
      size_t cut = std::string::npos;
      for (;;) {
        const int64_t want = std::min<int64_t>(std::max<int64_t>(options_.chunkBytes, 1), fileSize_ - readTo);
        if (want <= 0) break;
        const size_t old = b.size();
        b.resize(old + static_cast<size_t>(want));
        const ssize_t got = ::pread(fd_, b.data() + old, static_cast<size_t>(want), static_cast<off_t>(readTo));
        if (got != want) {  // the file changed or failed: the reader will tell
          b.resize(old);
          chunk->readable = false;
          break;
        }
        readTo += want;
        // The bytes carried over hold no line feed: look at the new ones only.
        const void* lf = memrchr(b.data() + old, '\n', b.size() - old);
        if (lf) {
          cut = static_cast<size_t>(static_cast<const char*>(lf) - b.data()) + 1;
          break;
        }
        if (static_cast<int64_t>(b.size()) > maxLine_ + 2) {
          chunk->readable = false;
          break;
        }
      }
      if (!chunk->readable) {
        publish(std::move(chunk), index);
        break;
      }
      if (cut != std::string::npos && cut < b.size()) {
        carry.assign(b.data() + cut, b.size() - cut);
        b.resize(cut);
      }
      // Number the block's lines as the reader would.
      size_t pos = 0, begin = 0, end = 0;
      int64_t physical = 0, handled = 0;
      chunk->holdsCR = std::memchr(b.data(), '\r', b.size()) != nullptr;
      while (cutLine(b.data(), b.size(), pos, begin, end, chunk->holdsCR)) {
        ++physical;
        if (static_cast<int64_t>(end - begin) > maxLine_) chunk->readable = false;
        if (!(severalColumns && csvLineIsBlank(b.data() + begin, end - begin))) ++handled;
      }
      chunk->rows = handled;
      chunk->length = static_cast<int64_t>(b.size());
      chunk->lines = physical;
      ofs += static_cast<int64_t>(b.size());
      lineNo += physical;
      rows += handled;
      const bool readable = chunk->readable;
      publish(std::move(chunk), index);
      ++index;
      if (!readable) break;
    }
  }

  void publish(std::unique_ptr<Chunk> chunk, size_t) {
    std::lock_guard<std::mutex> lock(m_);
    todo_.push_back(std::move(chunk));
    ++produced_;
    cv_.notify_all();
  }

  void work() {
    for (;;) {
      std::unique_ptr<Chunk> chunk;
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return stop_.load() || !todo_.empty() || producerDone_; });
        if (stop_.load() || todo_.empty()) return;
        chunk = std::move(todo_.front());
        todo_.pop_front();
      }
      std::unique_ptr<ChunkResult> r;
      try {
        r = readChunk(std::move(chunk));
      } catch (...) {  // out of memory for the result: the blocks end here
      }
      std::lock_guard<std::mutex> lock(m_);
      if (r) {
        const size_t index = r->chunk->index;
        done_[index] = std::move(r);
      } else {
        failed_ = true;
      }
      cv_.notify_all();
    }
  }

  std::unique_ptr<ChunkResult> readChunk(std::unique_ptr<Chunk> chunk) {
    reserveThreadHeap();
    auto r = std::make_unique<ChunkResult>();
    r->log = std::make_unique<std::ostringstream>();
    if (chunk->readable) {
      try {
        r->loop = std::make_unique<MbstudyLineLoop>(loop_.setup, *r->log);
        r->loop->lineNo = chunk->rowsBefore;
        r->loop->rowCounter = static_cast<uint32_t>(chunk->rowsBefore);
        ChunkLineReader lines(*chunk, splitter_, fileSize_);
        ChunkEvents events(stop_, loop_.setup.traits, *r->log, r->marks);
        const bool stopped = r->loop->run(lines, events);
        r->usable = !stopped && !events.broken && r->loop->lineNo == chunk->rowsBefore + chunk->rows &&
                    r->loop->columnsMatchFixes();
      } catch (...) {
        r->usable = false;  // the calling thread reads the block again and meets the failure itself
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      spare_.emplace_back();
      spare_.back().swap(chunk->bytes);
    }
    r->chunk = std::move(chunk);
    if (!r->usable) r->loop.reset();
    return r;
  }

  MbstudyLineLoop& loop_;
  CsvReaderCommon& reader_;
  MbstudyChunkOptions options_;
  const StringSplitter splitter_;
  int64_t fileSize_ = 0;
  int64_t maxLine_ = 0;
  int fd_ = -1;
  size_t maxAhead_ = 0;

  std::mutex m_;
  std::condition_variable cv_;
  std::atomic<bool> stop_{false};
  std::deque<std::unique_ptr<Chunk>> todo_;
  std::vector<ByteBuffer> spare_;
  std::map<size_t, std::unique_ptr<ChunkResult>> done_;
  size_t produced_ = 0;
  size_t nextIndex_ = 0;
  bool producerDone_ = false;
  bool failed_ = false;  // a block has no result: the blocks end before it
  std::vector<std::thread> threads_;
};

// Writes a block's trace with the texts that depend on the rows before it filled in.
void writeChunkLog(const ChunkResult& r, const MbstudyLineLoop& loop, ProgressLineEvents& events, std::ostream& out) {
  const std::string text = r.log->str();
  size_t at = 0;
  for (const Mark& m : r.marks) {
    out.write(text.data() + at, static_cast<std::streamsize>(m.logPos - at));
    at = m.logPos;
    if (m.row)
      events.rowTrace(m.rowCounter, loop.counters.gps + m.gpsRows, loop.eobs.totalSamples() + m.samples,
                      loop.counters.acc + m.accRows);
    else
      events.skipped(m.emptyType, loop.counters.skipped + m.skippedBefore);
  }
  out.write(text.data() + at, static_cast<std::streamsize>(text.size() - at));
}

}  // namespace

bool readLinesInChunks(MbstudyLineLoop& loop, CsvReaderCommon& reader, ILoaderProgress& progress,
                       const MbstudyChunkOptions& options) {
  ProgressLineEvents events(progress, static_cast<int64_t>(static_cast<std::streamoff>(reader.getFileSize())),
                            std::cerr);
  if (options.threads < 2 || !chunkedReadPossible(loop.setup, loop) || reader.nextLineNumber() <= 0)
    return loop.run(reader, events);
  ChunkPipeline pipeline(loop, reader, options);
  if (!pipeline.opened() || !pipeline.start()) return loop.run(reader, events);
  // The first line no block has brought in yet.
  int64_t nextOfs = reader.firstLineOffset();
  int64_t nextLineNo = reader.nextLineNumber();
  while (std::unique_ptr<ChunkResult> r = pipeline.next()) {
    const Chunk& c = *r->chunk;
    if (!r->usable || !loop.canAbsorb(*r->loop)) break;
    // The calls the one-pass loop makes for these lines, in its order.
    size_t mark = 0;
    for (int64_t i = 0; i < c.rows; ++i) {
      if (progress.loaderProgressCancelled()) {
        pipeline.stopAll();
        loop.lineNo = c.rowsBefore + i + 1;
        loop.rowCounter = static_cast<uint32_t>(c.rowsBefore + i);
        std::cerr << "loaderProgressCancelled is true" << std::endl;
        return true;
      }
      while (mark < r->marks.size() && (!r->marks[mark].row || r->marks[mark].rowCounter <= c.rowsBefore + i)) {
        if (r->marks[mark].row) events.progressText(r->marks[mark].filePos);
        ++mark;
      }
    }
    writeChunkLog(*r, loop, events, std::cerr);
    loop.absorb(*r->loop);
    nextOfs = c.ofs + c.length;
    nextLineNo = c.firstLineNo + c.lines;
  }
  pipeline.stopAll();
  // A block that could not be folded in, and everything after it, is read by this thread.
  if (nextOfs >= static_cast<int64_t>(static_cast<std::streamoff>(reader.getFileSize()))) return false;
  loop.flattenAbsorbed();
  reader.continueAt(nextOfs, nextLineNo);
  return loop.run(reader, events);
}
