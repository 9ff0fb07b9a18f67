#pragma once
// Small value types and free functions shared by every subsystem.
#include "model/Identity.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <typename T, typename... Args>
std::unique_ptr<T> u_make_unique(Args&&... args) {
  return std::make_unique<T>(std::forward<Args>(args)...);
}

// A closed interval of milliseconds since 1970 UTC; empty when max < min.
struct time_range {
  int64_t min = 0;
  int64_t max = -1;

  bool isEmpty() const { return max < min; }
  bool operator==(const time_range& o) const { return min == o.min && max == o.max; }
  bool operator!=(const time_range& o) const { return !(*this == o); }

  // Replaces overlapping ranges (touching at one millisecond counts) by their unions until
  // no two overlap. Merged ranges move to the front, most recent first; the rest keep
  // their order.
  static void mergeInPlace(std::vector<time_range>& ranges);
};

// "[time_range, empty]" or
// "[time_range, min=<yyyy-MM-dd hh:mm:ss.zzz> (<min>), max=<...> (<max>)]"; no line end.
std::ostream& operator<<(std::ostream& os, const time_range& r);

// A width-by-height grid stored row by row (element (x, y) at x + y * width).
// Out-of-grid access throws std::logic_error "x out of range" / "y out of range".
template <typename T>
class array2d {
 public:
  // Negative sizes cannot be made (std::bad_array_new_length).
  array2d(int width, int height) : width_(width), height_(height) {
    if (width < 0 || height < 0) throw std::bad_array_new_length();
    data_.assign(size_t(width) * size_t(height), T());
  }

  int width() const { return width_; }
  int height() const { return height_; }

  T& get(int x, int y) { return data_[index(x, y)]; }
  const T& get(int x, int y) const { return data_[index(x, y)]; }
  void set(int x, int y, const T& value) { data_[index(x, y)] = value; }
  void set(int x, int y, T&& value) { data_[index(x, y)] = std::move(value); }

  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

 private:
  size_t index(int x, int y) const {
    if (x < 0 || x >= width_) throw std::logic_error("x out of range");
    if (y < 0 || y >= height_) throw std::logic_error("y out of range");
    return size_t(x) + size_t(y) * size_t(width_);
  }

  int width_;
  int height_;
  std::vector<T> data_;
};

// The part after the last "/" (the whole text when there is none).
std::string U_GetFileNameFromFilePath(const std::string& path);
// The part before the last "/" (the whole text when there is none). Only "/" separates.
std::string U_GetPathFromFilePath(const std::string& path);

// Copies source to destination byte for byte. The source is opened first: when it cannot
// be read, the destination is left untouched. The destination is replaced only once the
// whole copy is written. Returns whether the copy succeeded; *error (when given) names the
// file and the system's reason when it did not.
bool U_CopyFile(const std::string& source, const std::string& destination, QString* error = nullptr);
// Renames source to destination, replacing an existing destination; true on success.
bool U_MoveFile(const std::string& source, const std::string& destination);

// Haversine great-circle distance in km (Earth diameter 12742 km); arguments in degrees.
double U_LonLatCalculateDistanceKmFast(double lon1, double lat1, double lon2, double lat2);

// The whole content of a resource (":/...") or file as UTF-8 text up to the first NUL
// byte. A path that cannot be read ends the program ("can not load resource"): only
// for compiled-in resources.
std::string U_LoadQResourceAsStdString(const QString& path);

// Splits a line at every separator, joining double-quoted pieces that contain the
// separator into one field without their quotes. A quoted field never closed is dropped.
std::vector<std::string> U_SplitString_JoinDoubleQuotes(const std::string& line, char separator);

// Splits at every separator, without quoting: empty inner and leading fields remain, a trailing
// separator adds no field, and an empty text gives no field at all ("a,,b" is 3 fields, ",a"
// 2, "a,b," 2, ",," 2 empty ones).
std::vector<std::string> U_SplitString(const std::string& text, char separator);
// The same fields as views into the text, into a vector the caller reuses.
void U_SplitStringViews(std::string_view text, char separator, std::vector<std::string_view>& fields);
// The text without the characters of `chars` at either end.
std::string U_StringTrim(const std::string& text, const std::string& chars);
std::string_view U_StringTrimView(std::string_view text, std::string_view chars);

// Fixed-pitch fonts, made on first use on the GUI thread and cached.
class Fonts {
 public:
  static const QFont& monospaceSystem();  // the platform's fixed font
  static const QFont& monospace();        // its family at 8 points

 private:
  // Kept for the life of the process and never freed: a font must not outlive the
  // application's font cache, which static destructors would risk.
  static QFont* monospaceSystem_;
  static QFont* monospace_;
};

// A stopwatch that logs "<label> took <seconds> seconds" to standard error.
class LogTimer {
 public:
  LogTimer();
  void reset();
  double sec_since_reset() const;
  void log_and_reset(const std::string& label);

 private:
  static double nowSeconds();
  double start_;
};

// Named opaque colours shared by the views and plots.
namespace Colors {
extern const QColor red;
extern const QColor green;
extern const QColor blue;
extern const QColor dark_red;
extern const QColor dark_green;
extern const QColor dark_blue;
extern const QColor light_red;
extern const QColor light_green;
extern const QColor light_blue;
extern const QColor dark_gray;
extern const QColor gray;
extern const QColor light_gray;
extern const QColor black;
extern const QColor white;
extern const QColor brown;
extern const QColor lightbrown;
extern const QColor orange;
extern const QColor light_orange;
extern const QColor colorCursor;
extern const QColor colorBookmark;
}  // namespace Colors
