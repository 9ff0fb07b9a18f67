/*
 * Keeps the application state: gangs are created on demand and are destroyed only after they leave
 * their map, layer entries are cleared the same way, annotations are gathered through the
 * installed study access, and paths are stored once per key. The destructor empties the path
 * table, then the layer entries, then the gangs.
 */
#include "app/AppState.h"

#include "model/log.h"

#include <QDebug>

#include <iostream>
#include <stdexcept>

// A reference bound to AppLog's atomic, so both names read and write the same level.
std::atomic<int>& AppState::logLevel_ = AppLog::logLevel_;

AppStateGang::AppStateGang() = default;
AppStateGang::~AppStateGang() = default;

AppStateLayerEntry::AppStateLayerEntry() = default;
AppStateLayerEntry::~AppStateLayerEntry() = default;

IAppStateStudyAccess::~IAppStateStudyAccess() = default;

AppState::AppState(const QDir& tilesDir, const std::string& movebankRestApiUrl)
    : tiles_dir_(tilesDir), movebankRestApiUrl_(movebankRestApiUrl) {
  qDebug() << "AppState::tiles_dir_: " << tiles_dir_;
}

AppState::~AppState() {
  std::cerr << "AppState::~AppState" << std::endl;
  filePaths_.clear();
  cleanupLayerEntries();
  gangs.clear();
}

QString AppState::getDefaultLogFile() { return AppLog::getDefaultLogFile(); }

AppStateGang& AppState::getGang(gang_id_t id) {
  // operator[] inserts an empty slot for a new id; the next line fills it.
  std::unique_ptr<AppStateGang>& slot = gangs[id];
  if (!slot)
    slot = std::make_unique<AppStateGang>();
  return *slot;
}

void AppState::cleanupAllGangs() {
  // Take the map out first, so a destructor that looks at the gangs sees none half-gone.
  std::map<gang_id_t, std::unique_ptr<AppStateGang>> doomed;
  doomed.swap(gangs);
  doomed.clear();
}

// An unknown id does nothing; otherwise the gang leaves the map first and is destroyed when doomed
// goes out of scope.
void AppState::erase_all_object_from_gid(gang_id_t id) {
  auto it = gangs.find(id);
  if (it == gangs.end())
    return;
  qDebug() << " found gang for gang_id_t";
  std::unique_ptr<AppStateGang> doomed = std::move(it->second);
  gangs.erase(it);
}

void AppState::cleanupLayerEntries() {
  // The same swap pattern as the gangs; the entries are reset in vector order.
  std::vector<std::unique_ptr<AppStateLayerEntry>> doomed;
  doomed.swap(layerEntries);
  for (auto& entry : doomed)
    entry.reset();
}

void AppState::setStudyAccess(std::unique_ptr<IAppStateStudyAccess> access) { studyAccess_ = std::move(access); }

std::vector<CollectedAnnotation> AppState::collectAnnotations() {
  std::vector<CollectedAnnotation> result;
  for (auto& [id, gangPtr] : gangs) {
    AppStateGang* gang = gangPtr.get();
    if (!gang || !gang->study || !gang->guiStudy)
      continue;
    // Checked only when a gang has both a study model and a tree row, so with no such gang the
    // result is empty even without access.
    if (!studyAccess_)
      throw std::logic_error("AppState: no study access installed");
    for (GuiGrouping* row : studyAccess_->groupingRows(*gang->guiStudy)) {
      if (!row)
        continue;
      const std::string key = studyAccess_->groupingKey(*row);
      IBurstSpaceAnnotations* annotations = studyAccess_->burstSpaceAnnotations(*gang->study, key);
      if (!annotations)
        continue;
      CollectedAnnotation c;
      c.gang = gang;
      c.study = gang->study.get();
      c.guiStudy = gang->guiStudy.get();
      c.guiGrouping = row;
      c.annotations = annotations;
      // Null when the grouping has no acc burst space; the record is kept all the same.
      c.accBurstSpace = studyAccess_->accBurstSpace(*gang->study, key);
      result.push_back(c);
    }
  }
  return result;
}

const std::string& AppState::get_file_path(FilePathId id) const {
  auto it = filePaths_.find(id);
  if (it == filePaths_.end()) {
    std::cerr << "path id " << static_cast<int>(id) << " is not known" << std::endl;
    throw std::logic_error("file path not set");
  }
  return it->second;
}

// emplace keeps an existing value: set(k, "a") then set(k, "b") leaves "a".
void AppState::set_file_path(FilePathId id, const std::string& path) { filePaths_.emplace(id, path); }
