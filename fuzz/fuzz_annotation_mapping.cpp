// The annotation-mapping file and the trained-model file of the segmentation on any bytes: the
// mapping's reader, and the model's settings read into a parameter set.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "app/AccSegmentationParameters.h"
#include "annotation/AnnotationMapping.h"
#include "annotation/TrainedModelUtils.h"

PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".json");
  try {
    AnnotationMapping mapping;
    mapping.load_json(path);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
  if (document.isObject()) {
    try {
      AccSegmentationParameters parameters;
      TrainedModelUtils::updateFromJson(document.object(), parameters);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
    }
  }
  return 0;
}
