#include "loading/AllocatorSettings.h"
#include "mainwindow/pendrovamain.h"
#include "resources/PendrovaResources.h"

int main(int argc, char** argv) {
  applyLargeStudyHeapSettings();
  initPendrovaResources();
  initPendrovaFontResources();
  // The process ends with 0 after a normal end of the event loop; only the command-line
  // parser's own exits and fatal errors end it otherwise.
  pendrova_main(argc, argv);
  return 0;
}
