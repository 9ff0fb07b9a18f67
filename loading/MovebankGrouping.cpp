/*
 * Builds a record's grouping name by appending a kind and value for each identifier present,
 * falling back to the tag serial number.
 */
#include "loading/MovebankGrouping.h"

std::string MovebankGrouping::getGroupingName() const {
  std::string name;
  auto addPart = [&name](const char* kind, const std::string& localIdentifier, const std::string& id) {
    if (localIdentifier.empty() && id.empty()) return;
    if (!name.empty()) name += '|';
    name += kind;
    name += '|';
    if (!localIdentifier.empty()) {
      name += localIdentifier;
    } else {
      // Only the id is known, so '#' marks it: a tag with id 77 and no local identifier gives
      // tag|#77.
      name += '#';
      name += id;
    }
  };
  addPart("individual", individualLocalIdentifier, individualId);
  addPart("tag", tagLocalIdentifier, tagId);
  addPart("deployment", std::string(), deploymentId);
  if (name.empty()) return tagSerialNumber;
  return name;
}
