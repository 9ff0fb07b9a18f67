/*
 * Plugs tags into the shared entity download flow, listing the chosen study's tags and passing a
 * success prefix plus the open-offer title and question.
 */
#include "movebank/by_tag_id_downloader.h"

#include "movebank/entity_download_flow.h"

by_tag_id_downloader::~by_tag_id_downloader() = default;

void by_tag_id_downloader::download_data_by_tag_id() {
  runEntityFlow<tag_id>([this](const movebank_study& s) { return download_study_tag_id_list(s, true); },
                        {"download success: ", QStringLiteral("Download Tag"),
                         QStringLiteral("Do you want to open downloaded tag?")});
}
