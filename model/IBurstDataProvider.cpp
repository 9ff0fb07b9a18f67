#include "model/IBurstDataProvider.h"

IBurstDataProvider::~IBurstDataProvider() = default;

void IBurstDataProvider::updateBurstData(const BurstIndexEntry&, BurstData&) {}

void IBurstDataProvider::shiftTimestamps(int64_t) {}
