#pragma once
#include <cstdint>
#include <ostream>
#include <string>

// Tags event spaces, annotation sets and other addressable objects so the GUI can
// name a sensor. Identities compare by value; 0 never names a real object.
class Identity {
 public:
  constexpr Identity() = default;
  constexpr explicit Identity(int64_t value) : value_(value) {}

  constexpr int64_t value() const { return value_; }
  std::string toString() const;  // "[Identity <n>]"

  constexpr bool operator==(const Identity& o) const { return value_ == o.value_; }
  constexpr bool operator!=(const Identity& o) const { return value_ != o.value_; }
  constexpr bool operator<(const Identity& o) const { return value_ < o.value_; }

  static const Identity NoIdentity;

 private:
  int64_t value_ = 0;
};

std::ostream& operator<<(std::ostream& os, const Identity& id);

// Issues a new identity from the process-wide counter (the first one is 2).
// Safe to call from several threads at once.
Identity U_CreateIdentity();

namespace std {
template <>
struct hash<Identity> {
  size_t operator()(const Identity& id) const noexcept { return std::hash<int64_t>()(id.value()); }
};
}  // namespace std
