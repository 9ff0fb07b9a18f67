#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Kinds of input files; the values are fixed, study loading dispatches on them. Scoped, so
// short names such as Quat or Json stay out of the global namespace.
enum class LoaderFileType : int32_t {
  NoType = 0,
  MbStudy = 1,
  RefData = 2,
  Gps = 3,
  Acc = 4,
  Ecg = 5,
  Magnetic = 6,
  Quat = 7,
  Annotations = 8,
  BinV2 = 9,
  Accessory = 10,
  Wav = 11,
  Json = 12,
  Gpx = 13,
  RadioTel = 14,
};

// One input file to load.
struct LoaderFile {
  LoaderFileType type = LoaderFileType::NoType;
  std::string path;
};

// Decides a file's kind, and the sibling files of the same tag, from the file name alone.
class ILoaderGuessFileGroup {
 public:
  virtual ~ILoaderGuessFileGroup();
  // Kind of the first pattern, in table order, found anywhere in name; NoType when none.
  virtual LoaderFileType recognizeFile(const std::string& name) = 0;
  // The existing members of path's group in pattern order, path itself among them; empty when
  // no pattern occurs in path. std::logic_error "input file does not exist" when path itself
  // cannot be opened.
  virtual std::vector<LoaderFile> findFilesInGroup(const std::string& path) = 0;
};

// Patterns with their kinds; both variants share recognition and the candidate list.
class LoaderGuessFileGroupMatching : public ILoaderGuessFileGroup {
 public:
  LoaderFileType recognizeFile(const std::string& name) override;

 protected:
  LoaderGuessFileGroupMatching(std::vector<std::string> patterns, std::vector<LoaderFileType> types);
  // Path with its first occurrence of patterns[p] exchanged for each pattern in turn.
  std::vector<LoaderFile> buildCandidates(const std::string& path, size_t p) const;

  const std::vector<std::string> patterns_;
  const std::vector<LoaderFileType> types_;
};

// Takes the first pattern that occurs in the path.
class LoaderGuessFileGroupMatchingGreedy : public LoaderGuessFileGroupMatching {
 public:
  std::vector<LoaderFile> findFilesInGroup(const std::string& path) override;

 protected:
  using LoaderGuessFileGroupMatching::LoaderGuessFileGroupMatching;
};

// Tries every pattern that occurs and keeps the one with the most existing siblings.
class LoaderGuessFileGroupMatchingBruteForce : public LoaderGuessFileGroupMatching {
 public:
  std::vector<LoaderFile> findFilesInGroup(const std::string& path) override;

 protected:
  using LoaderGuessFileGroupMatching::LoaderGuessFileGroupMatching;
};

// e-obs per-sensor files: 1234_gps.csv, 1234_acc.csv, ...
class LoaderGuessFileGroupEobs : public LoaderGuessFileGroupMatchingGreedy {
 public:
  LoaderGuessFileGroupEobs();
  static const std::vector<std::string> suffixMatches;
  static const std::vector<LoaderFileType> suffixTypes;
};

// Vectronic exports: GPS_5678.csv, ACT_5678.csv.
class LoaderGuessFileGroupVectronic : public LoaderGuessFileGroupMatchingGreedy {
 public:
  LoaderGuessFileGroupVectronic();
  static const std::vector<std::string> suffixMatches;
  static const std::vector<LoaderFileType> suffixTypes;
};

// Every other kind: study CSV, reference data, annotations, BIN V2, WAV, JSON, GPX.
class LoaderGuessFileGroupMisc : public LoaderGuessFileGroupMatchingBruteForce {
 public:
  LoaderGuessFileGroupMisc();
  static const std::vector<std::string> suffixMatches;
  static const std::vector<LoaderFileType> suffixTypes;
};
