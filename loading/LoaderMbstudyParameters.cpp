/*
 * Loads the stored import settings and a new default synonym table into this value, replacing the
 * class's inline defaults.
 */
#include "loading/LoaderMbstudyParameters.h"

#include "app/settings.h"
#include "tabular/SynonymManager.h"

LoaderMbstudyParameters& LoaderMbstudyParameters::getDefaultParameters() {
  settings s;
  filterOutliersByAnnotation_ = s.getFilterOutliersByAnnotation();
  filterOutliersByTypeStatus_ = s.getFilterOutliersByTypeStatus();
  filterOutliersBySpeed_ = s.getFilterOutliersBySpeed();
  maxVelocityMs_ = static_cast<double>(s.getFilterOutliersBySpeedThreshold());
  minBurstSamples_ = s.getMinBurstSamples();
  maxBurstSamples_ = s.getMaxBurstSamples();
  autoSplitBurstsEnabled_ = false;
  maxNumberOfSamples_ = 0;
  maxLengthInMilliseconds_ = 0;
  // The shared pointer owns the table so the raw pointer that copies share stays valid; a later
  // call makes a new table while older copies keep theirs.
  synonymManagerKeepAlive_ = std::shared_ptr<SynonymManager>(CSVFieldDefaults::createDefaultSynonymManager());
  synonymManager_ = synonymManagerKeepAlive_.get();
  return *this;
}
