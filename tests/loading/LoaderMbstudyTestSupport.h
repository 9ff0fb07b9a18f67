#pragma once
// Small CSV study files in a temporary folder, and a progress stub that can cancel.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "tabular/CsvReader.h"
#include "tabular/SynonymManager.h"

namespace mbtest {

inline std::string writeFile(const QTemporaryDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.path().toStdString() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Counts the calls; cancels from call number `cancelAtCall` on (0: never).
class CountingProgress : public ILoaderProgress {
 public:
  explicit CountingProgress(int cancelAtCall = 0) : cancelAtCall_(cancelAtCall) {}
  bool loaderProgressCancelled() override {
    ++cancelledCalls;
    return cancelAtCall_ > 0 && cancelledCalls >= cancelAtCall_;
  }
  void loaderProgressSetProgress(int) override { ++progressCalls; }
  void loaderProgressSetText(const std::string& text) override { texts.push_back(text); }

  int cancelledCalls = 0;
  int progressCalls = 0;
  std::vector<std::string> texts;

 private:
  int cancelAtCall_;
};

// Parameters with the default synonym table and the filters as the settings default them.
inline LoaderMbstudyParameters defaultParameters() {
  static std::unique_ptr<SynonymManager> synonyms = CSVFieldDefaults::createDefaultSynonymManager();
  LoaderMbstudyParameters p;
  p.synonymManager_ = synonyms.get();
  return p;
}

// Loads one CSV text as a study file into `loader`.
inline void load(LoaderMbstudy& loader, const QTemporaryDir& dir, const std::string& name, const std::string& csv,
                 const std::string& defaultSensorType = "", const std::string& onlySensorType = "") {
  CountingProgress progress;
  loader.loadMbStudy(defaultParameters(), writeFile(dir, name, csv), progress, defaultSensorType, onlySensorType);
}

// Unpacks a gzipped file of the shared Movebank data into `dir`; empty when it is absent.
inline std::string unpackShared(const QTemporaryDir& dir, const std::string& name) {
  const QString src = QString(PENDROVA_SHARED_DATA_DIR) + "/movebank/" + QString::fromStdString(name);
  if (!QFile::exists(src)) return std::string();
  const QString dst = dir.path() + "/" + QString::fromStdString(name).chopped(3);
  QProcess gz;
  gz.setStandardOutputFile(dst);
  gz.start("gzip", {"-dc", src});
  if (!gz.waitForFinished(60000) || gz.exitStatus() != QProcess::NormalExit || gz.exitCode() != 0)
    return std::string();
  return dst.toStdString();
}

}  // namespace mbtest
