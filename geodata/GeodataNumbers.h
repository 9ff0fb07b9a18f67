#pragma once
// Locale-independent number texts of the overlay readers: "%f" and "%d" as the "C" locale prints
// them, and numbers read as the C library reads them in the "C" locale.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace geodata {

inline bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

inline std::string formatFixed6(double value) {
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Leading white space and an optional sign, then the longest number; false when there is none.
// `outOfRange` is set for a number beyond the double range.
inline bool parseLeadingDouble(std::string_view s, double& value, bool* outOfRange = nullptr) {
  size_t i = 0;
  while (i < s.size() && isCSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) return false;
  const auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) return false;
  if (outOfRange) *outOfRange = ec == std::errc::result_out_of_range;
  if (ec == std::errc::result_out_of_range) value = 0;
  if (negative) value = -value;
  return true;
}

// A longitude and latitude in degrees that lie on the world; NaN, infinities and numbers like
// 1e308 do not, and would end up in an integer pixel conversion when painted.
inline bool isOnTheWorld(double longitude, double latitude) {
  return longitude >= -180.0 && longitude <= 180.0 && latitude >= -90.0 && latitude <= 90.0;
}

// As atoll reads it: white space, sign, digits; 0 when there are none. Saturates.
inline int64_t parseLeadingInteger(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isCSpace(s[i])) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range)
    return i < s.size() && s[i] == '-' ? INT64_MIN : INT64_MAX;
  return ec == std::errc() ? value : 0;
}

}  // namespace geodata
