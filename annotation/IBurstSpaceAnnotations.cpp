/*
 * Gives the annotation-set interface its out-of-line virtual destructor.
 */
#include "annotation/IBurstSpaceAnnotations.h"

IBurstSpaceAnnotations::~IBurstSpaceAnnotations() = default;
