/*
 * Keeps gridded variables as fixed-size blocks in a data file, plus an index file of fixed-size
 * records that tie a key (variable, block column, block row, time step) to a block number. Reader
 * and writer both open by counting the whole entries in each file. Both parse the index through
 * readIndex, which rejects records pointing past the data, then build an ordered map from key to
 * position in the entry list. The reader maps the whole data file once. The writer appends each
 * block with pwrite and then its record, maps lazily and drops the mapping before the file grows;
 * its public methods hold the mutex around the Locked helpers.
 */
#include "map/BlockStore.h"

#include <unistd.h>

#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {
// Rounds up so a partial tile at the edge still counts: ceilDiv(100, 32) = (100 + 31) / 32 = 4. A
// divisor of 0 or less gives 0 rather than dividing by zero.
int ceilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

// Writes the value as little-endian bytes whatever the host's byte order, matching how readIndex
// decodes the records.
void writeLE16(std::ostream& out, int16_t v) {
  char b[2];
  qToLittleEndian<int16_t>(v, b);
  out.write(b, 2);
}
void writeLE32(std::ostream& out, int32_t v) {
  char b[4];
  qToLittleEndian<int32_t>(v, b);
  out.write(b, 4);
}

// Counts whole blocks and records and reports both, as every opening of a store does.
void countEntries(std::string const& indexPath, std::string const& dataPath, int64_t& blocks, int64_t& records) {
  // Integer division drops any trailing partial entry: a 10000-byte data file counts as 2 blocks,
  // and a 40-byte index as 2 records.
  blocks = blockstore::fileSize(dataPath) / blockstore::BLOCK_BYTES;
  records = blockstore::fileSize(indexPath) / blockstore::RECORD_BYTES;
  std::cerr << "numDataEntries: " << blocks << std::endl;
  std::cerr << "numIndexEntries: " << records << std::endl;
}
}  // namespace

// The tiling is derived from the grid: nx = 100, ny = 70 with 32 x 32 blocks gives blocksX = 4,
// blocksY = 3 and blockBytes = 32 x 32 x 4 = 4096 for 4-byte values.
VarDefXYT::VarDefXYT(int varDefIndex, std::string const& name, int nx, int ny, int bytesPerValue,
                     std::vector<long long> times, int blockWidth, int blockHeight)
    : varDefIndex(varDefIndex),
      name(name),
      nx(nx),
      ny(ny),
      bytesPerValue(bytesPerValue),
      times(std::move(times)),
      blockWidth(blockWidth),
      blockHeight(blockHeight),
      blocksX(ceilDiv(nx, blockWidth)),
      blocksY(ceilDiv(ny, blockHeight)),
      blockBytes(blockWidth * blockHeight * bytesPerValue) {}

// Delegates with an empty list of times, then sets the regular axis from start, end and stepMs.
VarDefXYT::VarDefXYT(int varDefIndex, std::string const& name, int nx, int ny, int bytesPerValue, QDateTime start,
                     QDateTime end, int stepMs, int blockWidth, int blockHeight)
    : VarDefXYT(varDefIndex, name, nx, ny, bytesPerValue, {}, blockWidth, blockHeight) {
  this->start = std::move(start);
  this->end = std::move(end);
  this->stepMs = stepMs;
}

int64_t blockstore::fileSize(std::string const& path) {
  const QFileInfo info(QString::fromStdString(path));
  // A missing file counts as 0 bytes, so a store that was never written opens as empty instead of
  // failing here.
  return info.exists() ? info.size() : 0;
}

std::vector<BlockStoreIndexEntry> blockstore::readIndex(std::string const& path, int64_t count, int64_t blocks,
                                                        char const* openError) {
  std::ifstream in;
  char buffer[8192];
  // The buffer is set before open, so the record-by-record reads below go through this 8192-byte
  // local buffer.
  in.rdbuf()->pubsetbuf(buffer, sizeof buffer);
  in.open(path, std::ios::in | std::ios::binary);
  if (!in) throw std::runtime_error(openError);
  std::vector<BlockStoreIndexEntry> entries;
  entries.reserve(size_t(count));
  for (int64_t r = 0; r < count; ++r) {
    char rec[RECORD_BYTES];
    // The count comes from the file's size at opening, so this catches a file that became shorter
    // in between.
    if (!in.read(rec, RECORD_BYTES)) throw std::runtime_error("index file is shorter than expected");
    BlockStoreIndexEntry e;
    // Fields sit at byte offsets 0, 2, 4, 8 and 12; bytes 6 and 7 hold the reserved field and are
    // never read.
    e.varDefIndex = qFromLittleEndian<int16_t>(rec);
    e.bx = qFromLittleEndian<int16_t>(rec + 2);
    e.by = qFromLittleEndian<int16_t>(rec + 4);
    e.timeIndex = qFromLittleEndian<int32_t>(rec + 8);
    e.block = qFromLittleEndian<int32_t>(rec + 12);
    // A record beyond the data would make every lookup of its key read foreign memory.
    if (e.block < 0 || e.block >= blocks)
      throw std::runtime_error("index record " + std::to_string(r) + " points at block " + std::to_string(e.block) +
                               ", outside the data file of " + std::to_string(blocks) + " blocks");
    entries.push_back(e);
  }
  return entries;
}

float blockstore::blockValue(char const* block, int j, int i) {
  // Values are row-major with 32 per row: (j = 3, i = 2) reads bytes 4 x (3 + 64) = 268 to 271.
  // The bits are decoded as a little-endian integer first, and memcpy then reinterprets them as a
  // float.
  const quint32 bits = qFromLittleEndian<quint32>(block + 4 * (j + BLOCK_SIZE * i));
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// ---------------------------------------------------------------------------------------
// Reader

BlockStoreReader::BlockStoreReader(std::string const& indexPath, std::string const& dataPath)
    : indexPath(indexPath), dataPath(dataPath), dataFile_(QString::fromStdString(dataPath)) {
  int64_t blocks = 0;
  int64_t records = 0;
  countEntries(indexPath, dataPath, blocks, records);
  // The reader never repairs a store; any mismatch in counts is fatal here, whereas the writer
  // trims the longer file.
  if (blocks != records) throw std::logic_error("numDataEntries != numIndexEntries");
  // Block numbers are int32 in the records and loadIndex takes an int count, so larger stores
  // cannot be addressed.
  if (blocks > INT32_MAX) throw std::runtime_error("block store too large");
  numBlocks_ = blocks;
  // loadIndex passes numBlocks_ to readIndex as its bound, so numBlocks_ must be set first.
  loadIndex(indexPath, int(blocks));
  if (!dataFile_.open(QIODevice::ReadOnly)) throw std::runtime_error("can not open file");
  // An empty file cannot be mapped; it has no blocks to look up either.
  if (dataFile_.size() > 0) {
    // One mapping of the whole file; every pointer from findBlock points into it until the
    // destructor unmaps it.
    data_ = dataFile_.map(0, dataFile_.size());
    if (!data_) throw std::runtime_error("can not map file");
  }
}

BlockStoreReader::~BlockStoreReader() {
  if (data_) dataFile_.unmap(data_);
  dataFile_.close();
}

void BlockStoreReader::loadIndex(std::string const& path, int count) {
  entries = blockstore::readIndex(path, count, numBlocks_, "can not open file");
  // Cleared so that a second call rebuilds the map instead of merging into it.
  index.clear();
  for (int i = 0; i < int(entries.size()); ++i) {
    const BlockStoreIndexEntry& e = entries[size_t(i)];
    index.emplace(BSIndexKey{e.varDefIndex, e.bx, e.by, e.timeIndex}, i);  // the first record wins
  }
}

char const* BlockStoreReader::findBlock(BSIndexKey const& key) const {
  const auto it = index.find(key);
  // Also null for an empty store, where nothing was mapped.
  if (it == index.end() || !data_) return nullptr;
  // The offset is computed in 64 bits: block 600000 lies at 600000 x 4096 = 2,457,600,000 bytes,
  // beyond the int32 range.
  return reinterpret_cast<char const*>(data_) + int64_t(entries[size_t(it->second)].block) * blockstore::BLOCK_BYTES;
}

// ---------------------------------------------------------------------------------------
// Writer

BlockStoreIO::BlockStoreIO(std::string const& indexPath, std::string const& dataPath, bool truncate)
    : indexPath_(indexPath), dataPath_(dataPath), dataFile_(QString::fromStdString(dataPath)) {
  // Removing both files first makes the rest of the constructor see an empty store; a file that is
  // already missing is simply not removed.
  if (truncate) {
    std::remove(indexPath.c_str());
    std::remove(dataPath.c_str());
  }
  int64_t blocks = 0;
  int64_t records = 0;
  countEntries(indexPath, dataPath, blocks, records);
  if (blocks != records) {
    std::cerr << "=== Try to recover ===" << std::endl;
    // With one side empty there is nothing to pair entries with, so both files go.
    if (blocks == 0 || records == 0) {
      std::cerr << " can not recover. remove files." << std::endl;
      std::remove(indexPath.c_str());
      std::remove(dataPath.c_str());
      blocks = records = 0;
    } else if (records < blocks) {
      std::cerr << " truncate data to match index size" << std::endl;
      if (!QFile::resize(QString::fromStdString(dataPath), records * blockstore::BLOCK_BYTES))
        throw std::runtime_error("can not open data file");
      blocks = records;
    } else {
      std::cerr << " truncate index to match data size" << std::endl;
      if (!QFile::resize(QString::fromStdString(indexPath), blocks * blockstore::RECORD_BYTES))
        throw std::runtime_error("can not open index file");
      records = blocks;
    }
    std::cerr << "=== End ===" << std::endl;
  }
  if (blocks > INT32_MAX) throw std::runtime_error("block store too large");
  if (blocks > 0) {
    // After the repair above, records equals blocks, so the data-file bound matches the count
    // read.
    entries_ = blockstore::readIndex(indexPath, records, blocks, "can not open index file");
    for (int i = 0; i < int(entries_.size()); ++i) {
      const BlockStoreIndexEntry& e = entries_[size_t(i)];
      index_[BlockStoreIndexKey{e.varDefIndex, e.bx, e.by, e.timeIndex}] = i;  // the last record wins
    }
  }
  // A partial record at the end would shift every appended record.
  if (blockstore::fileSize(indexPath) != records * blockstore::RECORD_BYTES &&
      !QFile::resize(QString::fromStdString(indexPath), records * blockstore::RECORD_BYTES))
    throw std::runtime_error("can not open index file");
  // Append mode sends every write to the current end of the file, after the records read above.
  indexStream_.open(indexPath, std::ios::out | std::ios::binary | std::ios::app);
  if (!indexStream_) throw std::runtime_error("can not open index file");
  if (!dataFile_.open(QIODevice::ReadWrite)) throw std::runtime_error("can not open data file");
  // A partial block at the end would shift every appended block.
  if (dataFile_.size() != blocks * blockstore::BLOCK_BYTES && !dataFile_.resize(blocks * blockstore::BLOCK_BYTES))
    throw std::runtime_error("can not open data file");
  // The next block number equals the entry count, so the new block lands just past the last whole
  // block.
  blockCounter_ = int(records);
}

BlockStoreIO::~BlockStoreIO() { close(); }

bool BlockStoreIO::blockExists(short varDefIndex, short bx, short by, int timeIndex) {
  std::lock_guard<std::mutex> lock(mutex_);
  return index_.count(BlockStoreIndexKey{varDefIndex, bx, by, timeIndex}) > 0;
}

char const* BlockStoreIO::getBlockData(short varDefIndex, short bx, short by, int timeIndex) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = index_.find(BlockStoreIndexKey{varDefIndex, bx, by, timeIndex});
  if (it == index_.end()) return nullptr;
  // The mapping is created on first use and reused until putBlock or increaseDataSize drops it.
  char* base = mapLocked();
  if (!base) return nullptr;
  return base + int64_t(entries_[size_t(it->second)].block) * blockstore::BLOCK_BYTES;
}

void BlockStoreIO::putBlock(short varDefIndex, short bx, short by, int timeIndex, char const* data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!dataFile_.isOpen() || !indexStream_.is_open()) throw std::runtime_error("block store is closed");
  // The block goes in before its record: a store cut short by a crash then has a spare
  // block, which the next opening trims, never a record without data.
  unmapLocked();
  // For example, with 5 blocks stored, the new block goes at 5 x 4096 = 20480.
  const int64_t offset = int64_t(blockCounter_) * blockstore::BLOCK_BYTES;
  // Written, not stored through a mapping of a file grown sparsely: on a full disk the store
  // through the mapping killed the process (SIGBUS); a write says "No space left on device".
  writeBlockLocked(offset, data);

  // Six fields make one 16-byte record; the fourth int16 is the reserved zero field.
  writeLE16(indexStream_, varDefIndex);
  writeLE16(indexStream_, bx);
  writeLE16(indexStream_, by);
  writeLE16(indexStream_, 0);
  writeLE32(indexStream_, timeIndex);
  writeLE32(indexStream_, blockCounter_);
  // Checked once after all six writes. A partial record left by a failure is cut off at the next
  // opening, along with its spare block.
  if (!indexStream_) throw std::runtime_error("can not write index file");

  BlockStoreIndexEntry e;
  e.varDefIndex = varDefIndex;
  e.bx = bx;
  e.by = by;
  e.timeIndex = timeIndex;
  e.block = blockCounter_;
  // entries_ gains the record even for a key already present, so blockCount and entries_ grow with
  // every call.
  entries_.push_back(e);
  index_.emplace(BlockStoreIndexKey{varDefIndex, bx, by, timeIndex}, int(entries_.size() - 1));
  ++blockCounter_;
  // A flush every 256 blocks, that is every 1 MiB of data, bounds how many index records wait in
  // the stream's buffer.
  if (blockCounter_ % 256 == 0) {
    std::cerr << "blockCounter=" << blockCounter_ << ", flush!" << std::endl;
    flushLocked();
  }
}

void BlockStoreIO::writeBlockLocked(int64_t offset, char const* data) {
  // The raw descriptor lets pwrite write at an absolute offset without moving QFile's position.
  const int fd = dataFile_.handle();
  int64_t done = 0;
  // pwrite may write less than asked: if 1000 of 4096 bytes go out, the next call writes the other
  // 3096 at offset + 1000.
  while (done < blockstore::BLOCK_BYTES) {
    const ssize_t n = ::pwrite(fd, data + done, size_t(blockstore::BLOCK_BYTES - done), off_t(offset + done));
    // A write interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written also counts as failure, so the loop cannot spin forever.
    if (n <= 0) {
      const std::string reason = n < 0 ? std::strerror(errno) : "nothing written";
      // No partial block stays behind to shift the blocks appended later.
      if (::ftruncate(fd, off_t(offset)) != 0) std::cerr << "can not cut the data file back" << std::endl;
      throw std::runtime_error("can not write data file: " + reason);
    }
    done += n;
  }
}

// The lock is released on return, so the caller's later use of the base is not guarded.
char* BlockStoreIO::getMmapBase() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mapLocked();
}

void BlockStoreIO::increaseDataSize(int bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The mapping is dropped first so that the next mapLocked covers the grown size.
  unmapLocked();
  if (!dataFile_.resize(dataFile_.size() + bytes)) throw std::runtime_error("can not grow data file");
}

// Each part checks whether it is still open, so a second call, such as the one from the
// destructor, does nothing. Afterwards putBlock throws.
void BlockStoreIO::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  unmapLocked();
  if (indexStream_.is_open()) {
    indexStream_.flush();
    indexStream_.close();
  }
  if (dataFile_.isOpen()) {
    dataFile_.flush();
    dataFile_.close();
  }
}

int BlockStoreIO::blockCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return blockCounter_;
}

char* BlockStoreIO::mapLocked() {
  if (mapped_) return mapping_;
  // An empty file cannot be mapped, so this gives null until the first block exists.
  if (!dataFile_.isOpen() || dataFile_.size() == 0) return nullptr;
  mapping_ = reinterpret_cast<char*>(dataFile_.map(0, dataFile_.size()));
  // A failed map leaves mapped_ false, so the next call tries again.
  mapped_ = mapping_ != nullptr;
  return mapping_;
}

void BlockStoreIO::unmapLocked() {
  if (mapped_) dataFile_.unmap(reinterpret_cast<uchar*>(mapping_));
  mapping_ = nullptr;
  mapped_ = false;
}

void BlockStoreIO::flushLocked() {
  indexStream_.flush();
  dataFile_.flush();
  // Blocks go straight to the descriptor through pwrite, so only the index stream's state is
  // checked.
  if (!indexStream_) throw std::runtime_error("can not write index file");
}
