#pragma once
// A small writer of classic TIFF files for the reader's tests, able to write what no real
// writer would: cyclic directory chains, value arrays cut off by the end of the file, huge
// counts, missing tags.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tifftest {

enum Type : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, DOUBLE = 12 };

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t field;  // the 4-byte value field as a number (values or offset), written in file order
  std::vector<uint8_t> inlineBytes;  // when set, written as the field's bytes instead
};

class Writer {
 public:
  explicit Writer(bool bigEndian = false) : big_(bigEndian) {
    bytes_ = {uint8_t(big_ ? 'M' : 'I'), uint8_t(big_ ? 'M' : 'I')};
    append16(42);
    append32(0);  // first directory, set by setFirst
  }

  std::vector<uint8_t>& bytes() { return bytes_; }
  size_t size() const { return bytes_.size(); }

  void append16(uint16_t v) { put(v, 2); }
  void append32(uint32_t v) { put(v, 4); }
  void appendDouble(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    put(bits, 8);
  }
  void patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + size_t(i)] = uint8_t(v >> (big_ ? 8 * (3 - i) : 8 * i));
  }
  void setFirst(uint32_t offset) { patch32(4, offset); }

  // Value arrays written now; the entry points at them (or holds them when they fit in 4 bytes).
  Entry shorts(uint16_t tag, const std::vector<uint16_t>& v) {
    if (v.size() <= 2) {
      Entry e{tag, SHORT, uint32_t(v.size()), 0, {}};
      std::vector<uint8_t> field(4, 0);
      for (size_t i = 0; i < v.size(); ++i) {
        field[2 * i] = uint8_t(big_ ? v[i] >> 8 : v[i]);
        field[2 * i + 1] = uint8_t(big_ ? v[i] : v[i] >> 8);
      }
      e.inlineBytes = field;
      return e;
    }
    const uint32_t at = uint32_t(size());
    for (uint16_t x : v) append16(x);
    return Entry{tag, SHORT, uint32_t(v.size()), at, {}};
  }
  Entry longs(uint16_t tag, const std::vector<uint32_t>& v) {
    if (v.size() == 1) return Entry{tag, LONG, 1, v[0], {}};
    const uint32_t at = uint32_t(size());
    for (uint32_t x : v) append32(x);
    return Entry{tag, LONG, uint32_t(v.size()), at, {}};
  }
  Entry doubles(uint16_t tag, const std::vector<double>& v) {
    const uint32_t at = uint32_t(size());
    for (double x : v) appendDouble(x);
    return Entry{tag, DOUBLE, uint32_t(v.size()), at, {}};
  }
  Entry ascii(uint16_t tag, const std::string& text) {
    const uint32_t at = uint32_t(size());
    for (char c : text) bytes_.push_back(uint8_t(c));
    bytes_.push_back(0);
    return Entry{tag, ASCII, uint32_t(text.size() + 1), at, {}};
  }
  // Raw sample bytes (host order values converted to the file's order).
  template <class T>
  uint32_t samples(const std::vector<T>& v) {
    const uint32_t at = uint32_t(size());
    for (T x : v) {
      uint64_t bits = 0;
      std::memcpy(&bits, &x, sizeof(T));
      put(bits, sizeof(T));
    }
    return at;
  }

  // A directory; returns its offset. The next-directory field is at offset + 2 + 12 n.
  uint32_t directory(const std::vector<Entry>& entries, uint32_t next = 0) {
    if (size() % 2) bytes_.push_back(0);
    const uint32_t at = uint32_t(size());
    append16(uint16_t(entries.size()));
    for (const Entry& e : entries) {
      append16(e.tag);
      append16(e.type);
      append32(e.count);
      if (!e.inlineBytes.empty())
        bytes_.insert(bytes_.end(), e.inlineBytes.begin(), e.inlineBytes.end());
      else
        append32(e.field);
    }
    append32(next);
    return at;
  }
  static size_t nextField(uint32_t directory, size_t entries) { return directory + 2 + 12 * entries; }

 private:
  void put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(uint8_t(v >> (big_ ? 8 * (n - 1 - i) : 8 * i)));
  }
  bool big_;
  std::vector<uint8_t> bytes_;
};

}  // namespace tifftest
