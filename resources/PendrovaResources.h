#pragma once

// Registers the application's compiled-in resource collection (pictures and
// other files under ":/images", the IMU meshes under ":/mesh3d", the start page under ":/qml"). The collection lives in a static library, so
// it must be registered explicitly before the first resource path is used.
// Registering more than once is harmless.
void initPendrovaResources();
