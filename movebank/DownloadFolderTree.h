#pragma once
// The entity folders of the download tree and their descriptor "metadata.xml", shared by the
// three per-entity downloaders.
#include <QString>

class entity_id;
class movebank_study;

// The entity's folder in the tree (by its kind), created with its parents when missing.
QString getAndCreateDownloadFolderIfNecessary(const movebank_study& study, const entity_id& entity);

// Writes the folder's "metadata.xml" through a temporary file renamed over the old one. On
// failure the old descriptor (if any) stays and the reason is in `error`.
bool writeMetadataFile(const movebank_study& study, const entity_id& entity, QString* error);
