#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Cuts one line of delimited text into exactly N fields, honouring double-quoted
// sections. The line is never copied: update() records per field where it begins,
// ends and where its quoted section lies; the caller later hands the same line back
// to get the text of a field. One pass, no allocation per line.
class StringSplitter {
 public:
  StringSplitter(int numFields, char separator, bool stripQuotes, bool unescapeDoubledQuotes,
                 bool throwOnTooManyFields);

  // Splits the line; throws std::logic_error on unclosed quotes or a wrong field count.
  void update(const std::string& line);

  // Text of field index of the line given to the last successful update.
  std::string get(const std::string& line, int index) const;

  // Same text as get(), without allocating where the line itself holds it: the view points
  // into line, or into scratch when doubled quotes had to be unescaped. Valid while both live
  // unchanged.
  // Inline: a large file asks for a dozen fields of each of its rows.
  std::string_view getView(const std::string& line, int index, std::string& scratch) const {
    checkIndex(index);
    const FieldPos& p = pos_[static_cast<size_t>(index)];
    if (p.doubled && unescapeDoubledQuotes_) return unescaped(line, index, scratch);
    return rawView(line, index);
  }

  // Whether field index has no text, judged from the recorded positions alone.
  bool isEmpty(int index) const {
    checkIndex(index);
    const FieldPos& p = pos_[static_cast<size_t>(index)];
    if (p.quoted && stripQuotes_) return p.quoteClose - p.quoteOpen == 1;
    return p.start == p.end;
  }

  int getNumFields() const { return numFields_; }
  // Number of fields the last update found.
  int getFoundFields() const { return found_; }
  char getSeparator() const { return separator_; }

 private:
  struct FieldPos {
    int32_t start;
    int32_t end;
    int32_t quoted;
    int32_t quoteOpen;
    int32_t quoteClose;
    int32_t doubled;
  };

  void checkIndex(int index) const {
    if (index < 0 || index >= numFields_) throwBadIndex(index);
  }
  [[noreturn]] static void throwBadIndex(int index);
  std::string_view rawView(const std::string& line, int index) const {
    const FieldPos& p = pos_[static_cast<size_t>(index)];
    if (p.quoted && stripQuotes_)
      return std::string_view(line.data() + p.quoteOpen + 1, static_cast<size_t>(p.quoteClose - p.quoteOpen - 1));
    return std::string_view(line.data() + p.start, static_cast<size_t>(p.end - p.start));
  }
  // The field's text with each doubled quote made one, in scratch.
  std::string_view unescaped(const std::string& line, int index, std::string& scratch) const;

  int numFields_;
  char separator_;
  bool stripQuotes_;
  bool unescapeDoubledQuotes_;
  bool throwOnTooManyFields_;
  std::vector<FieldPos> pos_;
  int found_ = 0;
};
