// The preference store and the stored Movebank credentials, on the temporary
// settings store of the test run.
#include "app/settings.h"

#include "common/TestEnv.h"
#include "SettingsStoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

// Readable failure output for Qt strings.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Every test starts from an empty store.
class SettingsStore : public EmptySettingsStoreTest {
protected:
  static QVariant raw(const QString& key) {
    QSettings r;
    return r.value(key);
  }
  static bool rawHas(const QString& key) {
    QSettings r;
    return r.contains(key);
  }
  static void rawSet(const QString& key, const QVariant& v) {
    QSettings r;
    r.setValue(key, v);
  }
};

namespace {
QStringList g_storeWarnings;
void keepStoreWarnings(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (text.contains("Settings could not be saved")) g_storeWarnings << text;
}
}  // namespace

// A store that cannot be written (here a folder stands where its file goes): the failure is
// noticed after the store syncs and told once, however many stores follow.
TEST_F(SettingsStore, UnwritableStoreIsToldOnce) {
  const QString file = QSettings().fileName();
  QFile::remove(file);
  ASSERT_TRUE(QDir().mkpath(file));
  g_storeWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepStoreWarnings);
  for (int i = 0; i < 3; ++i) {
    settings s;
    s.setMinBurstSamples(40 + i);
  }
  qInstallMessageHandler(previous);
  ASSERT_TRUE(QDir(file).removeRecursively());
  ASSERT_EQ(g_storeWarnings.size(), 1);
  EXPECT_TRUE(g_storeWarnings[0].contains(file)) << g_storeWarnings[0].toStdString();
  EXPECT_TRUE(g_storeWarnings[0].contains("cannot be written")) << g_storeWarnings[0].toStdString();
}

TEST_F(SettingsStore, StoreLivesInTheTemporaryHome) {
  QSettings r;
  ASSERT_FALSE(testenv::homeDir().isEmpty());
  EXPECT_TRUE(r.fileName().startsWith(testenv::homeDir())) << r.fileName().toStdString();
}

TEST_F(SettingsStore, GettersWriteTheirDefaultOnFirstRead) {
  struct Case {
    const char* key;
    std::function<QVariant(settings&)> get;
    QVariant def;
  };
  const std::vector<Case> cases = {
      {"sample-viewer/sample-viewer", [](settings& s) { return QVariant(s.getSampleViewerShowOnStartup()); }, true},
      {"visuals/imu-render-type", [](settings& s) { return QVariant(int(s.getIMURenderType())); }, 1},
      {"visuals/imu-show-ground", [](settings& s) { return QVariant(s.getIMUShowGround()); }, false},
      {"visuals/map-show-coordinates", [](settings& s) { return QVariant(s.getShowCoordinates()); }, false},
      {"visuals/map-show-individual-ids", [](settings& s) { return QVariant(s.getShowIndividualIds()); }, true},
      {"visuals/map-use-individual-color", [](settings& s) { return QVariant(s.getUseIndividualColor()); }, false},
      {"visuals/track-interpolate-minutes", [](settings& s) { return QVariant(s.getTrackInterpolationMinutes()); }, 180},
      {"visuals/map-custom-logo", [](settings& s) { return QVariant(s.getCustomLogo()); }, QString("")},
      {"data-import/import-min-burst-samples", [](settings& s) { return QVariant(s.getMinBurstSamples()); }, 30},
      {"data-import/import-max-burst-samples", [](settings& s) { return QVariant(s.getMaxBurstSamples()); }, 120},
      {"data-import/import-outliers-by-annotation", [](settings& s) { return QVariant(s.getFilterOutliersByAnnotation()); }, true},
      {"data-import/import-outliers-by-type-status", [](settings& s) { return QVariant(s.getFilterOutliersByTypeStatus()); }, true},
      {"data-import/import-outliers-by-speed", [](settings& s) { return QVariant(s.getFilterOutliersBySpeed()); }, false},
      {"data-import/import-outliers-by-speed-threshold", [](settings& s) { return QVariant(s.getFilterOutliersBySpeedThreshold()); }, 70},
      {"eobsdm/decoder-path", [](settings& s) { return QVariant(s.getEobsDMDecoderPath()); }, QString("")},
      {"user-confirmation/confirm-open-downloads", [](settings& s) { return QVariant(s.getConfirmOpeningDownloads()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(rawHas(c.key));
    {
      settings s;
      EXPECT_EQ(c.get(s), c.def);
      EXPECT_TRUE(s.group().isEmpty()) << "left inside a group";
    }
    ASSERT_TRUE(rawHas(c.key));
    EXPECT_EQ(raw(c.key).toString(), c.def.toString());
  }
}

TEST_F(SettingsStore, StoredValueWinsOverDefaultAndSettersDoNotClamp) {
  {
    settings s;
    s.setMinBurstSamples(1);  // below the dialog's limit: the store keeps it
    s.setFilterOutliersByAnnotation(false);
    s.setIMURenderType(settings::IMU_TAG);
  }
  settings s;
  EXPECT_EQ(s.getMinBurstSamples(), 1);
  EXPECT_FALSE(s.getFilterOutliersByAnnotation());
  EXPECT_EQ(s.getIMURenderType(), settings::IMU_TAG);
  EXPECT_EQ(raw("data-import/import-min-burst-samples").toInt(), 1);
}

TEST_F(SettingsStore, UnconvertibleNumberReadsAsZero) {
  rawSet("data-import/import-max-burst-samples", "lots");
  settings s;
  EXPECT_EQ(s.getMaxBurstSamples(), 0);
}

TEST_F(SettingsStore, ArchivePathDefaultIsFixedAtFirstRead) {
  const QString expected = QDir::home().absolutePath() + "/pendrova_eobs_archive";
  {
    settings s;
    EXPECT_EQ(s.getEobsDMArchivePath(), expected);
  }
  EXPECT_EQ(raw("eobsdm/archive-path").toString(), expected);

  // A later home folder does not move the stored path.
  QTemporaryDir otherHome;
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", otherHome.path().toUtf8());
  QString after;
  {
    settings s;
    after = s.getEobsDMArchivePath();
  }
  qputenv("HOME", oldHome);
  EXPECT_EQ(after, expected);
}

TEST_F(SettingsStore, BingKeyIsNeverDefaultedAndNeverLogged) {
  {
    settings s;
    EXPECT_EQ(s.getUserBingKey(), "");
    EXPECT_FALSE(s.hasUserBingKey());
  }
  EXPECT_FALSE(rawHas("bing/bing-user-key"));

  QStringList logged;
  static QStringList* sink = nullptr;
  sink = &logged;
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& msg) { sink->append(msg); });
  {
    settings s;
    s.setUserBingKey("");
    EXPECT_FALSE(s.hasUserBingKey());
    s.setUserBingKey("Secret-Bing-123");
    EXPECT_TRUE(s.hasUserBingKey());
    EXPECT_EQ(s.getUserBingKey(), "Secret-Bing-123");
  }
  qInstallMessageHandler(previous);
  ASSERT_FALSE(logged.isEmpty());
  for (const QString& line : logged) EXPECT_FALSE(line.contains("Secret-Bing-123")) << line.toStdString();
}

TEST_F(SettingsStore, LegacyKeysGoOtherKeysStay) {
  rawSet("visuals/visuals/map-show-coordinates", true);
  rawSet("visuals/visuals/map-show-individual-ids", false);
  rawSet("visuals/visuals/map-use-individual-color", true);
  rawSet("visuals/map-show-coordinates", true);
  rawSet("visuals/imu-show-ground", true);
  { settings s; }
  EXPECT_FALSE(rawHas("visuals/visuals/map-show-coordinates"));
  EXPECT_FALSE(rawHas("visuals/visuals/map-show-individual-ids"));
  EXPECT_FALSE(rawHas("visuals/visuals/map-use-individual-color"));
  EXPECT_TRUE(raw("visuals/map-show-coordinates").toBool());
  EXPECT_TRUE(raw("visuals/imu-show-ground").toBool());
}

TEST_F(SettingsStore, FileDialogHistoryNewestFirstCappedAtFive) {
  QTemporaryDir root;
  const QString base = root.path();
  {
    settings s;
    EXPECT_TRUE(s.getQFileDialoghistory().isEmpty());
    EXPECT_EQ(s.getLastDialogDirOrHome(), QDir::homePath());
    EXPECT_FALSE(s.getLastDialogDirOrHome().endsWith('/'));
    s.updateQFileDialoghistory(QDir(base + "/A"));
    s.updateQFileDialoghistory(QDir(base + "/B"));
    s.updateQFileDialoghistory(QDir(base + "/A"));
  }
  {
    settings s;  // read through a fresh object: the order is in the store
    EXPECT_EQ(s.getQFileDialoghistory(),
              QStringList({base + "/A", base + "/B", base + "/A"}));
    EXPECT_EQ(s.getLastDialogDirOrHome(), base + "/A");
    for (const char* d : {"C", "D", "E", "F"}) s.updateQFileDialoghistory(QDir(base + "/" + d));
  }
  settings s;
  EXPECT_EQ(s.getQFileDialoghistory(),
            QStringList({base + "/F", base + "/E", base + "/D", base + "/C", base + "/A"}));
  EXPECT_EQ(raw("userpreference/filedialoghistory/size").toInt(), 5);
  EXPECT_FALSE(rawHas("userpreference/filedialoghistory/6/directory"));
}

TEST_F(SettingsStore, HistoryEntryWithoutDirectoryReadsAsHome) {
  rawSet("userpreference/filedialoghistory/size", 2);
  // Qt numbers array entries from 1: entry 0 lacks its folder.
  rawSet("userpreference/filedialoghistory/2/directory", "/x");
  settings s;
  const QStringList h = s.getQFileDialoghistory();
  ASSERT_EQ(h.size(), 2);
  EXPECT_EQ(h[0], QDir::homePath() + "/");
  EXPECT_EQ(h[0], settings::getHomeDirectoryPath());
  EXPECT_EQ(h[1], "/x");
}

// --- Movebank credentials ---------------------------------------------------

TEST_F(SettingsStore, CredentialsRoundTripWithNonAsciiText) {
  const QString user = QString::fromUtf8("Zoë Ångström-李");
  const QString pass = QString::fromUtf8("pä$$ wörd \"quoted\" 🦅");
  static QStringList* sink = nullptr;
  QStringList logged;
  sink = &logged;
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& msg) { sink->append(msg); });
  {
    settings s;
    EXPECT_FALSE(s.areMBstored());
    s.rememberMBCredentials(user, pass);
  }
  settings s;
  EXPECT_TRUE(s.areMBstored());
  EXPECT_EQ(s.getMBUsername(), user);
  EXPECT_EQ(s.getMBPassword(), pass);
  EXPECT_TRUE(s.group().isEmpty());
  qInstallMessageHandler(previous);
  for (const QString& line : logged) EXPECT_FALSE(line.contains(pass)) << line.toStdString();

  // The stored text: sealed with the installation's key, hiding both texts.
  const QString stored = raw("movebank-login/credentials").toString();
  ASSERT_TRUE(stored.startsWith("v2:"));
  EXPECT_FALSE(stored.contains(user));
  EXPECT_FALSE(stored.contains(pass));
  const QByteArray decoded = QByteArray::fromBase64(stored.mid(3).toLatin1());
  EXPECT_EQ(decoded.indexOf(user.toUtf8()), -1);
  EXPECT_EQ(decoded.indexOf(pass.toUtf8()), -1);
  EXPECT_EQ(decoded.indexOf(QByteArray("password")), -1);
  // Neither the cipher key nor the nonce is written beside it; the key has a file of its own.
  EXPECT_FALSE(rawHas("movebank-login/credentials-cipher-key"));
  EXPECT_FALSE(rawHas("movebank-login/credentials-cipher-nonce"));
  const QFileInfo key(s.getMBCredentialKeyFile());
  EXPECT_EQ(key.absolutePath(), QFileInfo(s.fileName()).absolutePath());
  EXPECT_EQ(key.size(), 32);
  EXPECT_EQ(key.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

  // The settings file copied elsewhere, without the key: nothing reads.
  QFile::remove(key.absoluteFilePath());
  EXPECT_FALSE(s.areMBstored());
  EXPECT_EQ(s.getMBPassword(), "");
}

TEST_F(SettingsStore, EmptyCredentialsCountAsStored) {
  settings s;
  s.rememberMBCredentials("", "");
  EXPECT_TRUE(s.areMBstored());
  EXPECT_EQ(s.getMBUsername(), "");
  EXPECT_EQ(s.getMBPassword(), "");
}

TEST_F(SettingsStore, ForgetRemovesCredentials) {
  settings s;
  s.forgetMBCredentials();  // nothing stored: no change
  EXPECT_FALSE(s.areMBstored());
  s.rememberMBCredentials("user", "pw");
  s.rememberMBCredentials("other", "pw2");  // replaces
  EXPECT_EQ(s.getMBUsername(), "other");
  s.forgetMBCredentials();
  EXPECT_FALSE(s.areMBstored());
  EXPECT_EQ(s.getMBUsername(), "");
  EXPECT_EQ(s.getMBPassword(), "");
  EXPECT_FALSE(rawHas("movebank-login/credentials"));
}

TEST_F(SettingsStore, GarbageCredentialsReadAsNothingStored) {
  const std::vector<QString> garbage = {
      "!!!! not base64 ####",
      "",
      QString::fromLatin1(QByteArray(200, '\x5a').toBase64()),
      QString::fromLatin1(QByteArray("qbjs\x01\x00\x00\x00", 8).toBase64()),
  };
  for (const QString& g : garbage) {
    SCOPED_TRACE(g.toStdString());
    rawSet("movebank-login/credentials", g);
    settings s;
    EXPECT_FALSE(s.areMBstored());
    EXPECT_TRUE(s.getMBCredentials().isEmpty());
    EXPECT_EQ(s.getMBUsername(), "");
    EXPECT_EQ(s.getMBPassword(), "");
  }
}

namespace {
// An entry as the earlier versions wrote it: binary JSON under the settings' cipher.
QString legacyEntry(const QString& user, const QString& pass) {
  QJsonObject o;
  o.insert("username", user);
  o.insert("password", pass);
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  const QByteArray plain = QJsonDocument(o).toBinaryData();
  QT_WARNING_POP
  return QString::fromLatin1(settings::newCredentialCrypt().xorStream(plain).toBase64());
}
}  // namespace

TEST_F(SettingsStore, EarlierEntriesStillReadAndAreSealedAnew) {
  for (bool ownKey : {false, true}) {
    SCOPED_TRACE(ownKey);
    if (ownKey) {
      // The cipher key and nonce are settings whose defaults are the built-in ones.
      settings s;
      s.setMBCredentialCipherKey(QByteArray(32, '\x42'));
      s.setMBCredentialCipherNonce(QByteArray(8, '\x07'));
    }
    rawSet("movebank-login/credentials", legacyEntry("user", "pw"));
    {
      settings s;
      EXPECT_EQ(s.getMBUsername(), "user");
      EXPECT_EQ(s.getMBPassword(), "pw");
    }
    const QString now = raw("movebank-login/credentials").toString();
    EXPECT_TRUE(now.startsWith("v2:")) << now.toStdString();
    settings s;
    EXPECT_EQ(s.getMBPassword(), "pw");
  }
  EXPECT_EQ(settings::newCredentialCrypt().nonce(), QByteArray(8, '\x07'));

  // A damaged key setting: an earlier entry reads as nothing; new ones are still sealed.
  rawSet("movebank-login/credentials", "AAAA");
  rawSet("movebank-login/credentials-cipher-key", "zz-not-hex");
  {
    settings s;
    EXPECT_FALSE(s.areMBstored());
    s.rememberMBCredentials("user", "pw");
    EXPECT_EQ(s.getMBPassword(), "pw");
  }
  EXPECT_THROW(settings::newCredentialCrypt(), std::invalid_argument);
}

TEST(Salsa20Test, LengthChecksNonceFirst) {
  try {
    Salsa20(QByteArray(7, 'n'), QByteArray(3, 'k'));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid nonce! 8 bytes needed but got 7.");
  }
  try {
    Salsa20(QByteArray(8, 'n'), QByteArray(31, 'k'));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid key! 32 bytes needed but got 31.");
  }
}

TEST(Salsa20Test, MatchesPublishedKeyStream) {
  // Salsa20/20 with an all-zero 256-bit key and nonce: the first key-stream
  // bytes of the eSTREAM reference vector set 1, vector 0 variant (key 0x80 00...).
  QByteArray key(32, '\0');
  key[0] = char(0x80);
  const Salsa20 c(QByteArray(8, '\0'), key);
  const QByteArray ks = c.xorStream(QByteArray(16, '\0'));
  EXPECT_EQ(ks.toHex(), QByteArray("e3be8fdd8beca2e3ea8ef9475b29a6e7"));
  // Enciphering twice gives the input back.
  const QByteArray text("some plain text");
  EXPECT_EQ(c.xorStream(c.xorStream(text)), text);
}

TEST_F(SettingsStore, VersionCheckServiceDefaultsAndOverrides) {
  {
    settings s;
    EXPECT_EQ(s.getVersionCheckHost(), settings::VERSION_CHECK_DEFAULT_HOST);
    EXPECT_EQ(s.getVersionCheckToken().size(), 64);
    EXPECT_EQ(s.getVersionCheckBaseUrl(),
              "https://" + settings::VERSION_CHECK_DEFAULT_HOST + "/products/pendrova/prod/lifecycle/");
  }
  EXPECT_FALSE(rawHas("version-check/token"));
  settings s;
  s.setVersionCheckHost("127.0.0.1:8443");
  s.setVersionCheckToken(QString(64, 'a'));
  EXPECT_EQ(s.getVersionCheckBaseUrl(), "https://127.0.0.1:8443/products/pendrova/prod/lifecycle/");
  EXPECT_EQ(s.getVersionCheckToken(), QString(64, 'a'));
}

}  // namespace
