#pragma once
// The interfaces through which loaders, study-tree rows, the map and the Movebank client
// talk to the main window, and through which tree rows talk to their data. The window
// implements the first five; the study adapters and cloud-scene adapters implement the
// three model interfaces. Only the names of the types passed are needed here.
#include <QColor>

#include <memory>
#include <string>
#include <vector>

#include "model/bounding_box.h"
#include "model/Identity.h"
#include "model/utils.h"

class mbstudy;
class ReferenceData;
struct LoadProjectContext;
class PendrovaCloudStudy;
class GuiStudy;
class GuiGrouping;
class GuiSensor;
struct GeneralDataEntity;
struct AnnotationCategory;

// How a loader hands a finished study to the GUI, and how tree rows report their check
// boxes. Callers hold the window by reference and never delete it through this interface.
class OpenGUIStudyInterface {
 public:
  virtual void onOpenGui(std::unique_ptr<mbstudy> study, std::unique_ptr<ReferenceData> referenceData,
                         const LoadProjectContext& context) = 0;
  virtual void onOpenGui(std::unique_ptr<PendrovaCloudStudy> study,
                         std::unique_ptr<ReferenceData> referenceData) = 0;
  virtual void guiStudyCheckChanged(GuiStudy* study) = 0;
  virtual void guiGroupingCheckChanged(GuiGrouping* grouping) = 0;
  virtual void guiSensorCheckChanged(GuiSensor* sensor) = 0;

 protected:
  ~OpenGUIStudyInterface() = default;
};

// Sensor state by identity, answered over the study tree in tree order.
class IStudies {
 public:
  virtual ~IStudies();
  virtual bool isSensorEnabled(const Identity& identity) = 0;
  virtual QColor getSensorColor(Identity identity) = 0;
  virtual std::string getSensorGroupingKey(Identity identity) = 0;
  virtual std::vector<Identity> getEnabledSensorIdentities() = 0;
  virtual void highlightSensor(Identity identity) = 0;
};

// Starts loading a downloaded data set.
class IStartProgessLoader {
 public:
  virtual ~IStartProgessLoader();
  virtual void startProgressLoaderMbStudy(GeneralDataEntity entity) = 0;
};

// Fetches the updates of a downloaded data set. Never deleted through this interface.
class IDownloadUpdateHandler {
 public:
  virtual void onDownloadUpdate(GeneralDataEntity entity) = 0;

 protected:
  ~IDownloadUpdateHandler() = default;
};

// Lets the burst view delete an annotation category. Never deleted through this interface.
class IGuiActions {
 public:
  virtual void guiActionDeleteAnnotationCategory(const AnnotationCategory& category) = 0;

 protected:
  ~IGuiActions() = default;
};

// Model of a study row; the row owns it.
class IStudy {
 public:
  virtual ~IStudy();
  // The row was ticked or unticked.
  virtual void check(bool checked) = 0;
  // Fit the map to the study's data.
  virtual void zoom() = 0;
};

// Model of a grouping row; the row owns it.
class IGrouping {
 public:
  virtual ~IGrouping();
  virtual void check(bool checked) = 0;
  virtual void zoom() = 0;
};

// Model of a sensor row; the row owns it.
class ISensor {
 public:
  virtual ~ISensor();
  virtual void check(bool checked) = 0;
  virtual void zoom() = 0;
  // Extent of the sensor's data; the empty range / empty box when it has none to show.
  virtual time_range getTimeRange() const = 0;
  virtual bounding_box getBoundingBox() const = 0;
};
