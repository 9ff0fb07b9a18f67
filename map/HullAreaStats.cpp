/*
 * The interface's virtual destructor is defined here, out of line.
 */
#include "map/HullAreaStats.h"

IHullAreaStats::~IHullAreaStats() = default;
