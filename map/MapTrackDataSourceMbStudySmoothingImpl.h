#pragma once
// The track data source over a loaded study: track i is the i-th grouping, in the study's
// order of grouping names, that has an event space. Positions, times, colours and attributes
// are read through the grouping's modification stack, so smoothing and colouring apply; the
// stacks are configured from the shared MapTrackSettings and the source's colouring mode
// whenever the track list is rebuilt.
#include <string>
#include <vector>

#include "map/MapTrackDataSource.h"
#include "model/ColorTrackBy.h"

class BurstSpace;
class EventSpace;
class IBurstSpaceAnnotations;
class IStudies;
class mbstudy;

class MapTrackDataSourceMbStudySmoothingImpl : public MapTrackDataSource {
 public:
  // None of the three is owned; all must outlive the source.
  MapTrackDataSourceMbStudySmoothingImpl(const mbstudy& study, IStudies* studies, MapTrackSettings* settings);
  ~MapTrackDataSourceMbStudySmoothingImpl() override;
  MapTrackDataSourceMbStudySmoothingImpl(const MapTrackDataSourceMbStudySmoothingImpl&) = delete;
  MapTrackDataSourceMbStudySmoothingImpl& operator=(const MapTrackDataSourceMbStudySmoothingImpl&) = delete;

  // Rebuilds the track list when the study's groupings changed, and then re-applies the
  // settings to every stack; an unchanged study costs one walk over the names.
  void prepare() const override;
  int getNumTracks() const override;
  int getTrackIndexByName(const std::string& name) const override;
  bool isTrackEnabled(int track) const override;
  QColor getTrackColor(int track) const override;
  int getTrackNumPoints(int track) const override;
  void getTrackPoint(int track, int point, double& lon, double& lat, long long& timestamp) const override;
  void getTrackPoint3D(int track, int point, double& lon, double& lat, double& height,
                       long long& timestamp) const override;
  MapTrackCacheToken getTrackCacheToken(int track) const override;
  QString getTrackName(int track) const override;
  bool isTrackPointColorEnabled(int track) const override;
  QColor getTrackPointColor(int track, int point) const override;
  float getTrackPointSizeColored(int track) const override;
  bool isTrackPointAttributeAvailable(int track, const Attribute* attribute) const override;
  double getTrackPointDoubleAttributeValue(int track, int point, const DoubleAttribute* attribute) const override;
  void getTrackPoints(int track, int first, int count, double* lon, double* lat, long long* timestamp) const override;
  // The colour layer's values while the stack has one (whatever the mode: the layer reads
  // them only while colouring is on); false without a colour attribute, where the colour is
  // the sensor's, which the tree may change under the same token.
  bool getTrackPointColors(int track, int first, int count, uint32_t* argb) const override;
  // Each track is its own event space read through its own modification stack.
  bool canReadTracksConcurrently() const override { return true; }

  // Stores the mode (0 none, 1 to 7 attribute colourings, 8 by annotation) and empties the
  // track list, so the next prepare() applies it to every stack.
  void setColorTrackBy(ColorTrackBy mode);
  int getColorTrackBy() const { return colorTrackBy_; }
  // Empties the track list alone; call after changing the shared settings.
  void invalidate();

 private:
  struct Lists {
    std::vector<std::string> groupingNames;
    std::vector<const EventSpace*> eventSpaces;
    std::vector<const BurstSpace*> burstSpaces;  // the primary acceleration bursts, or null
    std::vector<const IBurstSpaceAnnotations*> annotations;  // or null
    bool operator==(const Lists& o) const;
  };
  Lists readLists() const;
  void checkModStack() const;

  const mbstudy& study_;
  IStudies* studies_;
  MapTrackSettings* settings_;
  int colorTrackBy_ = ColorDefault;
  mutable Lists lists_;
};
