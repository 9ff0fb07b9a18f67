#include "loading/MbstudyNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace mbnum {
namespace {

inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space and a '+' sign (which std::from_chars refuses but strtod accepts).
// Returns false when the text cannot start a number there ("+-1", "++1").
inline bool skipToNumber(const char*& p, const char* end) {
  while (p < end && isSpace(*p)) ++p;
  if (p < end && *p == '+') {
    ++p;
    if (p < end && (*p == '-' || *p == '+')) return false;
  }
  return p < end;
}

// Whether an out-of-range number text [begin, end) is too large rather than too small:
// a negative exponent, or no non-zero digit before the decimal point, means underflow.
bool overflowed(const char* begin, const char* end) {
  bool seenNonZeroInteger = false;
  const char* p = begin;
  if (p < end && *p == '-') ++p;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    if (*p != '0') seenNonZeroInteger = true;
  for (const char* q = p; q < end; ++q) {
    if (*q == 'e' || *q == 'E') {
      const bool negExp = q + 1 < end && q[1] == '-';
      return !negExp;
    }
  }
  return seenNonZeroInteger;
}

// A whole number of at most 7 digits (raw sensor counts, nearly every sample): exact in a
// float, so it equals what from_chars gives. False, with p unmoved, for anything else.
inline bool readShortInteger(const char*& p, const char* end, float& value) {
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  const char* const digits = q;
  uint32_t n = 0;
  while (q < end && q - digits < 8 && static_cast<unsigned>(*q - '0') < 10) n = n * 10 + static_cast<uint32_t>(*q++ - '0');
  if (q == digits || q - digits > 7) return false;
  if (q < end && (static_cast<unsigned>(*q - '0') < 10 || *q == '.' || *q == 'e' || *q == 'E')) return false;
  value = negative ? -static_cast<float>(n) : static_cast<float>(n);
  p = q;
  return true;
}

// One float as strtof reads it; advances p past it. False when no number starts at p.
inline bool readFloat(const char*& p, const char* end, float& value) {
  if (!skipToNumber(p, end)) return false;
  if (readShortInteger(p, end, value)) return true;
  const char* start = p;
  auto r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc()) {
    p = r.ptr;
    return true;
  }
  if (r.ec != std::errc::result_out_of_range) return false;
  // strtof gives the nearest float (a denormal, zero or infinity) for such texts.
  double d = 0.0;
  auto rd = std::from_chars(start, end, d, std::chars_format::general);
  const bool negative = *start == '-';
  if (rd.ec == std::errc()) {
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
      value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    else
      value = static_cast<float>(d);
  } else if (overflowed(start, r.ptr)) {
    value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  } else {
    value = negative ? -0.0f : 0.0f;
  }
  p = r.ptr;
  return true;
}

template <typename Int>
Int readInteger(std::string_view text, const char* name) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (!skipToNumber(p, end)) throw std::invalid_argument(name);
  Int v = 0;
  auto r = std::from_chars(p, end, v, 10);
  if (r.ec == std::errc::result_out_of_range) throw std::out_of_range(name);
  if (r.ec != std::errc()) throw std::invalid_argument(name);
  return v;
}

}  // namespace

double stod(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (!skipToNumber(p, end)) throw std::invalid_argument("stod");
  double v = 0.0;
  auto r = std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) throw std::out_of_range("stod");
  if (r.ec != std::errc()) throw std::invalid_argument("stod");
  return v;
}

long long stoll(std::string_view text) { return readInteger<long long>(text, "stoll"); }

int stoi(std::string_view text) {
  const long long v = readInteger<long long>(text, "stoi");
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw std::out_of_range("stoi");
  return static_cast<int>(v);
}

void parseSampleList(std::string_view text, std::vector<float>& out) {
  out.clear();
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // The common cell: whole counts split by blanks, read here without leaving the loop;
    // anything else goes the general way from the same place.
    while (p < end && isSpace(*p)) ++p;
    float v;
    if (p < end && *p != '+' && readShortInteger(p, end, v)) {
      out.push_back(v);
      continue;
    }
    if (!readFloat(p, end, v)) throw std::logic_error("no number");
    out.push_back(v);
  }
}

bool isBlank(std::string_view text) {
  for (char c : text)
    if (!isSpace(c)) return false;
  return true;
}

}  // namespace mbnum
