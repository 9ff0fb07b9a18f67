#include "resources/PendrovaResources.h"

#include <QImage>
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
                        Case{":/images/test-data/splash.png", QSize(512, 330)}}) {
    const QImage img(c.path);
    ASSERT_FALSE(img.isNull()) << c.path;
    EXPECT_EQ(img.size(), c.size) << c.path;
  }
  // The about window writes white text over the backdrop: it must be dark.
  const QImage backdrop(":/images/images/splash_noozklogo.png");
  EXPECT_LT(qGray(backdrop.pixel(800, 300)), 120);
}
