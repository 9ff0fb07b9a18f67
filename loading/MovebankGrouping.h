#pragma once
#include <string>

// The identifier texts of one record (empty when absent), from which the grouping name of
// an animal, tag or deployment is formed. Study reader and reference data share the rule,
// so a reference line and a study grouping belong together when their names are equal.
struct MovebankGrouping {
  std::string individualLocalIdentifier;
  std::string individualId;
  std::string tagLocalIdentifier;
  std::string tagId;
  std::string deploymentId;
  std::string tagSerialNumber;

  // Parts joined by '|': "individual" and the local identifier (else "#" and the id),
  // "tag" likewise, "deployment" and "#" with the id; each only when it has a value. With
  // no part at all, the tag serial number alone (possibly empty).
  // Examples: individual|Bob|tag|1234, tag|#77|deployment|#5, individual|#12, ABC.
  std::string getGroupingName() const;
};
