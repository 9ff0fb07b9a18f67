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
  const Identity id(++g_identityCounter);
  std::cerr << "new Identity: " << id.toString() << std::endl;
  return id;
}
