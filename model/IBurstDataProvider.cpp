/*
 * Empty default bodies for the optional hooks, so a provider overrides only what it needs.
 */
#include "model/IBurstDataProvider.h"

IBurstDataProvider::~IBurstDataProvider() = default;

void IBurstDataProvider::updateBurstData(const BurstIndexEntry&, BurstData&) {}

void IBurstDataProvider::shiftTimestamps(int64_t) {}

void IBurstDataProvider::prefetchBurstData(const std::vector<const BurstIndexEntry*>&) {}
