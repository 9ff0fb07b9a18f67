#pragma once
// Turns a BORIS tabular event export into timestamp annotations: START and STOP events of one
// item (subject, behavioural category, behaviour and modifier) are paired into an interval, a
// POINT event becomes a 500 ms interval and a STATE row (start and stop seconds) one interval.
// Layer "<Subject>_<Behavioral category>" ("default" for an empty category), category
// "<Behavior>" or "<Behavior>[<Modifier #1>]" ("NA" adds nothing). Event times: the
// observation date (per row, or the version-7 preamble's) plus the "Time" seconds; without a
// "Time" column the "Start (s)" and "Stop (s)" seconds, the event itself at its start. Items
// still open at the end are dropped.
#include <string>
#include <vector>

#include "annotation/BurstAnnotation.h"

struct BorisAnnotationImport {
  // False when no export layout was recognised (nothing was read).
  bool recognised = false;
  // In the order the intervals were completed.
  std::vector<BurstAnnotation> annotations;

  static BorisAnnotationImport read(const std::string& path);

  // Seconds as written ("12.345") to whole milliseconds, truncated towards zero on the decimal
  // digits themselves (so "4.35" is 4350, not the 4349 a binary double would give); a text that
  // is no number gives 0.
  static int64_t secondsToMillis(const std::string& text);
};
