// The annotation CSV reader, then every annotation's category registered as the study tree does
// (the registry is reset after each input, so inputs stay independent).
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "annotation/AnnotationCategories.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderAnnotations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".csv");
  LoaderProgressDefaultImpl progress;
  try {
    LoaderAnnotations loader;
    loader.load(path, progress);
    for (const auto& [grouping, set] : loader.getAnnotations()) {
      for (int i = 0; i < set->getNumAnnotations(); ++i) {
        const BurstAnnotation* a = set->getAnnotation(i);
        AnnotationCategories::findOrCreateCategoryName(a->getCategory());
        (void)AnnotationCategories::isValidCategoryName(a->category);
      }
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The reader's refusal of the file is a correct answer.
  }
  AnnotationCategories::resetForTesting();
  return 0;
}
