/*
 * Builds the program's fixed set of attribute descriptors as namespace-scope constants. Each is
 * handed the shared `attributes` registry with a key, a display name, a unit and a colour. Objects
 * at namespace scope in one file are initialized in the order they are written, so the colours and
 * the registry exist before the first descriptor, and the descriptors are built top to bottom. C++
 * gives no such order across files, so code elsewhere that reads these objects while its own
 * statics are being built may find them not yet constructed.
 */
#include "model/vocabulary.h"

// Descriptors are made in this order and registered in `attributes`, which is defined
// first so that it exists before any of them.
namespace vocabulary {
namespace {
// Colours private to the catalogue.
const QColor black("#000000");
// Each colour is parsed from its string once, at start-up. Several descriptors share one colour,
// so a colour alone does not identify a descriptor.
const QColor red("#ff0000");
const QColor violet("#DE87D5");
const QColor green("#00ff00");
const QColor blue("#0000ff");
const QColor mint("#65EFBC");
const QColor orange("#ff8000");
const QColor yellow("#EDD400");
const QColor brown("#E9B96E");
const QColor lightRed("#ff7f7f");
const QColor lightGreen("#7fff7f");
const QColor lightBlue("#7f7fff");
}  // namespace

// Left non-const because the descriptors below are registered in it while they are being
// constructed.
Attributes attributes;

// The only TimestampAttribute in the catalogue; every other entry is a DoubleAttribute except
// `color`.
const TimestampAttribute timestamp(attributes, "timestamp", "Timestamp", "utc", black);
const DoubleAttribute longitude(attributes, "longitude", "Location Longitude", "deg", black);
const DoubleAttribute latitude(attributes, "latitude", "Location Latitude", "deg", black);
const DoubleAttribute height(attributes, "height", "Height", "m", red);
const DoubleAttribute temperature(attributes, "temperature", "Temperature", "°C", green);
const DoubleAttribute temperature_external(attributes, "temperature-ext", "Temperature Ext.", "°C", green);
const DoubleAttribute batteryVoltage(attributes, "battery-voltage", "Battery Voltage", "mV", blue);
const DoubleAttribute speedOverGround(attributes, "speed-over-ground", "Speed over Ground", "m/s", orange);
// Has the same display name as `speedOverGround`; only the key and the colour tell the two apart.
const DoubleAttribute speedByLocation(attributes, "speed-by-location", "Speed over Ground", "m/s", yellow);
const DoubleAttribute headingDegree(attributes, "heading", "Heading", "deg", black);
// No unit here and for most entries below: the unit argument is the empty string.
const DoubleAttribute pressure(attributes, "pressure", "Pressure", "", black);
const DoubleAttribute barometric_height(attributes, "bar:height", "Bar:Height", "", violet);
const DoubleAttribute barometric_depth(attributes, "bar:depth", "Bar:Depth", "", mint);
const DoubleAttribute light_level(attributes, "light-level", "Light Level", "", brown);
const DoubleAttribute timeToGetFix(attributes, "time-to-fix", "Time to get fix", "", black);
const DoubleAttribute satelliteCount(attributes, "gps:satellite-count", "Satellite Count", "", black);
const DoubleAttribute hdop(attributes, "gps:hdop", "HDOP", "", black);
const DoubleAttribute dop(attributes, "gps:dop", "DOP", "", black);
const DoubleAttribute dbbmmAverageWindowVariance(attributes, "DBBMM:AverageWindowVariance", "Average Window Variance", "", black);
const DoubleAttribute ecgSampleInput(attributes, "ECG:SampleInput", "ECG:SampleInput", "", black);
const DoubleAttribute ecgSampleBeat(attributes, "ECG:SampleBeat", "ECG:SampleBeat", "", black);
const DoubleAttribute ecgBurstBpm(attributes, "ECG:BurstBPM", "ECG:BurstBPM", "", black);
const DoubleAttribute ecgBurstPrsd(attributes, "ECG:BurstPRSD", "ECG:BurstPRSD", "", black);
const DoubleAttribute accOdba(attributes, "ACC:ODBA", "ACC:ODBA", "", black);
// The per-axis means use light red, light green and light blue for X, Y and Z. The ACC:X, ACC:Y
// and ACC:Z entries further down reuse the same colour for each axis.
const DoubleAttribute accXMean(attributes, "ACC:XMean", "ACC:XMean", "", lightRed);
const DoubleAttribute accYMean(attributes, "ACC:YMean", "ACC:YMean", "", lightGreen);
const DoubleAttribute accZMean(attributes, "ACC:ZMean", "ACC:ZMean", "", lightBlue);
const DoubleAttribute accActivity(attributes, "ACC:ACTIVITY", "ACC:ACTIVITY", "", black);
const DoubleAttribute magStrength(attributes, "MAG:Strength", "MAG:Strength", "", black);
const DoubleAttribute magOutlier(attributes, "MAG:Outlier", "MAG:Outlier", "", black);
// The only integer-valued descriptor, built as an Int64Attribute.
const Int64Attribute color(attributes, "color", "Color", "", black);
const DoubleAttribute statMean(attributes, "Stat:Mean", "Mean", "", black);
const DoubleAttribute statStdDev(attributes, "Stat:Stddev", "Standard Deviation", "", black);
const DoubleAttribute statZScore(attributes, "Stat:ZScore", "Standard Score", "", black);
const DoubleAttribute statMovingAverage(attributes, "Stat:MovingAverage", "Moving Average", "", black);
const DoubleAttribute accXEvent(attributes, "ACC:X", "ACC:X", "", lightRed);
const DoubleAttribute accYEvent(attributes, "ACC:Y", "ACC:Y", "", lightGreen);
const DoubleAttribute accZEvent(attributes, "ACC:Z", "ACC:Z", "", lightBlue);
const DoubleAttribute envdataTemperature(attributes, "EnvData:Temperature", "EnvData:Temperature", "°C", blue);
// Keys carry a source prefix before the colon, as EnvData: here. The display name may keep that
// prefix or drop it, as the elevation entries below do.
const DoubleAttribute envdataWindU(attributes, "EnvData:UWind", "EnvData:UWind", "m/s", red);
const DoubleAttribute envdataWindV(attributes, "EnvData:VWind", "EnvData:VWind", "m/s", green);
const DoubleAttribute envdataElevation(attributes, "EnvData:Elevation", "Elevation", "m amsl", black);
const DoubleAttribute envdataElevation2(attributes, "EnvData:Elevation2", "Elevation2", "m amsl", black);
const DoubleAttribute envdataThermalUplift(attributes, "EnvData:Uplift", "EnvData:Uplift", "m/s", black);
// Both derived heights are in metres and drawn in green. Each has the same suffix as one of the
// two EnvData elevation keys above it.
const DoubleAttribute derivedHeightAboveElevation(attributes, "Derived:HeightAboveElevation", "Height above Elevation", "m", green);
const DoubleAttribute derivedHeightAboveElevation2(attributes, "Derived:HeightAboveElevation2", "Height above Elevation2", "m", green);
}  // namespace vocabulary
