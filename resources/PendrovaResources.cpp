/*
 * Registers the pendrova, mesh3d and qml resource collections.
 */
#include "resources/PendrovaResources.h"

#include <QtGlobal>

void initPendrovaResources() {
  Q_INIT_RESOURCE(pendrova);
  Q_INIT_RESOURCE(mesh3d);
  Q_INIT_RESOURCE(qml);
}
