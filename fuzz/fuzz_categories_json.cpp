// The annotation category file: read and merged into the registry, written back out as JSON.
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "annotation/AnnotationCategories.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".json");
  QString error;
  if (AnnotationCategories::loadFromFile(QString::fromStdString(path), &error)) {
    QJsonObject out;
    AnnotationCategories::toJson(out);
    for (const AnnotationCategory& c : AnnotationCategories::getAllCategoriesSortedByDisplayText())
      (void)AnnotationCategories::getTextColorByCategoryName(c);
  }
  AnnotationCategories::resetForTesting();
  return 0;
}

PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK
