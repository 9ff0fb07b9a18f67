/*
 * Tests that constructing OzkWidgets makes the bundled icon font readable from the resource system
 * and registers its family, so that a lower-case family request resolves to it and contains each
 * listed code point. With the resource removed, loadFontAwesome must log exactly one debug line;
 * the resource is restored afterwards for later tests in the same process.
 */
#include "ozkwidgets/OzkWidgets.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>
#include <gtest/gtest.h>

namespace {
QStringList g_messages;
// Only debug messages are kept, so output of other levels cannot change the comparison.
void captureHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type == QtDebugMsg) g_messages << msg;
}
}  // namespace

// The resource macros must be expanded outside any namespace.
static void dropOzkResources() { Q_CLEANUP_RESOURCE(OzkWidgets); }
static void restoreOzkResources() { Q_INIT_RESOURCE(OzkWidgets); }

TEST(OzkWidgets, RegistersResourceAndIconFont) {
  OzkWidgets ozk;
  QFile ttf(":/resources/fontawesome.ttf");
  ASSERT_TRUE(ttf.open(QIODevice::ReadOnly));
  EXPECT_GT(ttf.size(), 10000);

  EXPECT_TRUE(QFontDatabase().families().contains("FontAwesome"));
  // The widgets ask for the family in lower case; every glyph they use must
  // come from the icon font itself.
  QFont font("fontawesome", 10);
  // The lower-case request must resolve to the registered family itself, not to a fallback family.
  EXPECT_EQ(QFontInfo(font).family(), "FontAwesome");
  QFontMetrics fm(font);
  for (uint cp : {0xF2B4u, 0xF062u, 0xF063u, 0xF021u, 0xF00Du, 0xF111u, 0xF096u, 0xF071u, 0xF128u,
                  0xF058u, 0xF06Au, 0xF110u, 0xF141u})
    EXPECT_TRUE(fm.inFont(QChar(cp))) << std::hex << cp;
}

TEST(OzkWidgets, MissingResourceGivesOneDebugLine) {
  OzkWidgets ozk;
  // Unregisters the compiled resource so that the font path no longer exists, without deleting any
  // file.
  dropOzkResources();
  ASSERT_FALSE(QFile::exists(":/resources/fontawesome.ttf"));

  g_messages.clear();
  QtMessageHandler previous = qInstallMessageHandler(captureHandler);
  ozk.loadFontAwesome();
  qInstallMessageHandler(previous);
  // Restored at once, before any assertion can end the test, so the resource is back for later
  // tests.
  restoreOzkResources();

  EXPECT_EQ(g_messages, QStringList{":/resources/fontawesome.ttf unavailable"});
  EXPECT_TRUE(QFile::exists(":/resources/fontawesome.ttf"));
}
