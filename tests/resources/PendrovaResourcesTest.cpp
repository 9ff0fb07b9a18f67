#include "resources/PendrovaResources.h"

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(PendrovaResources, PicturesAreCompiledIn) {
  initPendrovaResources();
  initPendrovaResources();  // a second registration is harmless
  struct Case {
    const char* path;
    QSize size;  // window pictures are drawn at twice their shown size
  };
  for (const Case& c : {Case{":/images/images/splash_noozklogo.png", QSize(1024, 586)},
                        Case{":/images/images/ozk-logo-600dpi.png", QSize(1200, 240)},
                        Case{":/images/test-data/splash.png", QSize(512, 330)},
                        Case{":/images/test-data/pendrova.png", QSize(132, 32)},
                        Case{":/images/test-data/fa4-eye-16x16.png", QSize(16, 16)},
                        Case{":/images/test-data/fa4-search-plus-16x16.png", QSize(16, 16)},
                        Case{":/images/test-data/missing.png", QSize(256, 256)}}) {
    const QImage img(c.path);
    ASSERT_FALSE(img.isNull()) << c.path;
    EXPECT_EQ(img.size(), c.size) << c.path;
  }
  // The about window writes white text over the backdrop: it must be dark.
  const QImage backdrop(":/images/images/splash_noozklogo.png");
  EXPECT_LT(qGray(backdrop.pixel(800, 300)), 120);
}

// The study tree header's icons: a dark glyph on a transparent ground, drawn
// large enough to read, with smooth edges and nothing cut off at the border.
TEST(PendrovaResources, HeaderIconsAreDarkGlyphsOnTransparentGround) {
  initPendrovaResources();
  for (const char* path :
       {":/images/test-data/fa4-eye-16x16.png", ":/images/test-data/fa4-search-plus-16x16.png"}) {
    const QImage img = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(img.isNull()) << path;
    ASSERT_EQ(img.size(), QSize(16, 16)) << path;
    int solid = 0, partial = 0, clear = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb px = img.pixel(x, y);
        const int a = qAlpha(px);
        if (a == 0) {
          ++clear;
          continue;
        }
        a >= 200 ? ++solid : ++partial;
        // Dark grey wherever the glyph shows: no colour, no light halo. (The
        // colour of faint edge pixels is too coarse to judge.)
        if (a < 128)
          continue;
        EXPECT_LT(qGray(px), 110) << path << " at " << x << "," << y;
        EXPECT_LE(std::abs(qRed(px) - qBlue(px)), 8) << path << " at " << x << "," << y;
      }
    EXPECT_GE(solid, 25) << path << ": glyph missing or too faint";
    EXPECT_GT(partial, 0) << path << ": edges not antialiased";
    EXPECT_GE(clear, 60) << path << ": background not transparent";
    // The corners stay clear: the glyph fits inside the icon.
    for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
      EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << path;
  }
  // Two different glyphs, not one drawn twice.
  EXPECT_NE(QImage(":/images/test-data/fa4-eye-16x16.png").convertToFormat(QImage::Format_ARGB32),
            QImage(":/images/test-data/fa4-search-plus-16x16.png").convertToFormat(QImage::Format_ARGB32));
}
