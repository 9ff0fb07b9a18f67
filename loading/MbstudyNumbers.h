#pragma once
#include <string>
#include <string_view>
#include <vector>

// Locale-independent number reading for the Movebank-style CSV study reader and its burst
// providers. They read what the "C" locale's strtod/strtof would, without touching the
// process locale (no setlocale from library code).
namespace mbnum {

// As std::stod: leading white space is skipped, the longest number prefix is read and the
// rest ignored. std::invalid_argument "stod" when no number starts the text,
// std::out_of_range "stod" when it lies outside the double range.
double stod(std::string_view text);

// As std::stoll with base 10 (white space skipped, sign allowed, rest ignored); the same
// exceptions with the text "stoll".
long long stoll(std::string_view text);

// As std::stoi with base 10; exceptions with the text "stoi".
int stoi(std::string_view text);

// Reads the numbers of an e-obs sample cell, one after the other, each as strtof would
// (leading white space skipped). Appends them to `out` (cleared first). A position where no
// number can be read (a separator other than white space, trailing blanks) throws
// std::logic_error "no number". An empty text gives an empty list.
void parseSampleList(std::string_view text, std::vector<float>& out);

// True when the text holds only the white-space characters of the "C" locale (or nothing).
bool isBlank(std::string_view text);

}  // namespace mbnum
