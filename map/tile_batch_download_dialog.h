#pragma once
// Asks how deep an offline download goes: shows the visible tile rectangle and the current
// level, lets the user pick the end level with a slider, and estimates the number of tiles
// and the download size; above 1024 MB it refuses (OK disabled). The estimate is the
// length of the list that tile_pyramid() produces, so what is shown is what is fetched.
#include "map/mercator_projection.h"
#include "map/tile_pyramid.h"

#include <QDialog>
#include <QPalette>

#include <cstdint>
#include <memory>

namespace Ui {
class batch_download_dialog;
}

class tile_batch_download_dialog : public QDialog {
  Q_OBJECT

 public:
  // Every tile is estimated at this many bytes.
  static constexpr int64_t BYTES_PER_TILE = 16000;
  static constexpr int64_t MAX_MB = 1024;

  explicit tile_batch_download_dialog(QWidget* parent);
  ~tile_batch_download_dialog() override;

  // Takes the window's tile rectangle (rows clamped to the world, columns wrapped and at
  // most the whole world) and the level range. Throws std::invalid_argument
  // "start_level < 0" or "start_level > max_level".
  void set_tiled_window(tiled_window const& window, int start_level, int max_level);
  int get_end_level() const;
  int64_t calc_num_tiles(int end_level) const;
  void update_num_tiles();
  // The tiles from the start level to the chosen end level, over the shown rectangle.
  tile_pyramid_calculator tile_pyramid() const;

 public slots:
  void end_level_changed(int level);

 private:
  tile_pyramid_calculator pyramid_to(int end_level) const;

  std::unique_ptr<Ui::batch_download_dialog> ui_;
  QPalette normalPalette_;
  QPalette warningPalette_;
  int64_t x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
  int startLevel_ = 0;
  int maxLevel_ = 0;
};
