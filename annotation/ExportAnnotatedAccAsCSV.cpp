/*
 * Writes annotated acceleration bursts as CSV tables in several layouts. Each annotated table
 * writer builds an AnnotationLayerHelper for the annotation columns, a BurstSpaceExportHelper for
 * the burst-attribute columns and a fresh BurstAnnotationSweep. It then walks the bursts in index
 * order, asks the sweep which annotations cover each burst's start timestamp, and skips bursts
 * that none covers. Rows are appended to the ExportFileWriter's string buffer, which is committed
 * once the loop ends. doExport adds the file dialog, the raw-data question and the result message
 * around writeTable, which picks the writer by granularity. The calculated-data table uses no
 * annotations and writes every burst.
 */
#include "annotation/ExportAnnotatedAccAsCSV.h"

#include <QMessageBox>

#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "annotation/BurstAnnotation.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "model/Attribute.h"
#include "model/BurstData.h"
#include "model/BurstSpace.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "model/IEventsByBursts.h"
#include "model/Timestamp.h"
#include "tabular/ExportFileWriter.h"
#include "tabular/ExportUtils.h"

// ---------------------------------------------------------------------------------------
// Annotation columns

AnnotationLayerHelper::AnnotationLayerHelper(const IBurstSpaceAnnotations& annotations) {
  // The std::set removes duplicate layer names and orders them byte-wise, so findLayer can
  // binary-search layers_; for example, layers "b", "a", "b" become {"a", "b"}.
  std::set<std::string> layers;
  const int n = annotations.getNumAnnotations();
  for (int i = 0; i < n; ++i) layers.insert(annotations.getAnnotation(i)->layer);
  layers_.assign(layers.begin(), layers.end());
}

int AnnotationLayerHelper::findLayer(const std::string& layer) const {
  // lower_bound is only valid because layers_ is sorted. With layers {"a", "b"}, findLayer("b")
  // gives 1, while "c" lands on end() and gives -1.
  const auto it = std::lower_bound(layers_.begin(), layers_.end(), layer);
  return it != layers_.end() && *it == layer ? int(it - layers_.begin()) : -1;
}

void AnnotationLayerHelper::printCsvHeader(std::string& out) const {
  // An annotation set with no layers at all takes the loop below zero times, so the table gets no
  // annotation column.
  if (layers_.size() == 1 && layers_[0] == "default layer") {
    out += ",annotation";
    return;
  }
  for (const std::string& layer : layers_) {
    out += ",annotation-layer-";
    out += exportfmt::columnName(layer);
  }
}

void AnnotationLayerHelper::printCsvRow(std::string& out, const BurstAnnotationMap& map) const {
  for (size_t k = 0; k < layers_.size(); ++k) {
    out += ',';
    // A map shorter than layers_ is tolerated. The comma is still written for every layer, so a
    // missing annotation leaves an empty field and the columns stay aligned with the header.
    const BurstAnnotation* a = k < map.size() ? map[k] : nullptr;
    if (!a) continue;
    out += '"';
    // Commas and quotes become '-', so the quoted category can neither end early nor split into
    // two fields.
    out += exportfmt::replaceByDash(a->category, ",\"");
    out += '"';
  }
}

// ---------------------------------------------------------------------------------------
// Burst-to-annotation sweep

BurstAnnotationSweep::BurstAnnotationSweep(const IBurstSpaceAnnotations& annotations,
                                           const AnnotationLayerHelper& layers)
    : numLayers_(layers.getLayers().size()) {
  // Every annotation is recorded by its set index, so index i maps straight to its annotation and
  // layer. Only annotations with a known layer and a non-empty interval enter the sweep.
  const int n = annotations.getNumAnnotations();
  bySetIndex_.reserve(size_t(n));
  layerBySetIndex_.reserve(size_t(n));
  byStart_.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const BurstAnnotation* a = annotations.getAnnotation(i);
    const int layer = layers.findLayer(a->layer);
    bySetIndex_.push_back(a);
    layerBySetIndex_.push_back(layer);
    // An interval that ends before it starts covers nothing.
    if (layer >= 0 && a->start <= a->end) byStart_.push_back({a->start, a->end, i, layer});
  }
  // std::sort is not stable, so annotations with equal starts come in any order. This does not
  // change results, because the winner in a layer is picked by the largest set index, not by
  // arrival order.
  std::sort(byStart_.begin(), byStart_.end(), [](const Item& a, const Item& b) { return a.start < b.start; });
  // reset sizes activeByLayer_ to one empty set per layer, which must happen before the first
  // annotationsAt call.
  reset();
}

void BurstAnnotationSweep::reset() {
  next_ = 0;
  started_ = false;
  activeByLayer_.assign(numLayers_, {});
  byEnd_ = {};
}

bool BurstAnnotationSweep::annotationsAt(int64_t t, BurstAnnotationMap& map) {
  // A time earlier than the previous one restarts from the first annotation. For the queries 10,
  // 20, 5, the third query resets the sweep and rescans from the beginning.
  if (started_ && t < lastT_) reset();
  started_ = true;
  lastT_ = t;
  // Admits every annotation that has begun by t, placing it in its layer's active set and in the
  // end-ordered heap.
  while (next_ < byStart_.size() && byStart_[next_].start <= t) {
    const Item& it = byStart_[next_++];
    activeByLayer_[size_t(it.layer)].insert(it.index);
    byEnd_.push({it.end, it.index});
  }
  // Evicts annotations that ended strictly before t, so an end equal to t still covers it. An
  // interval [3,7] met first at t=10 is admitted by the loop above and removed here in the same
  // call.
  while (!byEnd_.empty() && byEnd_.top().first < t) {
    const int index = byEnd_.top().second;
    byEnd_.pop();
    // std::greater makes byEnd_ a min-heap on (end, index), so the top always holds the earliest
    // end.
    activeByLayer_[size_t(layerBySetIndex_[size_t(index)])].erase(index);
  }
  // Every call refills the map with one null per layer, so entries from the previous burst never
  // carry over.
  map.assign(numLayers_, nullptr);
  bool any = false;
  for (size_t k = 0; k < numLayers_; ++k) {
    if (activeByLayer_[k].empty()) continue;
    // The set is ordered, so rbegin is the largest set index among the active annotations: with
    // {2, 5} active, annotation 5 wins the layer.
    map[k] = bySetIndex_[size_t(*activeByLayer_[k].rbegin())];
    any = true;
  }
  return any;
}

// ---------------------------------------------------------------------------------------
// Burst-attribute columns

void BurstSpaceExportHelper::printAuxiliaryBurstAttributesCsvHeader(std::string& out) const {
  // Writes one column per burst-level attribute, in the same order as burstAuxData_ is read in the
  // row writer below.
  for (const DoubleAttribute* a : burstSpace_->burstAuxAttributes_) {
    out += ',';
    out += exportfmt::columnName(a->key_);
  }
}

void BurstSpaceExportHelper::printAuxiliaryBurstAttributesData(std::string& out, int burstNo) const {
  // Each column vector is indexed by burst number. at() throws std::out_of_range for a short
  // column, and doExport reports that as a failed export.
  for (const std::vector<double>& column : burstSpace_->burstAuxData_) {
    out += ',';
    exportfmt::appendG15(out, column.at(size_t(burstNo)));
  }
}

// ---------------------------------------------------------------------------------------
// Tables

namespace {

// Holds three column names, each with its leading comma, matching the three fields that
// appendRawValues writes.
const char* const kRawHeader =
    ",eobs_acceleration_axes,eobs_acceleration_sampling_frequency_per_axis,eobs_accelerations_raw";

void appendTimestamp(std::string& out, int64_t t) { out += Timestamp::printMillisToTimestampUTCQt(t); }

// "\"XYZ\",<frequency>,\"<raw>\"" without a leading comma.
void appendRawValues(std::string& out, const BurstData& d) {
  out += '"';
  out += d.getAxesString();
  out += "\",";
  exportfmt::appendG15(out, d.frequency_);
  out += ",\"";
  out += d.getRawString();
  out += '"';
}

void appendSampleValue(std::string& out, const std::vector<float>& v, int m) {
  // A burst without this axis has an empty vector: the field stays empty.
  if (size_t(m) < v.size()) exportfmt::appendG15(out, double(v[size_t(m)]));
}

// "<lat>,<long>" without a leading comma.
void appendLatLong(std::string& out, const GpsData& fix) {
  exportfmt::appendG15(out, fix.latitude);
  out += ',';
  exportfmt::appendG15(out, fix.longitude);
}

// One "gps" row of the tables with fixes: the empty raw-data columns when the table has
// them, then the annotation and attribute columns the fix shares with its burst.
void appendGpsRow(std::string& out, const GpsData& fix, bool withRawColumns, const std::string& burstColumns) {
  // The tag serial is always "0". With raw columns, ",,," adds three empty fields before latitude,
  // as in "gps,0,<ts>,,,,<lat>,<long>".
  out += "gps,0,";
  appendTimestamp(out, fix.timestamp);
  out += ',';
  if (withRawColumns) out += ",,,";
  appendLatLong(out, fix);
  out += burstColumns;
  out += '\n';
}

// Only the writers that need fixes call this function. When writeTable is called directly with a
// null event space, the resulting std::invalid_argument reaches the caller.
const EventSpace& requireEventSpace(const EventSpace* eventSpace) {
  if (!eventSpace) throw std::invalid_argument("event space is null (no gps data)");
  return *eventSpace;
}

}  // namespace

std::string ExportAnnotatedAccAsCSV::getFilenamePart(Granularity granularity) {
  switch (granularity) {
    case ACC_BY_BURST: return "bursts";
    case ACC_BY_SAMPLE: return "samples";
    case GPS: return "gps";
    case ACC_BY_BURST_AND_GPS: return "bursts-gps";
  }
  // This line is only reached for a value outside the four enumerators, such as Granularity(7).
  throw std::invalid_argument("Undefined granularity");
}

std::string ExportAnnotatedAccAsCSV::suggestedFilename(const std::string& name, Granularity granularity) {
  // For example, the name "run" with ACC_BY_BURST gives "run-annotated-bursts.csv" before cleanup.
  return ExportUtils::cleanupFilename(name + "-annotated-" + getFilenamePart(granularity) + ".csv");
}

void ExportAnnotatedAccAsCSV::doExport(const IBurstSpaceAnnotations& annotations, const BurstSpace& burstSpace,
                                       const EventSpace* eventSpace, const std::string& name,
                                       Granularity granularity, QWidget* parent) {
  // This check runs before any dialog, so the user is never asked for a file that cannot be
  // written.
  if ((granularity == GPS || granularity == ACC_BY_BURST_AND_GPS) && !eventSpace)
    throw std::invalid_argument(
        "granularity is 'GPS' or 'ACC_BY_BURST_AND_GPS' but event space is null (no gps data)");
  const std::string suggested = suggestedFilename(name, granularity);
  std::cerr << "suggestedFilename: " << suggested << std::endl;
  const QString title = QStringLiteral("Export Annotations");
  const OptionalString selected = ExportUtils::selectFilename(title.toStdString(), suggested, parent);
  // If the dialog is cancelled, nothing is written and no message appears.
  if (!selected.present) return;
  const std::string path = selected.text;
  std::cerr << "selectedFilename: " << path << std::endl;

  bool exportWithRawData = false;
  // Only the tables by burst offer raw data. The question defaults to No.
  if (granularity == ACC_BY_BURST || granularity == ACC_BY_BURST_AND_GPS) {
    exportWithRawData =
        ExportUtils::showQuestion(parent, title,
                                  QStringLiteral("By default only the start timestamp of an annotated burst is "
                                                 "exported.\nDo you also want to export the raw acceleration data?"),
                                  QStringLiteral("Yes, with data"), QStringLiteral("No, only with timestamp"),
                                  QMessageBox::No) == QMessageBox::Yes;
  }

  const QString qpath = QString::fromStdString(path);
  try {
    writeTable(path, annotations, burstSpace, eventSpace, granularity, exportWithRawData);
  } catch (const ExportFailedException& e) {
    std::cerr << "ExportAnnotatedAccAsCSV::doExport: " << e.what() << std::endl;
    QMessageBox::warning(parent, QStringLiteral("Export failed"),
                         QStringLiteral("Could not write '%1':\n%2").arg(e.path(), e.reason()), QMessageBox::Ok);
    return;
  } catch (const std::exception& e) {
    // A burst that can no longer be read: nothing was written.
    std::cerr << "ExportAnnotatedAccAsCSV::doExport: " << e.what() << std::endl;
    QMessageBox::warning(parent, QStringLiteral("Export failed"),
                         QStringLiteral("Could not export to '%1':\n%2").arg(qpath, QString::fromStdString(e.what())),
                         QMessageBox::Ok);
    return;
  }
  // This message is reached only when writeTable returned without throwing.
  QMessageBox::information(parent, title, QStringLiteral("Annotations were exported to:\n%1").arg(qpath));
}

void ExportAnnotatedAccAsCSV::writeTable(const std::string& path, const IBurstSpaceAnnotations& annotations,
                                         const BurstSpace& burstSpace, const EventSpace* eventSpace,
                                         Granularity granularity, bool exportWithRawData) {
  switch (granularity) {
    // The raw-data answer is ignored for the sample and GPS-only tables.
    case ACC_BY_BURST: doExportAccByBurst(path, annotations, burstSpace, exportWithRawData); break;
    case ACC_BY_SAMPLE: doExportAccBySample(path, annotations, burstSpace); break;
    case GPS: doExportGps(path, annotations, burstSpace, eventSpace); break;
    case ACC_BY_BURST_AND_GPS:
      doExportAccByBurstAndGps(path, annotations, burstSpace, eventSpace, exportWithRawData);
      break;
  }
}

void ExportAnnotatedAccAsCSV::doExportAccByBurst(const std::string& path, const IBurstSpaceAnnotations& annotations,
                                                 const BurstSpace& burstSpace, bool exportWithRawData) {
  std::cerr << "ExportAnnotatedAccAsCSV::doExportAccByBurst: exportWithRawData=" << int(exportWithRawData)
            << std::endl;
  // The layer helper must exist before the sweep, which stores its layer indices; each table
  // builds a fresh sweep starting from its first annotation.
  const AnnotationLayerHelper layers(annotations);
  const BurstSpaceExportHelper attributes(&burstSpace);
  BurstAnnotationSweep sweep(annotations, layers);
  ExportFileWriter file(QString::fromStdString(path));
  std::string& out = file.out();

  // The header's column order must match the row order below: type, serial, timestamp, annotation
  // columns, optional raw columns, then attributes.
  out += "type,tag-serial-number,burst-start-timestamp";
  layers.printCsvHeader(out);
  if (exportWithRawData) out += kRawHeader;
  attributes.printAuxiliaryBurstAttributesCsvHeader(out);
  out += '\n';

  BurstAnnotationMap map;
  const int n = burstSpace.getNumBursts();
  for (int i = 0; i < n; ++i) {
    // When start timestamps ascend with the burst index, the sweep passes over the annotations
    // only once.
    const int64_t start = burstSpace.startTimestamps_.at(size_t(i));
    // A burst that no annotation covers gets no row.
    if (!sweep.annotationsAt(start, map)) continue;
    out += "acc,0,";
    appendTimestamp(out, start);
    layers.printCsvRow(out, map);
    if (exportWithRawData) {
      out += ',';
      appendRawValues(out, *burstSpace.getBurstData(i));
    }
    attributes.printAuxiliaryBurstAttributesData(out, i);
    out += '\n';
    file.flushIfLarge();
  }
  // Nothing replaces the target file until this call, after every row has been added.
  file.commit();
}

void ExportAnnotatedAccAsCSV::doExportAccBySample(const std::string& path, const IBurstSpaceAnnotations& annotations,
                                                  const BurstSpace& burstSpace) {
  std::cerr << "ExportAnnotatedAccAsCSV::doExportAccBySample:" << std::endl;
  const AnnotationLayerHelper layers(annotations);
  const BurstSpaceExportHelper attributes(&burstSpace);
  BurstAnnotationSweep sweep(annotations, layers);
  ExportFileWriter file(QString::fromStdString(path));
  std::string& out = file.out();

  out += "type,tag-serial-number,burst-start-timestamp";
  layers.printCsvHeader(out);
  out += ",eobs_acceleration_sampling_frequency_per_axis,sample-timestamp,acceleration-x,acceleration-y,"
         "acceleration-z";
  attributes.printAuxiliaryBurstAttributesCsvHeader(out);
  out += '\n';

  BurstAnnotationMap map;
  // The prefix and suffix are built once per burst and copied into each of its sample rows.
  std::string prefix;  // the columns every sample row of a burst shares
  std::string suffix;
  const int n = burstSpace.getNumBursts();
  for (int i = 0; i < n; ++i) {
    const int64_t start = burstSpace.startTimestamps_.at(size_t(i));
    if (!sweep.annotationsAt(start, map)) continue;
    const BurstData& d = *burstSpace.getBurstData(i);
    prefix = "acc,0,";
    appendTimestamp(prefix, start);
    layers.printCsvRow(prefix, map);
    prefix += ',';
    exportfmt::appendG15(prefix, d.frequency_);
    prefix += ',';
    suffix.clear();
    attributes.printAuxiliaryBurstAttributesData(suffix, i);
    // dt is the time between samples in seconds. At 20 Hz it is 0.05 s, so sample 3 lands 150 ms
    // after the burst's timestamp.
    const double dt = 1.0 / d.frequency_;
    // The loop runs numSamples_ times. At 3 Hz, sample 1 gets 333.33 ms, written as 333 ms after
    // d.timestamp_.
    for (int m = 0; m < d.numSamples_; ++m) {
      out += prefix;
      // In double precision as written, then cut towards zero to whole milliseconds.
      appendTimestamp(out, int64_t(double(m) * dt * 1000.0 + double(d.timestamp_)));
      out += ',';
      appendSampleValue(out, d.x_, m);
      out += ',';
      appendSampleValue(out, d.y_, m);
      out += ',';
      appendSampleValue(out, d.z_, m);
      out += suffix;
      out += '\n';
      file.flushIfLarge();
    }
  }
  file.commit();
}

void ExportAnnotatedAccAsCSV::doExportGps(const std::string& path, const IBurstSpaceAnnotations& annotations,
                                          const BurstSpace& burstSpace, const EventSpace* eventSpace) {
  std::cerr << "ExportAnnotatedAccAsCSV::doExportGps:" << std::endl;
  const EventSpace& events = requireEventSpace(eventSpace);
  const AnnotationLayerHelper layers(annotations);
  const BurstSpaceExportHelper attributes(&burstSpace);
  BurstAnnotationSweep sweep(annotations, layers);
  // GPS fixes are looked up per burst number through this multimap.
  const EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd fixesByBurst(events, burstSpace);
  ExportFileWriter file(QString::fromStdString(path));
  std::string& out = file.out();

  out += "type,tag-serial-number,timestamp,location_lat,location_long";
  layers.printCsvHeader(out);
  attributes.printAuxiliaryBurstAttributesCsvHeader(out);
  out += '\n';

  BurstAnnotationMap map;
  std::string suffix;
  const int n = burstSpace.getNumBursts();
  for (int i = 0; i < n; ++i) {
    const int64_t start = burstSpace.startTimestamps_.at(size_t(i));
    if (!sweep.annotationsAt(start, map)) continue;
    const std::vector<const GpsData*> fixes = fixesByBurst.getAllGpsDataByBurstNo(i);
    // An annotated burst with no fixes gets no rows in this table.
    if (fixes.empty()) continue;
    suffix.clear();
    // The suffix holds the annotation and attribute fields shared by every fix row of the burst,
    // each field with its leading comma.
    layers.printCsvRow(suffix, map);
    attributes.printAuxiliaryBurstAttributesData(suffix, i);
    // Passes false because this table has no raw-data columns to leave empty.
    for (const GpsData* fix : fixes) appendGpsRow(out, *fix, false, suffix);
    file.flushIfLarge();
  }
  file.commit();
}

void ExportAnnotatedAccAsCSV::printAccAndGps(std::string& out, const BurstData& data, bool exportWithRawData,
                                             const GpsData* fix, const BurstAnnotationMap& map,
                                             const AnnotationLayerHelper& layers) {
  // The row type tells whether a GPS fix was merged into the burst row.
  out += fix ? "acc+gps,0," : "acc,0,";
  // This row uses the burst data's own timestamp, not startTimestamps_.
  appendTimestamp(out, data.timestamp_);
  out += ',';
  if (exportWithRawData) {
    appendRawValues(out, data);
    out += ',';
  }
  // Without a fix, the comma after the timestamp plus this one leave latitude and longitude empty,
  // as in "acc,0,<ts>,,," followed by the annotation fields.
  if (fix) {
    appendLatLong(out, *fix);
  } else {
    out += ',';
  }
  layers.printCsvRow(out, map);
}

void ExportAnnotatedAccAsCSV::doExportAccByBurstAndGps(const std::string& path,
                                                       const IBurstSpaceAnnotations& annotations,
                                                       const BurstSpace& burstSpace, const EventSpace* eventSpace,
                                                       bool exportWithRawData) {
  std::cerr << "ExportAnnotatedAccAsCSV::doExportAccByBurstAndGps: exportWithRawData=" << int(exportWithRawData)
            << std::endl;
  const EventSpace& events = requireEventSpace(eventSpace);
  const AnnotationLayerHelper layers(annotations);
  const BurstSpaceExportHelper attributes(&burstSpace);
  BurstAnnotationSweep sweep(annotations, layers);
  const EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd fixesByBurst(events, burstSpace);
  ExportFileWriter file(QString::fromStdString(path));
  std::string& out = file.out();

  out += "type,tag-serial-number,timestamp";
  if (exportWithRawData) out += kRawHeader;
  out += ",location_lat,location_long";
  layers.printCsvHeader(out);
  attributes.printAuxiliaryBurstAttributesCsvHeader(out);
  out += '\n';

  BurstAnnotationMap map;
  std::string annotationsAndAttributes;
  const int n = burstSpace.getNumBursts();
  for (int i = 0; i < n; ++i) {
    const int64_t start = burstSpace.startTimestamps_.at(size_t(i));
    if (!sweep.annotationsAt(start, map)) continue;
    const BurstData& d = *burstSpace.getBurstData(i);
    const std::vector<const GpsData*> fixes = fixesByBurst.getAllGpsDataByBurstNo(i);
    size_t firstFixRow = 0;
    const GpsData* merged = nullptr;
    // Only the first fix is checked, and it merges only on an exact timestamp match. Fixes at
    // start and start+1000 give one "acc+gps" row and one "gps" row.
    if (!fixes.empty() && fixes.front()->timestamp == start) {
      merged = fixes.front();
      firstFixRow = 1;
    }
    // The burst row is written even when the burst has no fixes.
    printAccAndGps(out, d, exportWithRawData, merged, map, layers);
    attributes.printAuxiliaryBurstAttributesData(out, i);
    out += '\n';

    // The annotation and attribute fields are rebuilt per burst and shared by all of its fix rows.
    annotationsAndAttributes.clear();
    layers.printCsvRow(annotationsAndAttributes, map);
    attributes.printAuxiliaryBurstAttributesData(annotationsAndAttributes, i);
    for (size_t f = firstFixRow; f < fixes.size(); ++f)
      appendGpsRow(out, *fixes[f], exportWithRawData, annotationsAndAttributes);
    file.flushIfLarge();
  }
  file.commit();
}

void ExportAnnotatedAccAsCSV::doExportCalculatedDataByBurst(const std::string& path, const BurstSpace& burstSpace,
                                                            bool exportWithRawData,
                                                            const std::string& tagSerialNumber) {
  std::cerr << "ExportAnnotatedAccAsCSV::doExportCalculatedDataByBurst: " << std::endl;
  const BurstSpaceExportHelper attributes(&burstSpace);
  ExportFileWriter file(QString::fromStdString(path));
  std::string& out = file.out();

  out += "type,tag-serial-number,burst-start-timestamp";
  if (exportWithRawData) out += kRawHeader;
  attributes.printAuxiliaryBurstAttributesCsvHeader(out);
  out += '\n';

  // An empty serial number is written as "0".
  const std::string serial = tagSerialNumber.empty() ? std::string("0") : tagSerialNumber;
  const int n = burstSpace.getNumBursts();
  // Every burst gets a row here, because this table applies no annotation filter.
  for (int i = 0; i < n; ++i) {
    out += "acc,";
    out += serial;
    out += ',';
    appendTimestamp(out, burstSpace.startTimestamps_.at(size_t(i)));
    if (exportWithRawData) {
      out += ',';
      appendRawValues(out, *burstSpace.getBurstData(i));
    }
    attributes.printAuxiliaryBurstAttributesData(out, i);
    out += '\n';
    file.flushIfLarge();
  }
  file.commit();
}
