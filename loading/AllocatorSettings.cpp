#include "loading/AllocatorSettings.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void applyLargeStudyHeapSettings() {
#if defined(__GLIBC__)
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // Freed memory above this at the heap's top goes back to the system (twice the largest
  // block the heap serves, as glibc's own adaptive setting would end up).
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
