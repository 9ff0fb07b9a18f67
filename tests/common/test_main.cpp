// Test entry point: a headless QApplication inside a throw-away home folder,
// so no test touches the real home folder or settings.
#include "common/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QString g_home;
}

QString testenv::homeDir() { return g_home; }

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");

  QTemporaryDir home(QDir::tempPath() + "/pendrova-test-home-XXXXXX");
  if (!home.isValid()) {
    fprintf(stderr, "cannot create temporary home folder\n");
    return 2;
  }
  g_home = home.path();
  const QByteArray h = home.path().toUtf8();
  qputenv("HOME", h);
  qputenv("XDG_CONFIG_HOME", h + "/.config");
  qputenv("XDG_DATA_HOME", h + "/.local/share");
  qputenv("XDG_CACHE_HOME", h + "/.cache");
  // A private runtime folder (Qt wants mode 0700), so no test falls back to a shared one.
  const QString runtime = home.path() + "/.runtime";
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  QStandardPaths::setTestModeEnabled(true);

  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("pendrova-test");
  QCoreApplication::setApplicationName("Pendrova");
  return RUN_ALL_TESTS();
}
