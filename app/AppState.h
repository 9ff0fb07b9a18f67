#pragma once
// The one application-wide state object: tile folder, Movebank REST base address, one
// AppStateGang per opened study, overlay-layer entries, a small path table and the log level.
//
// Most of what a gang owns belongs to later subsystems (study model, tree rows, map layers).
// They are held through OwningPtr, whose deleter is fixed where the object's full type is
// known, so this file needs only their declarations:
//
//   AppStateGang& gang = appState.getGang(appState.nextGangId++);
//   gang.study = std::move(studyUniquePtr);                // std::unique_ptr<mbstudy>
//   gang.layerRefs.push_back(make_layer_ref(map, std::move(trackLayer)));
//
// collectAnnotations reads the study tree and study model through an IAppStateStudyAccess
// that the main window installs with setStudyAccess.
#include <QDir>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/AccSegmentationParameters.h"
#include "app/ImuCalibrationSettings.h"

class BaseLayerOverlayLayerRef;
class BurstSpace;
class GuiGrouping;
class GuiLayer;
class GuiStudy;
class IAccSegmentationCalculator2Model;
class IBurstSpaceAnnotations;
class ILayerRef;
class LayerStateGeometryFile;
class MapTrackDataSource;
class PendrovaCloudStudy;
class PickLayer;
class ReferenceData;
class mbstudy;
struct LoadProjectContext;
template <class T>
class Ref;
struct GeometryBuilderGeometryFile;  // GeometryBuilder::GeometryFile

// A move-only owning pointer to a T that may be only declared where the pointer is destroyed.
// It takes over a std::unique_ptr<U> (U = T or derived from T) at a place where U is complete
// and remembers how to delete it there.
template <class T>
class OwningPtr {
 public:
  OwningPtr() noexcept = default;
  OwningPtr(std::nullptr_t) noexcept {}
  template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  OwningPtr(std::unique_ptr<U>&& p) noexcept : deleter_(&deleteAs<U>) {
    ptr_ = p.release();
    if (!ptr_)
      deleter_ = nullptr;
  }
  OwningPtr(OwningPtr&& o) noexcept : ptr_(o.ptr_), deleter_(o.deleter_) {
    o.ptr_ = nullptr;
    o.deleter_ = nullptr;
  }
  OwningPtr& operator=(OwningPtr&& o) noexcept {
    if (this != &o) {
      reset();
      std::swap(ptr_, o.ptr_);
      std::swap(deleter_, o.deleter_);
    }
    return *this;
  }
  OwningPtr(const OwningPtr&) = delete;
  OwningPtr& operator=(const OwningPtr&) = delete;
  ~OwningPtr() { reset(); }

  void reset() noexcept {
    T* p = ptr_;
    void (*d)(T*) = deleter_;
    ptr_ = nullptr;
    deleter_ = nullptr;
    if (p)
      d(p);
  }
  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  friend bool operator==(const OwningPtr& p, std::nullptr_t) noexcept { return p.ptr_ == nullptr; }
  friend bool operator!=(const OwningPtr& p, std::nullptr_t) noexcept { return p.ptr_ != nullptr; }

 private:
  template <class U>
  static void deleteAs(T* p) {
    static_assert(sizeof(U) > 0, "OwningPtr: hand over ownership where the type is complete");
    delete static_cast<U*>(p);
  }

  T* ptr_ = nullptr;
  void (*deleter_)(T*) = nullptr;
};

using gang_id_t = int;

// Everything the GUI holds for one opened study. Created empty; filled by the main window.
// Members are destroyed in reverse order: models, track data source, tree row, density
// overlays, pick layer, map layers, cloud scene, study model, reference data, open context.
class AppStateGang {
 public:
  AppStateGang();
  ~AppStateGang();
  AppStateGang(const AppStateGang&) = delete;
  AppStateGang& operator=(const AppStateGang&) = delete;

  // A copy of the options the study was opened with (flags and file lists).
  OwningPtr<LoadProjectContext> loadContext;
  OwningPtr<ReferenceData> referenceData;
  OwningPtr<mbstudy> study;
  OwningPtr<PendrovaCloudStudy> cloudStudy;
  // The study's track layers; each registration takes its layer off the map when destroyed.
  std::vector<OwningPtr<ILayerRef>> layerRefs;
  OwningPtr<Ref<PickLayer>> pickLayerRef;
  // Density and dBBMM overlays, replaced as a whole by each new result.
  std::vector<OwningPtr<BaseLayerOverlayLayerRef>> overlayRefs;
  OwningPtr<GuiStudy> guiStudy;
  OwningPtr<MapTrackDataSource> trackDataSource;
  // Trained segmentation models by name.
  std::map<std::string, OwningPtr<IAccSegmentationCalculator2Model>> trainedModels;
};

// One overlay layer opened from a geometry or raster file (kind 0), or the local-episodes
// overlay (kind 1). A raster entry leaves the geometry parts null. Destroying an entry
// destroys the tree row, then the map registration, then the layer state and geometry file.
class AppStateLayerEntry {
 public:
  AppStateLayerEntry();
  ~AppStateLayerEntry();
  AppStateLayerEntry(const AppStateLayerEntry&) = delete;
  AppStateLayerEntry& operator=(const AppStateLayerEntry&) = delete;

  int kind = 0;
  OwningPtr<GeometryBuilderGeometryFile> geometryFile;
  OwningPtr<LayerStateGeometryFile> layerState;
  OwningPtr<ILayerRef> layerRef;
  OwningPtr<GuiLayer> guiLayer;
};

// One annotated grouping of an opened study; nothing here is owned.
struct CollectedAnnotation {
  AppStateGang* gang = nullptr;
  mbstudy* study = nullptr;
  GuiStudy* guiStudy = nullptr;
  GuiGrouping* guiGrouping = nullptr;
  IBurstSpaceAnnotations* annotations = nullptr;
  BurstSpace* accBurstSpace = nullptr;  // null when the grouping has none
};

// What collectAnnotations needs of the study tree and the study model; implemented by the
// main window, which knows both types.
class IAppStateStudyAccess {
 public:
  virtual ~IAppStateStudyAccess();
  // The study row's grouping rows, in display order.
  virtual std::vector<GuiGrouping*> groupingRows(GuiStudy& study) = 0;
  // The grouping's key (its name).
  virtual std::string groupingKey(GuiGrouping& grouping) = 0;
  // mbstudy::get_burst_space_annotations and mbstudy::get_acc_burst_space: null when the
  // study has none for the key.
  virtual IBurstSpaceAnnotations* burstSpaceAnnotations(mbstudy& study, const std::string& key) = 0;
  virtual BurstSpace* accBurstSpace(mbstudy& study, const std::string& key) = 0;
};

class AppState {
 public:
  // Keys of the file-path table; no path is stored under a named key yet.
  enum class FilePathId : int {};

  // movebankRestApiUrl is bound, not copied: it must outlive this object.
  AppState(const QDir& tilesDir, const std::string& movebankRestApiUrl);
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const std::string& get_movebank_rest_api_url() const { return movebankRestApiUrl_; }

  // The gang of that id, created empty when the id is new. Never fails.
  AppStateGang& getGang(gang_id_t id);
  // Destroys every gang; nextGangId is kept, so ids are never reused within a run.
  void cleanupAllGangs();
  void erase_all_object_from_gid(gang_id_t id);

  // One record per grouping row whose study holds an annotation set for the grouping's
  // name, in ascending gang id order and, within a study, in row order. Gangs without a
  // study model or tree row contribute nothing.
  std::vector<CollectedAnnotation> collectAnnotations();
  void setStudyAccess(std::unique_ptr<IAppStateStudyAccess> access);

  // Throws std::logic_error "file path not set" when none is stored.
  const std::string& get_file_path(FilePathId id) const;
  // Stores the path unless the id already has one.
  void set_file_path(FilePathId id, const std::string& path);

  // Destroys the overlay-layer entries, first to last. Their registrations and tree rows
  // refer to the main window's map and layer tree, so the main window calls this (and
  // cleanupAllGangs) in its destructor, before its own members go.
  void cleanupLayerEntries();

  // The log file path and level of the message handler (shared with app/log).
  static QString getDefaultLogFile();
  static std::atomic<int>& logLevel_;

  QDir tiles_dir_;
  gang_id_t nextGangId = 0;
  std::map<gang_id_t, std::unique_ptr<AppStateGang>> gangs;
  std::vector<std::unique_ptr<AppStateLayerEntry>> layerEntries;
  // The segmentation settings for the whole run; the application defaults at start-up. The
  // segmentation action reads and writes it on the GUI thread, its job works on a copy.
  AccSegmentationParameters accSegmentationParameters = AccSegmentationParameters::applicationDefaults();
  // The calibration dialogs' records, from their defaults at start; never stored.
  EobsIMUDialogSettings eobsIMUDialogSettings = EobsIMUDialogSettings::getDefault();
  MagCalDialogSettings magCalDialogSettings = MagCalDialogSettings::getDefault();

 private:
  const std::string& movebankRestApiUrl_;
  std::map<FilePathId, std::string> filePaths_;
  std::unique_ptr<IAppStateStudyAccess> studyAccess_;
};
