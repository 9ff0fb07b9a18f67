#pragma once
// Annotated acceleration data as CSV tables: by burst, by sample, by GPS fix, bursts with
// their fixes, and the calculated burst data (every burst with its burst-level attributes).
#include <cstdint>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

class BurstAnnotation;
class BurstData;
class BurstSpace;
class EventSpace;
class IBurstSpaceAnnotations;
class QWidget;
struct GpsData;

// The annotation covering a burst in each layer: entry k belongs to layer k of an
// AnnotationLayerHelper, null when no annotation of that layer covers the burst.
using BurstAnnotationMap = std::vector<const BurstAnnotation*>;

// The annotation columns of one annotation set: one per distinct layer, ordered by byte-wise
// comparison of the layer names as stored.
class AnnotationLayerHelper {
 public:
  explicit AnnotationLayerHelper(const IBurstSpaceAnnotations& annotations);

  // "annotation" alone for a set whose only layer is "default layer", otherwise
  // "annotation-layer-<layer>" per layer; each field with its leading ",".
  void printCsvHeader(std::string& out) const;
  // Per layer "," and the category in double quotes (commas and quotes turned into '-'),
  // or nothing when the map holds no annotation of the layer.
  void printCsvRow(std::string& out, const BurstAnnotationMap& map) const;

  const std::vector<std::string>& getLayers() const { return layers_; }
  // Index of a layer in getLayers(), -1 when the set has no such layer.
  int findLayer(const std::string& layer) const;

 private:
  std::vector<std::string> layers_;
};

// Finds the annotations covering burst start times given in ascending order without
// looking at every annotation for every burst: the annotations sorted by start are swept
// once, keeping those that have begun and not yet ended. An annotation covers time t when
// start <= t <= end; of several covering ones in one layer the one later in the set's order
// wins. A time earlier than the previous one restarts the sweep, so any order is correct.
class BurstAnnotationSweep {
 public:
  BurstAnnotationSweep(const IBurstSpaceAnnotations& annotations, const AnnotationLayerHelper& layers);
  // Fills map (one entry per layer); false when no annotation covers t.
  bool annotationsAt(int64_t t, BurstAnnotationMap& map);

 private:
  void reset();

  struct Item {
    int64_t start;
    int64_t end;
    int index;  // position in the set
    int layer;
  };
  std::vector<const BurstAnnotation*> bySetIndex_;
  std::vector<int> layerBySetIndex_;
  std::vector<Item> byStart_;
  size_t numLayers_ = 0;
  size_t next_ = 0;
  bool started_ = false;
  int64_t lastT_ = 0;
  std::vector<std::set<int>> activeByLayer_;  // set indices of begun, unended annotations
  std::priority_queue<std::pair<int64_t, int>, std::vector<std::pair<int64_t, int>>,
                      std::greater<std::pair<int64_t, int>>>
      byEnd_;
};

// The burst-level attribute columns of one burst space.
class BurstSpaceExportHelper {
 public:
  explicit BurstSpaceExportHelper(const BurstSpace* burstSpace) : burstSpace_(burstSpace) {}
  void printAuxiliaryBurstAttributesCsvHeader(std::string& out) const;
  void printAuxiliaryBurstAttributesData(std::string& out, int burstNo) const;

 private:
  const BurstSpace* burstSpace_;
};

// Every writer replaces its file only once all of it is written: a failure (the file cannot
// be written, a burst cannot be read) leaves an earlier file as it was and throws
// (ExportFailedException for the file, the reader's own exception otherwise).
class ExportAnnotatedAccAsCSV {
 public:
  enum Granularity : int32_t {
    ACC_BY_BURST = 0,          // "bursts"
    ACC_BY_SAMPLE = 1,         // "samples"
    GPS = 2,                   // "gps"
    ACC_BY_BURST_AND_GPS = 3,  // "bursts-gps"
  };

  static std::string getFilenamePart(Granularity granularity);
  // <name>-annotated-<part>.csv, cleaned with ExportUtils::cleanupFilename.
  static std::string suggestedFilename(const std::string& name, Granularity granularity);

  // Asks for the file (and, for tables by burst, whether to add the raw data), writes the
  // table and reports the outcome in a message box. Throws std::invalid_argument before any
  // dialog when the table needs GPS fixes and eventSpace is null.
  void doExport(const IBurstSpaceAnnotations& annotations, const BurstSpace& burstSpace,
                const EventSpace* eventSpace, const std::string& name, Granularity granularity, QWidget* parent);

  // The table of the granularity, without dialogs (the raw-data answer only counts for the
  // tables by burst).
  void writeTable(const std::string& path, const IBurstSpaceAnnotations& annotations, const BurstSpace& burstSpace,
                  const EventSpace* eventSpace, Granularity granularity, bool exportWithRawData);
  void doExportAccByBurst(const std::string& path, const IBurstSpaceAnnotations& annotations,
                          const BurstSpace& burstSpace, bool exportWithRawData);
  void doExportAccBySample(const std::string& path, const IBurstSpaceAnnotations& annotations,
                           const BurstSpace& burstSpace);
  void doExportGps(const std::string& path, const IBurstSpaceAnnotations& annotations, const BurstSpace& burstSpace,
                   const EventSpace* eventSpace);
  void doExportAccByBurstAndGps(const std::string& path, const IBurstSpaceAnnotations& annotations,
                                const BurstSpace& burstSpace, const EventSpace* eventSpace, bool exportWithRawData);
  void doExportCalculatedDataByBurst(const std::string& path, const BurstSpace& burstSpace, bool exportWithRawData,
                                     const std::string& tagSerialNumber);

  // One burst row of the bursts-and-fixes table, without the burst-attribute columns and
  // the line end.
  void printAccAndGps(std::string& out, const BurstData& data, bool exportWithRawData, const GpsData* fix,
                      const BurstAnnotationMap& map, const AnnotationLayerHelper& layers);
};
