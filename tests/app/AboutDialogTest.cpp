/*
 * Checks the about dialog's shape and contents. It must be a fixed 512 x 348 application-modal
 * window, and its version and build labels must come from the build constants. The version tooltip
 * may appear only when the version text is more than a plain vX.Y.Z. A rich-text link must point
 * to a license folder beside the application folder, and both pictures and the contact labels must
 * be filled. Each test gets a fresh fixture: an application state on the system temp folder and a
 * dialog built from it.
 */
#include "app/about_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <string>

#include "app/AppState.h"
#include "app/buildconstants.h"
#include "ozkwidgets/ImageWidget.h"
#include "resources/PendrovaResources.h"

namespace {
class AboutDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { initPendrovaResources(); }
  QLabel* label(const char* name) { return dialog.findChild<QLabel*>(name); }

  std::string restUrl = "https://www.movebank.org/movebank/service/direct-read";
  // Members are initialised in declaration order, so state is fully built before dialog receives a
  // reference to it; restUrl is declared first for the same reason.
  AppState state{QDir(QDir::tempPath()), restUrl};
  about_dialog dialog{state, nullptr};
};
}  // namespace

TEST_F(AboutDialogTest, HasFixedSizeAndTitle) {
  EXPECT_EQ(dialog.size(), QSize(512, 348));
  EXPECT_EQ(dialog.minimumSize(), QSize(512, 348));
  EXPECT_EQ(dialog.maximumSize(), QSize(512, 348));
  // Because the minimum and maximum sizes are equal, a resize request is clamped back to 512 x
  // 348.
  dialog.resize(800, 600);
  EXPECT_EQ(dialog.size(), QSize(512, 348));
  EXPECT_EQ(dialog.windowTitle(), "About Pendrova");
  EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
}

TEST_F(AboutDialogTest, ShowsThisBuildsVersionAndDate) {
  ASSERT_TRUE(label("version") && label("build"));
  EXPECT_EQ(label("version")->text(), QStringLiteral("Pendrova ") + PENDROVA_VERSION_TEXT);
  EXPECT_EQ(label("build")->text(), QStringLiteral("Built on ") + PENDROVA_BUILD_DATE);
  EXPECT_TRUE(QRegularExpression("^Built on \\d{4}-\\d{2}-\\d{2}$").match(label("build")->text()).hasMatch());
}

TEST_F(AboutDialogTest, VersionToolTipOnlyBeyondPlainRelease) {
  // versionText is fed to setVersionText; shown and toolTip are what the version label must then
  // display.
  struct Case {
    const char* versionText;
    const char* shown;
    const char* toolTip;
  };
  // The label always shows "v" plus the numeric core, and text with no parsable version gives
  // v0.0.0. The tooltip repeats the raw text for anything beyond a plain vX.Y.Z, including a core
  // without the leading v, and is empty for exactly v2.3.4.
  const Case cases[] = {
      {"v15.0.0-build.424.1+g3476294", "Pendrova v15.0.0-build.424.1+g3476294", "v15.0.0-build.424.1+g3476294"},
      {"v2.3.4-rc.1", "Pendrova v2.3.4-rc.1", "v2.3.4-rc.1"},
      {"v2.3.4+g1a2b3c", "Pendrova v2.3.4+g1a2b3c", "v2.3.4+g1a2b3c"},
      {"v2.3.4", "Pendrova v2.3.4", ""},
      {"2.3.4", "Pendrova v2.3.4", "2.3.4"},
      {"not a version", "Pendrova v0.0.0", "not a version"},
  };
  for (const Case& c : cases) {
    dialog.setVersionText(c.versionText);
    EXPECT_EQ(label("version")->text(), c.shown) << c.versionText;
    EXPECT_EQ(label("version")->toolTip(), c.toolTip) << c.versionText;
  }
}

TEST_F(AboutDialogTest, PoweredByLinksToLicenseFolderBesideAppFolder) {
  QLabel* powered = label("poweredBy");
  ASSERT_TRUE(powered);
  EXPECT_EQ(powered->textFormat(), Qt::RichText);
  EXPECT_TRUE(powered->openExternalLinks());
  EXPECT_TRUE(powered->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
  EXPECT_TRUE(powered->textInteractionFlags() & Qt::LinksAccessibleByMouse);

  // Captures the href of the open-source-software anchor. It must parse in strict mode as a local
  // file URL whose path is the "license" entry of the application directory's parent.
  const auto m = QRegularExpression("href=\"([^\"]*)\">open-source-software</a>").match(powered->text());
  ASSERT_TRUE(m.hasMatch()) << powered->text().toStdString();
  const QUrl url(m.captured(1), QUrl::StrictMode);
  ASSERT_TRUE(url.isValid());
  EXPECT_TRUE(url.isLocalFile());
  QDir parent(QCoreApplication::applicationDirPath());
  ASSERT_TRUE(parent.cdUp());
  EXPECT_EQ(url.toLocalFile(), parent.absoluteFilePath("license"));
  EXPECT_TRUE(m.captured(1).startsWith("file:///"));
  EXPECT_FALSE(m.captured(1).startsWith("file:////"));
}

TEST_F(AboutDialogTest, ShowsPicturesAndContactBlock) {
  auto* backdrop = dialog.findChild<ImageWidget*>("pendrovaLogo");
  auto* logo = dialog.findChild<ImageWidget*>("ozkLogo");
  ASSERT_TRUE(backdrop && logo);
  EXPECT_FALSE(backdrop->getPixmap().isNull());
  EXPECT_FALSE(logo->getPixmap().isNull());
  // The backdrop is 293 pixels high, which leaves the bottom 55 pixels of the 348-pixel window for
  // the logo bar.
  EXPECT_EQ(backdrop->size(), QSize(512, 293));

  EXPECT_EQ(label("contact")->text(), "contact:");
  EXPECT_FALSE(label("contactEmail")->text().isEmpty());
  EXPECT_FALSE(label("contactWeb")->text().isEmpty());

  // The dark picture shows through the faint veil; the logo bar below is white.
  const QImage shot = dialog.grab().toImage();
  // Pixel (400, 150) lies on the backdrop, so its grey level must stay dark. Pixel (508, 344) lies
  // below row 293, inside the white bar.
  EXPECT_LT(qGray(shot.pixel(400, 150)), 160);
  EXPECT_EQ(QColor(shot.pixel(508, 344)), QColor(Qt::white));
}
