// The start page's list of sample projects on any bytes: read as a configured list file, each
// entry then taken as the page hands it on (its type named, its addresses and sizes read).
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "projects/SampleProject.h"
#include "projects/SampleProjectList.h"

PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, "-list.json");
  QVariantList entries;
  try {
    entries = SampleProjectList::readFile(QString::fromStdString(path), SampleProjectList::DEFAULT_SERVER_URL);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::runtime_error&) {
    return 0;  // a refused list is a correct answer
  }
  for (const QVariant& v : entries) {
    const QVariantMap e = v.toMap();
    try {
      const SampleProjectType type = SampleProject::projectTypeFromString(e.value("projectType").toString());
      SampleProject p(e.value("projectId").toString(), QUrl(e.value("projectURL").toString()),
                      QUrl(e.value("projectURLacc").toString()), QUrl(e.value("projectURLrefdata").toString()),
                      e.value("projectSize").toLongLong(), e.value("projectSizeInflated").toLongLong(), type);
      if (p.getProjectSize() < 0 || p.getProjectSizeInflated() < 0) std::abort();
      (void)p.hasAccelerationData();
      (void)p.hasReferenceData();
    } catch (const std::invalid_argument&) {
      // "start" and unknown types: the page handles or refuses them itself.
    }
  }
  return 0;
}
