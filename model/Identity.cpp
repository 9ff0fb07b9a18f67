/*
 * Holds the process-wide identity counter and the text form; each identity is logged to stderr as
 * it is issued.
 */
#include "model/Identity.h"

#include <atomic>
#include <cstdio>
#include <iostream>

const Identity Identity::NoIdentity{0};

namespace {
std::atomic<int64_t> g_identityCounter{1};
}

std::string Identity::toString() const { return "[Identity " + std::to_string(value_) + "]"; }

std::ostream& operator<<(std::ostream& os, const Identity& id) { return os << id.toString(); }

Identity U_CreateIdentity() {
  // The atomic pre-increment gives each concurrent caller a distinct value.
  const Identity id(++g_identityCounter);
  // One write, so lines from concurrent callers stay whole.
  const std::string line = "new Identity: " + id.toString() + "\n";
  std::cerr.write(line.data(), std::streamsize(line.size()));
  std::cerr.flush();
  return id;
}
