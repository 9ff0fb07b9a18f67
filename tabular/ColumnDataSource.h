#pragma once
// Reads chosen columns of one delimited text file into typed in-memory arrays: the three
// columns that identify a row (time, individual, tag) are sorted and cut into groups, and
// further numeric columns are then brought into the same row order.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Attribute.h"
#include "tabular/CsvReader.h"

using ColumnName = std::string;
using ColumnNameSet = std::vector<ColumnName>;

// Turns the text of one field into one value and appends it to its target.
class ColumnHandler {
 public:
  virtual ~ColumnHandler();
  virtual void handle(const std::string& text) = 0;
};

using ColumnHandlerSet = std::vector<ColumnHandler*>;  // not owning; handler i serves name i

// Writes "ColumnNameSet: size=<n>" and one " <i>: <name>" line per name to standard error.
void print_cns(const ColumnNameSet& names);

class Array {
 public:
  virtual ~Array();
  virtual size_t size() const = 0;
  // New element k is old element permutation[k]. std::invalid_argument when the permutation
  // is not exactly as long as the array, or names an element outside it.
  virtual void applyPermutation(const std::vector<size_t>& permutation) = 0;
};

class IntegerArray : public Array {
 public:
  ~IntegerArray() override;
  size_t size() const override { return values_.size(); }
  void applyPermutation(const std::vector<size_t>& permutation) override;
  std::vector<int32_t> values_;
};

class DoubleArray : public Array {
 public:
  ~DoubleArray() override;
  size_t size() const override { return values_.size(); }
  void applyPermutation(const std::vector<size_t>& permutation) override;
  std::vector<double> values_;
};

// Texts coded as 16-bit symbols in order of first appearance (0, 1, 2, ...).
struct SymbolColumn {
  static constexpr size_t kMaxSymbols = 32767;
  std::map<std::string, int16_t> symbols_;
  std::vector<int16_t> codes_;
};

class ColumnTimestampHandler : public ColumnHandler {
 public:
  explicit ColumnTimestampHandler(std::vector<int64_t>* target) : target_(target) {}
  ~ColumnTimestampHandler() override;
  // 0 for an empty text, else the general timestamp reader's value (-1 when unreadable).
  void handle(const std::string& text) override;

 private:
  std::vector<int64_t>* target_;
};

class ColumnDoubleHandler : public ColumnHandler {
 public:
  explicit ColumnDoubleHandler(std::vector<double>* target) : target_(target) {}
  ~ColumnDoubleHandler() override;
  // 0.0 for an empty text; otherwise the leading number as std::stod reads it in the "C"
  // locale (blanks skipped, trailing characters ignored): std::invalid_argument "stod" when
  // there is none, std::out_of_range "stod" when it does not fit a double.
  void handle(const std::string& text) override;

 private:
  std::vector<double>* target_;
};

class ColumnStringHandler : public ColumnHandler {
 public:
  explicit ColumnStringHandler(SymbolColumn* target) : target_(target) {}
  ~ColumnStringHandler() override;
  // Appends the text's code, handing out the next one for a new text; std::overflow_error
  // "reached max size of symbol table" (nothing appended) when a 32768th text comes.
  void handle(const std::string& text) override;

 private:
  SymbolColumn* target_;
};

// Orders attributes by their keys.
template <typename T>
struct ptr_less;

template <>
struct ptr_less<Attribute> {
  bool operator()(const Attribute* a, const Attribute* b) const { return a->key_ < b->key_; }
};

class DataSource {
 public:
  // Opens the file with a header line and a guessed separator (LoaderFileAccessException,
  // LoaderWrongHeaderException as the reader throws them).
  explicit DataSource(const std::string& path);
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  // Streams the whole file once: field i of every line goes to handler i. A name the header
  // lacks is skipped. std::invalid_argument when there are fewer handlers than names.
  void load(const ColumnNameSet& names, const ColumnHandlerSet& handlers);

  // Reads "timestamp", "individual-local-identifier" and "tag-local-identifier", sorts the rows
  // by (tag code, individual code, time) and cuts them into groups. A header without one of
  // the three throws LoaderWrongHeaderException and reads nothing.
  void loadPrimaryColumns();

  // Reads one double column into the attribute's array in sorted row order. An integer
  // attribute registers an empty array and fails with std::invalid_argument "unknown
  // attribute type", as does any other type. A column the header lacks throws
  // LoaderWrongHeaderException; calling this before loadPrimaryColumns throws std::logic_error.
  void loadSecondaryColumn(const Attribute& attribute, const ColumnName& name);

  const std::vector<int64_t>& timestamps() const { return timestamps_; }
  const SymbolColumn& individuals() const { return individuals_; }
  const SymbolColumn& tags() const { return tags_; }
  const std::vector<size_t>& permutation() const { return permutation_; }
  const std::vector<int16_t>& groupTags() const { return groupTags_; }
  const std::vector<int16_t>& groupIndividuals() const { return groupIndividuals_; }
  const std::vector<int32_t>& groupStarts() const { return groupStarts_; }
  const std::vector<int32_t>& groupEnds() const { return groupEnds_; }
  // The array of an attribute (by key), or null when none was made for it.
  const Array* array(const Attribute& attribute) const;

 private:
  void requireColumns(const ColumnNameSet& names);

  CsvReader reader_;
  bool primaryLoaded_ = false;
  std::vector<int64_t> timestamps_;
  SymbolColumn individuals_;
  SymbolColumn tags_;
  std::vector<size_t> permutation_;
  std::vector<int16_t> groupTags_;
  std::vector<int16_t> groupIndividuals_;
  std::vector<int32_t> groupStarts_;
  std::vector<int32_t> groupEnds_;
  std::map<const Attribute*, std::unique_ptr<Array>, ptr_less<Attribute>> arrays_;
};
