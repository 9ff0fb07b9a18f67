#pragma once
// Turns a BORIS tabular event export into timestamp annotations: START and STOP events of one
// item (subject, behavioural category, behaviour and modifier) are paired into an interval, a
// POINT event becomes a 500 ms interval and a STATE row (start and stop seconds) one interval.
// Layer "<Subject>_<Behavioral category>" ("default" for an empty category), category
// "<Behavior>" or "<Behavior>[<Modifier #1>]" ("NA" adds nothing). Event times: the
// observation date (per row, or the version-7 preamble's) plus the "Time" seconds; without a
// "Time" column the "Start (s)" and "Stop (s)" seconds, the event itself at its start. Items
// still open at the end are dropped.
#include <stdexcept>
#include <string>
#include <vector>

#include "annotation/BurstAnnotation.h"

// A BORIS export that cannot be imported whole; what() names the file and the first bad line.
class BorisImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BorisAnnotationImport {
  // False when no export layout was recognised (nothing was read).
  bool recognised = false;
  // In the order the intervals were completed.
  std::vector<BurstAnnotation> annotations;

  // Throws BorisImportError for a file that would give fewer annotations than it holds: a row
  // whose field count differs from the header's (a cut-off file), rows after an empty line, an
  // observation date that cannot be read, or seconds that are no number or beyond 10^10.
  static BorisAnnotationImport read(const std::string& path);
  // The number of data rows read, and of items started but never stopped (dropped).
  int rows = 0;
  int unstopped = 0;

  // Seconds as written ("12.345") to whole milliseconds, truncated towards zero on the decimal
  // digits themselves (so "4.35" is 4350, not the 4349 a binary double would give); a text that
  // is no number gives 0.
  static int64_t secondsToMillis(const std::string& text);
  // As secondsToMillis; false for a text that is no number, NaN, an infinity or more than 10^10
  // seconds (some 300 years) either way.
  static bool secondsToMillisChecked(const std::string& text, int64_t& ms);
};
