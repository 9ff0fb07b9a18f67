/*
 * Declares the registry and every descriptor as extern objects, so each file that includes this
 * header names the same single objects defined in vocabulary.cpp. That source file includes this
 * header before its definitions, which are written without `extern`. These earlier extern
 * declarations give those definitions external linkage; a namespace-scope const would otherwise be
 * visible only inside its own file.
 */
#pragma once
// The catalogue of all attribute descriptors, made once at start-up and never changed.
// Readers and writers of auxiliary data refer to these objects by address.
#include "model/Attribute.h"

namespace vocabulary {
// Every descriptor below, by kind, in order of construction.
extern Attributes attributes;

// Each declaration must carry exactly the type used at its definition. A declaration alone creates
// nothing, so these names are usable only once that file's initialization has run.
extern const TimestampAttribute timestamp;
extern const DoubleAttribute longitude;
extern const DoubleAttribute latitude;
extern const DoubleAttribute height;
extern const DoubleAttribute temperature;
extern const DoubleAttribute temperature_external;
extern const DoubleAttribute batteryVoltage;
extern const DoubleAttribute speedOverGround;
extern const DoubleAttribute speedByLocation;
extern const DoubleAttribute headingDegree;
extern const DoubleAttribute pressure;
extern const DoubleAttribute barometric_height;
extern const DoubleAttribute barometric_depth;
extern const DoubleAttribute light_level;
extern const DoubleAttribute timeToGetFix;
extern const DoubleAttribute satelliteCount;
extern const DoubleAttribute hdop;
extern const DoubleAttribute dop;
extern const DoubleAttribute dbbmmAverageWindowVariance;
extern const DoubleAttribute ecgSampleInput;
extern const DoubleAttribute ecgSampleBeat;
extern const DoubleAttribute ecgBurstBpm;
extern const DoubleAttribute ecgBurstPrsd;
extern const DoubleAttribute accOdba;
extern const DoubleAttribute accXMean;
extern const DoubleAttribute accYMean;
extern const DoubleAttribute accZMean;
extern const DoubleAttribute accActivity;
extern const DoubleAttribute magStrength;
extern const DoubleAttribute magOutlier;
// Declared as Int64Attribute, unlike its neighbours, to match its definition.
extern const Int64Attribute color;
extern const DoubleAttribute statMean;
extern const DoubleAttribute statStdDev;
extern const DoubleAttribute statZScore;
extern const DoubleAttribute statMovingAverage;
extern const DoubleAttribute accXEvent;
extern const DoubleAttribute accYEvent;
extern const DoubleAttribute accZEvent;
extern const DoubleAttribute envdataTemperature;
extern const DoubleAttribute envdataWindU;
extern const DoubleAttribute envdataWindV;
extern const DoubleAttribute envdataElevation;
extern const DoubleAttribute envdataElevation2;
extern const DoubleAttribute envdataThermalUplift;
extern const DoubleAttribute derivedHeightAboveElevation;
extern const DoubleAttribute derivedHeightAboveElevation2;
}  // namespace vocabulary
