/*
 * Reads the file line by line. The first non-empty line fills headerColumns_ and the field list.
 * Each later line is split, trimmed, checked for the four named columns and turned into one point
 * plus one row of texts. Coordinates go through cStod and geodata::isOnTheWorld, and every refusal
 * throws naming the file and line.
 */
#include "geodata/CsvLocationLoader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "geodata/GeodataNumbers.h"
#include "geodata/GeodataTrace.h"
#include "model/utils.h"

namespace {

std::string trim(const std::string& s, const char* characters) {
  const size_t first = s.find_first_not_of(characters);
  if (first == std::string::npos) return std::string();
  // find_last_not_of cannot fail once first was found, so the length is at least one.
  return s.substr(first, s.find_last_not_of(characters) - first + 1);
}

// As std::stod reads it in the "C" locale, without touching the process's locale; a text that
// is no number or beyond the double range is refused naming the file, line and column.
double cStod(const std::string& text, const std::string& path, long long lineNo, const std::string& column) {
  double value = 0;
  bool outOfRange = false;
  const std::string where = "location file " + path + " line " + std::to_string(lineNo) + ": " + column + " '" + text + "'";
  // Messages take the form "location file <path> line <n>: <column> '<text>' is not a number".
  if (!geodata::parseLeadingDouble(text, value, &outOfRange)) throw std::invalid_argument(where + " is not a number");
  if (outOfRange) throw std::out_of_range(where + " is out of range");
  return value;
}

}  // namespace

int CsvLocationLoader::pos_header(const std::string& name) const {
  const auto it = headerColumns_.find(name);
  if (it == headerColumns_.end()) throw std::logic_error("column " + name + " not defined");
  return it->second;
}

std::unique_ptr<ShapeFile> CsvLocationLoader::load(const std::string& path) {
  auto file = std::make_unique<ShapeFile>();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::logic_error("cannot open location file " + path + ": " + std::strerror(errno));
  std::string line;
  bool header = true;
  long long lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Empty lines are skipped but still counted, so messages give the file's own line number; the
    // header is the first non-empty line.
    if (line.empty()) continue;
    // Drops a byte-order mark and the carriage return of CRLF ends; spaces stay.
    const std::vector<std::string> cells =
        U_SplitString_JoinDoubleQuotes(trim(line, "\t\n\v\f\r\xEF\xBB\xBF"), separator_);
    if (header) {
      for (size_t k = 0; k < cells.size(); ++k) {
        // A repeated header name keeps its first column in headerColumns_, while fieldInfos lists
        // every column.
        headerColumns_.emplace(cells[k], int(k));
        const bool coordinate = cells[k] == longitudeHeader_ || cells[k] == latitudeHeader_;
        // The two coordinate columns are typed doubleType_; all others are stringType_.
        file->fieldInfos.push_back(ShapeFile::FieldInfo{int(k), coordinate ? doubleType_ : stringType_, cells[k]});
        if (geodata::tracing()) std::cerr << "column " << k << ": " << cells[k] << std::endl;
      }
      header = false;
      continue;
    }
    std::vector<std::string> trimmed;
    trimmed.reserve(cells.size());
    // Cells are also trimmed of spaces, unlike the whole line above.
    for (const std::string& c : cells) trimmed.push_back(trim(c, " \t\n\v\f\r"));
    (void)trimmed.at(size_t(pos_header(featureHeader_)));
    (void)trimmed.at(size_t(pos_header(nameHeader_)));
    const std::string& lonText = trimmed.at(size_t(pos_header(longitudeHeader_)));
    // A row too short to reach any of the four named columns throws std::out_of_range from at().
    const std::string& latText = trimmed.at(size_t(pos_header(latitudeHeader_)));
    const double longitude = cStod(lonText, path, lineNo, longitudeHeader_);
    const double latitude = cStod(latText, path, lineNo, latitudeHeader_);
    if (!geodata::isOnTheWorld(longitude, latitude))
      throw std::invalid_argument("location file " + path + " line " + std::to_string(lineNo) + ": position '" +
                                  lonText + "', '" + latText + "' is not a longitude and latitude on the world");
    auto point = std::make_unique<ShapeFile::Point>();
    point->x = longitude;
    point->y = latitude;
    file->shapes.push_back(std::move(point));
    std::vector<std::string>& values = file->addRow();
    // The row is sized to the header, so extra cells are dropped. The later column of a repeated
    // name stays empty.
    values.resize(file->fieldInfos.size());
    for (const auto& [name, column] : headerColumns_) values[size_t(column)] = trimmed.at(size_t(column));
  }
  // bad() marks a read failure; the ordinary end of file sets only eof and fail.
  if (in.bad()) throw std::logic_error("cannot read location file " + path);
  return file;
}
