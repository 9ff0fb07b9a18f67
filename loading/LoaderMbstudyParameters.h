#pragma once
#include <memory>

class SynonymManager;

// The parameters of one study load: GPS outlier filters, burst cutting of continuous sample
// rows and the CSV header synonyms. A plain value; every road copies it into its loader and
// request. Speeds are in metres per second.
class LoaderMbstudyParameters {
 public:
  // Fills this value from the settings store (group "data-import") and a new default synonym
  // table, and returns it. The three automatic-split fields become false, 0 and 0.
  LoaderMbstudyParameters& getDefaultParameters();

  bool filterOutliersByAnnotation_ = true;
  bool filterOutliersByTypeStatus_ = true;
  int minBurstSamples_ = 30;
  int maxBurstSamples_ = 120;
  // Shown by the parameters dialog only; no loader reads them.
  bool autoSplitBurstsEnabled_ = false;
  int maxNumberOfSamples_ = 0;
  int maxLengthInMilliseconds_ = 0;
  bool filterOutliersBySpeed_ = false;
  double maxVelocityMs_ = 70.0;
  // Not owning. Copies share the table; the one getDefaultParameters makes stays alive as
  // long as any copy of these parameters does.
  SynonymManager* synonymManager_ = nullptr;

 private:
  std::shared_ptr<SynonymManager> synonymManagerKeepAlive_;
};
