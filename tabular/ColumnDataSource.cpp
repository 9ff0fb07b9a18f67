/*
 * Loads selected columns of one delimited file through CsvReader into typed arrays held by
 * DataSource. load streams every line once and gives each wanted field to a ColumnHandler, which
 * parses it and appends it to its target vector. loadPrimaryColumns must run first. It sorts a row
 * permutation by tag code, individual code and time, reorders the three columns with it and
 * records a [start, end) row range per tag and individual pair. loadSecondaryColumn reorders each
 * numeric column by that same permutation, so row k agrees across all arrays.
 */
#include "tabular/ColumnDataSource.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "model/Timestamp.h"
#include "tabular/LoaderExceptions.h"

ColumnHandler::~ColumnHandler() = default;
Array::~Array() = default;
IntegerArray::~IntegerArray() = default;
DoubleArray::~DoubleArray() = default;
ColumnTimestampHandler::~ColumnTimestampHandler() = default;
ColumnDoubleHandler::~ColumnDoubleHandler() = default;
ColumnStringHandler::~ColumnStringHandler() = default;

void print_cns(const ColumnNameSet& names) {
  std::cerr << "ColumnNameSet: size=" << names.size() << "\n";
  for (size_t i = 0; i < names.size(); ++i) std::cerr << " " << i << ": " << names[i] << "\n";
}

namespace {

template <typename T>
std::vector<T> gather(const std::vector<T>& values, const std::vector<size_t>& permutation) {
  if (permutation.size() != values.size())
    throw std::invalid_argument("permutation does not fit the array");
  std::vector<T> out;
  out.reserve(values.size());
  for (size_t from : permutation) {
    if (from >= values.size()) throw std::invalid_argument("permutation does not fit the array");
    out.push_back(values[from]);
  }
  return out;
}

bool isCBlank(char c) {
  // These are the six characters isspace accepts in the C locale, tested directly so the process
  // locale plays no part.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// std::stod's reading (strtod in the "C" locale), without depending on the process locale.
double stodC(const std::string& text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && isCBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // from_chars takes neither a sign nor the "0x" prefix, so both are handled here.
  if (p < end && (*p == '+' || *p == '-')) throw std::invalid_argument("stod");
  std::chars_format format = std::chars_format::general;
  // Hex is chosen only when a hex digit, or a point and a hex digit, follows the prefix. Otherwise
  // the general format reads "0" and stops at the x, so "0xg" gives 0.
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      (std::isxdigit(static_cast<unsigned char>(p[2])) ||
       (p[2] == '.' && end - p > 3 && std::isxdigit(static_cast<unsigned char>(p[3]))))) {
    p += 2;
    format = std::chars_format::hex;
  }
  double value = 0.0;
  // result.ptr is never checked, so characters after the number are ignored.
  const auto result = std::from_chars(p, end, value, format);
  if (result.ec == std::errc::invalid_argument) throw std::invalid_argument("stod");
  if (result.ec == std::errc::result_out_of_range) throw std::out_of_range("stod");
  return negative ? -value : value;
}

}  // namespace

void IntegerArray::applyPermutation(const std::vector<size_t>& permutation) {
  values_ = gather(values_, permutation);
}

void DoubleArray::applyPermutation(const std::vector<size_t>& permutation) {
  values_ = gather(values_, permutation);
}

void ColumnTimestampHandler::handle(const std::string& text) {
  target_->push_back(text.empty() ? 0 : Timestamp::parseTimestampToMillisUTCStd(text));
}

void ColumnDoubleHandler::handle(const std::string& text) {
  target_->push_back(text.empty() ? 0.0 : stodC(text));
}

void ColumnStringHandler::handle(const std::string& text) {
  // A new text gets the current table size as its code, so codes follow first appearance. The
  // limit is checked before the insert, so the largest code is 32766 and fits int16_t.
  auto it = target_->symbols_.find(text);
  if (it == target_->symbols_.end()) {
    if (target_->symbols_.size() >= SymbolColumn::kMaxSymbols)
      throw std::overflow_error("reached max size of symbol table");
    it = target_->symbols_.emplace(text, static_cast<int16_t>(target_->symbols_.size())).first;
  }
  target_->codes_.push_back(it->second);
}

DataSource::DataSource(const std::string& path) : reader_(path) {}

DataSource::~DataSource() = default;

void DataSource::load(const ColumnNameSet& names, const ColumnHandlerSet& handlers) {
  if (handlers.size() < names.size()) throw std::invalid_argument("fewer column handlers than names");
  // ofs holds -1 for a name the header lacks; that handler is then never called and its target
  // stays empty.
  std::vector<int> ofs;
  ofs.reserve(names.size());
  for (const ColumnName& name : names) {
    ofs.push_back(reader_.getHeaderField(name));
    std::cerr << "ofs: " << ofs.back() << "\n";
  }
  // Each call rewinds to the first data line, so every load streams the whole file again.
  reader_.setFileOfsToFirstLine();
  while (reader_.nextLine()) {
    const std::string& line = reader_.getCurrentLine();
    const StringSplitter& splitter = *reader_.getCurrentSplitter();
    for (size_t i = 0; i < names.size(); ++i) {
      if (ofs[i] < 0) continue;
      handlers[i]->handle(splitter.get(line, ofs[i]));
    }
  }
}

// Sorting and permuting need arrays of one length, so a missing column rejects the file
// instead of leaving its array empty.
void DataSource::requireColumns(const ColumnNameSet& names) {
  for (const ColumnName& name : names) {
    if (reader_.getHeaderField(name) < 0) {
      std::cerr << "column missing in header: " << name << "\n";
      throw LoaderWrongHeaderException();
    }
  }
}

void DataSource::loadPrimaryColumns() {
  const ColumnNameSet names = {"timestamp", "individual-local-identifier", "tag-local-identifier"};
  print_cns(names);
  // The header is checked before anything is cleared, so a file missing a column leaves earlier
  // loaded data as it was.
  requireColumns(names);

  // Cleared first, so a failure while reading makes loadSecondaryColumn refuse to run until a
  // later call of this method succeeds.
  primaryLoaded_ = false;
  timestamps_.clear();
  individuals_ = SymbolColumn();
  tags_ = SymbolColumn();
  permutation_.clear();
  groupTags_.clear();
  groupIndividuals_.clear();
  groupStarts_.clear();
  groupEnds_.clear();

  ColumnTimestampHandler timeHandler(&timestamps_);
  ColumnStringHandler individualHandler(&individuals_);
  ColumnStringHandler tagHandler(&tags_);
  load(names, {&timeHandler, &individualHandler, &tagHandler});

  const size_t n = timestamps_.size();
  std::cerr << "timestampArray: " << n << "\n";
  std::cerr << "indivdualArray: " << individuals_.codes_.size()
            << ", symbols=" << individuals_.symbols_.size() << "\n";
  std::cerr << "tagArray: " << tags_.codes_.size() << ", symbols=" << tags_.symbols_.size() << "\n";
  if (individuals_.codes_.size() != n || tags_.codes_.size() != n)
    throw std::logic_error("primary columns differ in length");
  // Group starts and ends are int32_t, so a row count above its maximum is refused.
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::length_error("too many rows for the group lists");

  if (std::adjacent_find(timestamps_.begin(), timestamps_.end(),
                         [](int64_t a, int64_t b) { return a > b; }) != timestamps_.end())
    std::cerr << "not ordered 1\n";

  permutation_.resize(n);
  for (size_t i = 0; i < n; ++i) permutation_[i] = i;
  const auto& tagCodes = tags_.codes_;
  const auto& individualCodes = individuals_.codes_;
  const auto& times = timestamps_;
  // std::sort is not stable, so rows equal in tag, individual and time may come out in either
  // order.
  std::sort(permutation_.begin(), permutation_.end(), [&](size_t a, size_t b) {
    if (tagCodes[a] != tagCodes[b]) return tagCodes[a] < tagCodes[b];
    if (individualCodes[a] != individualCodes[b]) return individualCodes[a] < individualCodes[b];
    return times[a] < times[b];
  });
  tags_.codes_ = gather(tags_.codes_, permutation_);
  individuals_.codes_ = gather(individuals_.codes_, permutation_);
  timestamps_ = gather(timestamps_, permutation_);

  if (std::adjacent_find(tags_.codes_.begin(), tags_.codes_.end(),
                         [](int16_t a, int16_t b) { return a > b; }) != tags_.codes_.end())
    std::cerr << "not ordered 2\n";

  // After the sort each tag and individual pair is one contiguous run. A row opens a group when
  // its pair differs from the last group's, and its index closes the previous group: tags [0,0,1]
  // with individuals [0,1,1] give starts 0,1,2 and ends 1,2,3.
  for (size_t r = 0; r < n; ++r) {
    if (r == 0 || tags_.codes_[r] != groupTags_.back() ||
        individuals_.codes_[r] != groupIndividuals_.back()) {
      if (r != 0) groupEnds_.push_back(static_cast<int32_t>(r));
      groupTags_.push_back(tags_.codes_[r]);
      groupIndividuals_.push_back(individuals_.codes_[r]);
      groupStarts_.push_back(static_cast<int32_t>(r));
    }
  }
  // Closes the last group; no rows means no groups at all.
  if (n > 0) groupEnds_.push_back(static_cast<int32_t>(n));

  for (size_t g = 0; g < groupTags_.size(); ++g)
    std::cerr << "grouping: tag=" << groupTags_[g] << ", individual=" << groupIndividuals_[g]
              << ", start=" << groupStarts_[g] << ", end=" << groupEnds_[g] << "\n";
  primaryLoaded_ = true;
}

void DataSource::loadSecondaryColumn(const Attribute& attribute, const ColumnName& name) {
  const ColumnNameSet names = {name};
  print_cns(names);

  // The new array is made before the lookup and is discarded when the attribute already has one.
  std::unique_ptr<Array> made;
  if (attribute.type_ == Attribute::TYPE_INTEGER)
    made = std::make_unique<IntegerArray>();
  else if (attribute.type_ == Attribute::TYPE_DOUBLE)
    made = std::make_unique<DoubleArray>();
  else
    throw std::invalid_argument("unknown attribute type");
  // Keys compare by Attribute key, so another Attribute object with the same key finds the same
  // array.
  auto it = arrays_.find(&attribute);
  if (it == arrays_.end()) it = arrays_.emplace(&attribute, std::move(made)).first;

  // Integer columns have no reader; their empty array stays registered.
  auto* doubles = dynamic_cast<DoubleArray*>(it->second.get());
  if (attribute.type_ != Attribute::TYPE_DOUBLE || !doubles)
    throw std::invalid_argument("unknown attribute type");

  // The header is checked before the primary-load flag, so a missing column throws
  // LoaderWrongHeaderException even when loadPrimaryColumns has not run.
  requireColumns(names);
  if (!primaryLoaded_) throw std::logic_error("loadPrimaryColumns must run first");

  // A column read again replaces what the array held, so it stays as long as the rows.
  doubles->values_.clear();
  ColumnDoubleHandler handler(&doubles->values_);
  load(names, {&handler});
  std::cerr << "array: " << doubles->size() << "\n";
  // gather throws unless the column has exactly as many values as the primary columns have rows.
  doubles->applyPermutation(permutation_);
}

const Array* DataSource::array(const Attribute& attribute) const {
  const auto it = arrays_.find(&attribute);
  return it == arrays_.end() ? nullptr : it->second.get();
}
