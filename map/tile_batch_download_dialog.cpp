/*
 * Implements the offline-download dialog. set_tiled_window normalises the visible tile rectangle
 * to the start level's world and sets the slider's range. Each slider move recomputes the estimate
 * through update_num_tiles, which counts tiles with the same pyramid that tile_pyramid() returns.
 */
#include "map/tile_batch_download_dialog.h"

#include "ui_tile_batch_download_dialog.h"

#include <QDebug>
#include <QPushButton>

#include <algorithm>
#include <stdexcept>

tile_batch_download_dialog::tile_batch_download_dialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::batch_download_dialog>()) {
  ui_->setupUi(this);
  normalPalette_ = ui_->label_num_tiles->palette();
  warningPalette_ = normalPalette_;
  warningPalette_.setBrush(QPalette::All, QPalette::WindowText, QBrush(Qt::red, Qt::SolidPattern));
  connect(ui_->horizontalSlider_end_level, &QSlider::valueChanged, this,
          &tile_batch_download_dialog::end_level_changed);
}

tile_batch_download_dialog::~tile_batch_download_dialog() = default;

void tile_batch_download_dialog::set_tiled_window(tiled_window const& w, int start_level, int max_level) {
  if (start_level < 0) throw std::invalid_argument("start_level < 0");
  if (start_level > max_level) throw std::invalid_argument("start_level > max_level");
  maxLevel_ = max_level;
  startLevel_ = start_level;
  // Tiles per side at the start level; the guard keeps the shift within int64_t.
  const int64_t n = start_level < 62 ? int64_t(1) << start_level : INT64_MAX;
  qDebug() << "size:" << n << "x1:" << w.x1 << "x2:" << w.x2 << "y1:" << w.y1 << "y2:" << w.y2;
  y1_ = std::clamp<int64_t>(w.y1, 0, n - 1);
  y2_ = std::clamp<int64_t>(w.y2, 0, n - 1);
  // The columns the window touches, at most the whole world once; they wrap around it.
  const int64_t dx = std::min<int64_t>(std::max<int64_t>(w.x2 - w.x1, 0), n - 1);
  // Wraps the first column into 0 .. n - 1: with n = 4, column -1 becomes 3, and a span dx = 2
  // gives x2_ = 5, since columns wrap.
  x1_ = ((w.x1 % n) + n) % n;
  x2_ = x1_ + dx;
  qDebug() << "dx:" << dx << "x1:" << x1_ << "x2:" << x2_ << "y1:" << y1_ << "y2:" << y2_;
  ui_->label_left->setText(QString::number(x1_));
  ui_->label_right->setText(QString::number(x2_));
  ui_->label_top->setText(QString::number(y1_));
  ui_->label_bottom->setText(QString::number(y2_));
  ui_->label_start_level->setText(QString::number(startLevel_));
  // The slider holds the number of levels below the start, 0 .. max_level - start_level;
  // get_end_level adds the start back.
  ui_->horizontalSlider_end_level->setMaximum(maxLevel_ - startLevel_);
  update_num_tiles();
}

int tile_batch_download_dialog::get_end_level() const {
  return startLevel_ + ui_->horizontalSlider_end_level->value();
}

tile_pyramid_calculator tile_batch_download_dialog::pyramid_to(int end_level) const {
  return tile_pyramid_calculator{x1_, x2_, y1_, y2_, startLevel_, end_level};
}

int64_t tile_batch_download_dialog::calc_num_tiles(int end_level) const { return pyramid_to(end_level).count_tiles(); }

tile_pyramid_calculator tile_batch_download_dialog::tile_pyramid() const { return pyramid_to(get_end_level()); }

void tile_batch_download_dialog::update_num_tiles() {
  const int64_t count = calc_num_tiles(get_end_level());
  ui_->label_num_tiles->setText(QString::number(count));
  // Example: 65536 tiles at 16000 bytes each are exactly 1000 MB, which is allowed; 100000 tiles
  // give 1525 MB, which turns the size red and disables OK.
  const int64_t mb = count * BYTES_PER_TILE / 1048576;
  ui_->label_download_size->setText(QString::number(mb) + " mb");
  ui_->label_end_level->setText(QString::number(get_end_level()));
  const bool tooLarge = mb > MAX_MB;
  ui_->label_download_size->setPalette(tooLarge ? warningPalette_ : normalPalette_);
  ui_->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!tooLarge);
}

// update_num_tiles reads the slider's value again, so level is only logged.
void tile_batch_download_dialog::end_level_changed(int level) {
  qDebug() << "end level" << level;
  update_num_tiles();
}
