#pragma once
// The environmental parameters that can be picked: one elevation dataset and the variables of
// an atmospheric reanalysis, each with its description and unit.
#include <string>
#include <vector>

struct Param {
  std::string source;
  std::string dataset;
  std::string name;
  std::string description;
  std::string unit;
};

// 263 entries: "aster"/"ASTGTM3"/"elevation" first, then 262 of
// "ecmwf"/"reanalysis-era5-single-levels".
const std::vector<Param>& paramCatalogue();
