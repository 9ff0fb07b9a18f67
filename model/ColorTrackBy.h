#pragma once
#include <cstdint>

// Track colour mode chosen in the main window and applied by the map's track data source.
enum ColorTrackBy : int32_t {
  ColorDefault = 0,
  ColorPointIndex = 1,
  ColorTimestamp = 2,
  ColorSpeedOverGround = 3,
  ColorHeight = 4,
  ColorTemperature = 5,
  ColorBatteryVoltage = 6,
  ColorDbbmmAverageWindowVariance = 7,
  ColorAnnotation = 8,  // through the "Coloring by annotation" layer
};
