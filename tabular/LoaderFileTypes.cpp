/*
 * Guesses an input file's kind, and the sibling files stored next to it, from file names alone by
 * searching the path for table patterns. Each class pairs a pattern list with a kind list of the
 * same length; recognizeFile takes the first pattern that occurs. findFilesInGroup picks one
 * pattern, the first match for the greedy variant or the one with most existing siblings for the
 * brute-force variant, and hands it to buildCandidates. That method swaps the chosen pattern in
 * the path for each table pattern in turn and keeps the candidates that can be opened. Matching
 * lowers only the extension, and candidates take an upper-case extension when the chosen file has
 * one.
 */
#include "tabular/LoaderFileTypes.h"

#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

using T = LoaderFileType;

// A file exists here when it can be opened for reading; nothing is read.
bool fileExists(const std::string& path) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  return in.is_open();
}

// Four spellings per stem, in this order: "gps.csv", "-gps.csv", "_gps.csv", "_gps.txt"; nine
// stems give 36 patterns, and position k pairs with eobsTypes()[k].
std::vector<std::string> eobsPatterns() {
  std::vector<std::string> out;
  for (const char* stem :
       {"gps", "acc", "ecg", "magnetic", "quat", "annotation2", "annot", "accessory", "radiotel"}) {
    const std::string s(stem);
    out.push_back(s + ".csv");
    out.push_back("-" + s + ".csv");
    out.push_back("_" + s + ".csv");
    out.push_back("_" + s + ".txt");
  }
  return out;
}

std::vector<LoaderFileType> eobsTypes() {
  std::vector<LoaderFileType> out;
  // Each kind is repeated four times to line up with the four spellings per stem; Annotations is
  // listed twice because both the annotation2 and annot stems map to it.
  for (LoaderFileType t : {T::Gps, T::Acc, T::Ecg, T::Magnetic, T::Quat, T::Annotations,
                           T::Annotations, T::Accessory, T::RadioTel})
    out.insert(out.end(), 4, t);
  return out;
}

// Where the file name's extension begins (its '.'), or npos.
size_t extensionStart(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return dot;
  const size_t slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a folder name: "dir.v2/file" has no extension and gives
  // npos, while "dir/a.b.CSV" gives the dot before CSV.
  return slash != std::string::npos && slash > dot ? std::string::npos : dot;
}

// ASCII-only case change that ignores the locale, so bytes outside A-Z and a-z, such as UTF-8
// sequences, pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The path as the patterns are matched against it: its extension in lower case, so that
// "track.GPX" and "1234_GPS.CSV" are known as well as their lower-case forms.
std::string matchText(const std::string& path) {
  std::string out = path;
  const size_t dot = extensionStart(out);
  // Folding starts at the dot, so a name without an extension is matched exactly as written.
  if (dot != std::string::npos)
    for (size_t i = dot; i < out.size(); ++i) out[i] = lower(out[i]);
  return out;
}

// A sibling pattern written the way the chosen file writes its extension: all upper case when
// the chosen file's extension is all upper case, else as the table has it.
std::string inPathCase(const std::string& pattern, const std::string& path) {
  const size_t dot = extensionStart(path);
  // No extension, or a trailing dot with nothing after it, leaves the pattern as the table has it.
  if (dot == std::string::npos || dot + 1 >= path.size()) return pattern;
  // Any character that upper() would change means a lower-case letter is present; digits and
  // symbols count as upper, so a path ending ".MP4" still folds, and path "a.CSV" turns "acc.csv"
  // into "acc.CSV".
  for (size_t i = dot + 1; i < path.size(); ++i)
    if (upper(path[i]) != path[i]) return pattern;
  std::string out = pattern;
  // Only the pattern's last dot onward is raised, so a stem such as "acc" keeps its case and a
  // pattern without a dot, such as "ACT_", is returned unchanged.
  const size_t pdot = out.rfind('.');
  if (pdot != std::string::npos)
    for (size_t i = pdot; i < out.size(); ++i) out[i] = upper(out[i]);
  return out;
}

}  // namespace

ILoaderGuessFileGroup::~ILoaderGuessFileGroup() = default;

LoaderGuessFileGroupMatching::LoaderGuessFileGroupMatching(std::vector<std::string> patterns,
                                                           std::vector<LoaderFileType> types)
    : patterns_(std::move(patterns)), types_(std::move(types)) {
  // recognizeFile and buildCandidates index types_ with a pattern's position, so both lists must
  // be the same length.
  if (patterns_.size() != types_.size())
    throw std::logic_error("pattern and type lists differ in length");
}

LoaderFileType LoaderGuessFileGroupMatching::recognizeFile(const std::string& name) {
  const std::string text = matchText(name);
  // Table order decides between overlapping patterns: in the misc table "annotation2.csv" comes
  // before ".csv", so "x-annotation2.csv" is recognized as Annotations, not MbStudy.
  for (size_t i = 0; i < patterns_.size(); ++i)
    if (text.find(patterns_[i]) != std::string::npos) return types_[i];
  return T::NoType;
}

std::vector<LoaderFile> LoaderGuessFileGroupMatching::buildCandidates(const std::string& path,
                                                                      size_t p) const {
  std::vector<LoaderFile> result;
  const std::string& pat = patterns_[p];
  // Both callers have already seen the pattern occur in the folded text, so at is a real position
  // and not npos.
  const size_t at = matchText(path).find(pat);  // folding keeps every position
  for (size_t q = 0; q < patterns_.size(); ++q) {
    // Example: path "/data/1234_gps.CSV" matched by "gps.csv" at 11 gives "/data/1234_acc.CSV" for
    // the "acc.csv" entry, while the "-acc.csv" entry gives "/data/1234_-acc.CSV", which is
    // dropped unless such a file can be opened.
    const std::string candidate =
        q == p ? path : path.substr(0, at) + inPathCase(patterns_[q], path) + path.substr(at + pat.size());
    std::cerr << "guess: " << candidate << std::endl;
    // The result keeps pattern order, and the path itself enters at position p, typed by that
    // pattern's kind.
    if (fileExists(candidate)) {
      std::cerr << " => exists! type=" << static_cast<int>(types_[q]) << std::endl;
      result.push_back(LoaderFile{types_[q], candidate});
    } else if (q == p) {
      // The chosen file itself must open; throwing here discards any siblings already collected.
      throw std::logic_error("input file does not exist");
    }
  }
  return result;
}

std::vector<LoaderFile> LoaderGuessFileGroupMatchingGreedy::findFilesInGroup(
    const std::string& path) {
  long match = -1;
  const std::string text = matchText(path);
  for (size_t i = 0; i < patterns_.size(); ++i) {
    if (text.find(patterns_[i]) != std::string::npos) {
      match = static_cast<long>(i);
      break;
    }
  }
  std::cerr << "match: " << match << std::endl;
  // No pattern anywhere in the path gives an empty group, not an error.
  if (match < 0) return {};
  return buildCandidates(path, static_cast<size_t>(match));
}

std::vector<LoaderFile> LoaderGuessFileGroupMatchingBruteForce::findFilesInGroup(
    const std::string& path) {
  long best = -1;
  long match = -1;
  const std::string text = matchText(path);
  for (size_t m = 0; m < patterns_.size(); ++m) {
    const std::string& pat = patterns_[m];
    if (text.find(pat) == std::string::npos) continue;
    // The base assumes the pattern ends the path.
    const std::string base = path.substr(0, path.size() - pat.size());
    // Example: "run.csv" occurs only under ".csv" in the misc table; with "run.txt" and "run.gpx"
    // present, base is "run" and the score is 2.
    long score = 0;
    for (size_t q = 0; q < patterns_.size(); ++q)
      if (q != m && fileExists(base + inPathCase(patterns_[q], path))) ++score;
    // Any occurring pattern scores at least 0, which beats the starting -1, so one is kept even
    // with no siblings; the strict comparison keeps the pattern earlier in the table on ties.
    if (score > best) {
      best = score;
      match = static_cast<long>(m);
    }
  }
  std::cerr << "match: " << match << std::endl;
  if (match < 0) return {};
  return buildCandidates(path, static_cast<size_t>(match));
}

// Built during static initialisation from the helpers above, pairing entry by entry; the
// constructor passes both tables by value, so each instance holds its own copies.
const std::vector<std::string> LoaderGuessFileGroupEobs::suffixMatches = eobsPatterns();
const std::vector<LoaderFileType> LoaderGuessFileGroupEobs::suffixTypes = eobsTypes();

LoaderGuessFileGroupEobs::LoaderGuessFileGroupEobs()
    : LoaderGuessFileGroupMatchingGreedy(suffixMatches, suffixTypes) {}

// Neither pattern has a dot, so candidates keep the table's case whatever the file's extension:
// "GPS_5678.csv" yields "ACT_5678.csv".
const std::vector<std::string> LoaderGuessFileGroupVectronic::suffixMatches = {"GPS_", "ACT_"};
const std::vector<LoaderFileType> LoaderGuessFileGroupVectronic::suffixTypes = {T::Gps, T::Acc};

LoaderGuessFileGroupVectronic::LoaderGuessFileGroupVectronic()
    : LoaderGuessFileGroupMatchingGreedy(suffixMatches, suffixTypes) {}

// Longer names come before the ".csv" they end with so that recognizeFile finds them first;
// findFilesInGroup still scores every pattern that occurs.
const std::vector<std::string> LoaderGuessFileGroupMisc::suffixMatches = {"annotation2.csv",
                                                                          "-annotation2.csv",
                                                                          "-reference-data.csv",
                                                                          ".csv",
                                                                          ".txt",
                                                                          ".binv2",
                                                                          "accessory.csv",
                                                                          "-accessory.csv",
                                                                          ".wav",
                                                                          ".json",
                                                                          ".gps",
                                                                          ".gpx"};
// Paired by position with the patterns: ".csv", ".txt" and ".gps" all map to MbStudy, and both
// annotation spellings map to Annotations.
const std::vector<LoaderFileType> LoaderGuessFileGroupMisc::suffixTypes = {
    T::Annotations, T::Annotations, T::RefData, T::MbStudy, T::MbStudy, T::BinV2,
    T::Accessory,   T::Accessory,   T::Wav,     T::Json,    T::MbStudy, T::Gpx};

LoaderGuessFileGroupMisc::LoaderGuessFileGroupMisc()
    : LoaderGuessFileGroupMatchingBruteForce(suffixMatches, suffixTypes) {}
