/*
 * Checks that tile_batch_download_dialog turns a window of tile columns and rows, a start level
 * and a maximum level into shown bounds, a tile count and a download size. It also checks that the
 * tile_pyramid_calculator the dialog returns lists exactly the tiles it counted. Form fetches the
 * dialog's child widgets by object name, so each test can read labels and move the end-level
 * slider the way a user would. Every slider move is expected to update the end level, the count,
 * the size and the OK button together.
 */
#include "map/tile_batch_download_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Builds a tiled_window from inclusive column bounds x1..x2 and row bounds y1..y2, in the order
// the tests pass them.
tiled_window window(int64_t x1, int64_t x2, int64_t y1, int64_t y2) {
  tiled_window w;
  w.x1 = x1;
  w.x2 = x2;
  w.y1 = y1;
  w.y2 = y2;
  return w;
}

// The dialog's controls by their object names.
struct Form {
  explicit Form(QDialog& d)
      : label_left(d.findChild<QLabel*>("label_left")),
        label_right(d.findChild<QLabel*>("label_right")),
        label_top(d.findChild<QLabel*>("label_top")),
        label_bottom(d.findChild<QLabel*>("label_bottom")),
        label_start_level(d.findChild<QLabel*>("label_start_level")),
        label_end_level(d.findChild<QLabel*>("label_end_level")),
        label_num_tiles(d.findChild<QLabel*>("label_num_tiles")),
        label_download_size(d.findChild<QLabel*>("label_download_size")),
        horizontalSlider_end_level(d.findChild<QSlider*>("horizontalSlider_end_level")),
        buttonBox(d.findChild<QDialogButtonBox*>("buttonBox")) {}
  QLabel *label_left, *label_right, *label_top, *label_bottom, *label_start_level, *label_end_level, *label_num_tiles,
      *label_download_size;
  QSlider* horizontalSlider_end_level;
  QDialogButtonBox* buttonBox;
};

// A control missing from the form yields "<missing>", which fails the comparison instead of
// dereferencing a null pointer.
QString text(QLabel* l) { return l ? l->text() : QString("<missing>"); }

// The shown rectangle, the estimate and the list the download gets are one and the same.
TEST(TileBatchDownloadDialogTest, ShowsTheRectangleAndCountsWhatIsListed) {
  tile_batch_download_dialog dialog(nullptr);
  Form f(dialog);
  Form* ui = &f;
  EXPECT_EQ(dialog.windowTitle(), "Dialog");
  // Level 3 has 8 rows, so rows -1..9 are clamped to 0..7. Columns 2..4 then give 3 x 8 = 24
  // tiles, and the slider spans levels 3..6, a maximum of 3.
  dialog.set_tiled_window(window(2, 4, -1, 9), 3, 6);
  EXPECT_EQ(text(ui->label_left), "2");
  EXPECT_EQ(text(ui->label_right), "4");
  EXPECT_EQ(text(ui->label_top), "0");
  EXPECT_EQ(text(ui->label_bottom), "7");
  EXPECT_EQ(text(ui->label_start_level), "3");
  EXPECT_EQ(ui->horizontalSlider_end_level->maximum(), 3);
  EXPECT_EQ(text(ui->label_num_tiles), "24");
  // Levels below the start count nothing. Level 4 adds its 4 x 24 = 96 children to the 24 tiles of
  // level 3.
  EXPECT_EQ(dialog.calc_num_tiles(2), 0);
  EXPECT_EQ(dialog.calc_num_tiles(4), 24 + 96);

  // The slider holds the offset from the start level, so 3 + 2 = 5, and level 5 adds 16 x 24 = 384
  // tiles.
  ui->horizontalSlider_end_level->setValue(2);
  EXPECT_EQ(dialog.get_end_level(), 5);
  EXPECT_EQ(text(ui->label_end_level), "5");
  EXPECT_EQ(text(ui->label_num_tiles), QString::number(24 + 96 + 384));
  // lazy_calc_tiles is callable on the const copy, and its list length must match calc_num_tiles
  // for the chosen end level.
  const tile_pyramid_calculator p = dialog.tile_pyramid();
  p.lazy_calc_tiles();
  EXPECT_EQ(int64_t(p.tiles.size()), dialog.calc_num_tiles(5));
  EXPECT_EQ(p.start_level, 3);
  EXPECT_EQ(p.end_level, 5);
}

// A window that reaches west of the world wraps; one wider than the world counts it once.
TEST(TileBatchDownloadDialogTest, WrapsAndLimitsTheColumns) {
  tile_batch_download_dialog dialog(nullptr);
  Form f(dialog);
  Form* ui = &f;
  // Level 0 is one column wide: columns -1..0 wrap onto the single column 0, which is counted
  // once.
  dialog.set_tiled_window(window(-1, 0, 0, 0), 0, 3);
  EXPECT_EQ(text(ui->label_left), "0");
  EXPECT_EQ(text(ui->label_right), "0");
  EXPECT_EQ(text(ui->label_num_tiles), "1");

  // Shifted by the world width of 4, the bounds -1..1 are shown as 3..5; 3 columns x 2 rows make 6
  // tiles.
  dialog.set_tiled_window(window(-1, 1, 0, 1), 2, 3);  // columns 3, 0, 1 of level 2
  EXPECT_EQ(text(ui->label_left), "3");
  EXPECT_EQ(text(ui->label_right), "5");
  EXPECT_EQ(text(ui->label_num_tiles), "6");
  // End level 3 adds 4 x 6 = 24 tiles below the 6.
  ui->horizontalSlider_end_level->setValue(1);
  const tile_pyramid_calculator p = dialog.tile_pyramid();
  p.lazy_calc_tiles();
  EXPECT_EQ(p.tiles.size(), 6u + 24u);
}

// Above 1024 MB (16000 bytes a tile) the size turns red and OK is disabled.
TEST(TileBatchDownloadDialogTest, RefusesMoreThan1024Megabytes) {
  tile_batch_download_dialog dialog(nullptr);
  Form f(dialog);
  Form* ui = &f;
  QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
  // The label's normal colour is read before any case, so a red label can be told apart from it.
  const QColor normal = ui->label_download_size->palette().color(QPalette::WindowText);
  struct Case {
    int64_t rows;
    const char* mb;
    bool allowed;
  };
  // 256 columns at level 9: 256 x 262 = 67072 tiles are 1023 mb, 256 x 263 = 67328 are 1027.
  for (Case c : {Case{262, "1023 mb", true}, Case{263, "1027 mb", false}, Case{10, "39 mb", true}}) {
    // Level 9 is 512 tiles wide, so 256 columns fit without wrapping. For example, 10 rows give
    // 2560 tiles x 16000 bytes = 40960000 bytes, which is 39 megabytes of 1048576 bytes.
    dialog.set_tiled_window(window(0, 255, 0, c.rows - 1), 9, 12);
    EXPECT_EQ(text(ui->label_download_size), c.mb);
    EXPECT_EQ(ok->isEnabled(), c.allowed);
    EXPECT_EQ(ui->label_download_size->palette().color(QPalette::WindowText), c.allowed ? normal : QColor(Qt::red));
  }
  // At end level 12 the 2560 tiles grow to 2560 x (1 + 4 + 16 + 64) = 217600 tiles, about 3320
  // megabytes.
  ui->horizontalSlider_end_level->setValue(3);  // 10 rows down three levels: far too much
  EXPECT_FALSE(ok->isEnabled());
  // Back at the start level only the 39 megabytes remain, so OK is enabled again.
  ui->horizontalSlider_end_level->setValue(0);
  EXPECT_TRUE(ok->isEnabled());
}

// Each bad level pair must throw std::invalid_argument with exactly the given message; returning
// normally is recorded as a failure.
TEST(TileBatchDownloadDialogTest, RejectsBadLevels) {
  tile_batch_download_dialog dialog(nullptr);
  const struct {
    int start, max;
    const char* what;
  } cases[] = {{5, 4, "start_level > max_level"}, {-1, 4, "start_level < 0"}};
  for (auto const& c : cases) {
    try {
      dialog.set_tiled_window(window(0, 0, 0, 0), c.start, c.max);
      ADD_FAILURE() << "no exception";
    } catch (std::invalid_argument const& e) {
      EXPECT_STREQ(e.what(), c.what);
    }
  }
}

}  // namespace
