#pragma once
// The identifier of one environmental source data file; for ASTER elevation tiles the
// south-west corner of the tile's degree, such as N47E008 or S01W001. Identifiers key sets
// and maps and compare as plain text.
#include <ostream>
#include <string>

struct EnvDataSourceDataId {
  std::string id_;

  bool operator<(const EnvDataSourceDataId& o) const { return id_ < o.id_; }
  bool operator==(const EnvDataSourceDataId& o) const { return id_ == o.id_; }
  bool operator!=(const EnvDataSourceDataId& o) const { return id_ != o.id_; }
};

inline std::ostream& operator<<(std::ostream& out, const EnvDataSourceDataId& id) { return out << "id_: " << id.id_; }
