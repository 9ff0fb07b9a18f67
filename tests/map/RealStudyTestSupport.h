#pragma once
// A real Movebank export from the shared data, loaded with the default parameters, and a
// study tree that gives each of its tracks its own colour.
#include <QColor>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>

#include "loading/LoaderMbstudyTestSupport.h"
#include "loading/mbstudy.h"
#include "map/TrackSourceTestSupport.h"

namespace maptest {

// Null when the shared file is not there.
inline std::unique_ptr<mbstudy> loadSharedStudy(const QTemporaryDir& dir, const char* file, FakeStudies& tree) {
  const std::string path = mbtest::unpackShared(dir, file);
  if (path.empty()) return nullptr;
  LoaderMbstudy loader;
  mbtest::CountingProgress progress;
  loader.loadMbStudy(mbtest::defaultParameters(), path, progress, "", "");
  auto study = std::make_unique<mbstudy>(std::move(loader.maps));
  for (const auto& [name, space] : study->event_spaces)
    tree.colours[space->getIdentity().value()] = QColor::fromHsv(int(tree.colours.size()) * 45, 255, 255);
  return study;
}

}  // namespace maptest
