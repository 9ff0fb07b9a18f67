/*
 * Keeps the program's preferences in QSettings and protects stored login credentials with
 * libsodium. settings is a QSettings with typed get and set methods, each using a group and key
 * from the named constants. Most reads go through readWithDefault, which writes the default on
 * first use; the others use readOptional with a fallback that is never stored. Stores are made
 * freely (newCredentialCrypt makes its own), and each writes itself back and reports a failed save
 * once from its destructor. Credentials are sealed with a random key kept in a file beside the
 * settings file. An entry of the earlier Salsa20 form is read once and then rewritten sealed.
 */
#include "app/settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <stdexcept>

// ---------------------------------------------------------------------------
// Salsa20

Salsa20::Salsa20(const QByteArray& nonce, const QByteArray& key) : nonce_(nonce), key_(key) {
  // The size checks below rely on these constants matching libsodium's; a build with other sizes
  // stops here.
  static_assert(NONCE_BYTES == crypto_stream_salsa20_NONCEBYTES, "salsa20 nonce size");
  static_assert(KEY_BYTES == crypto_stream_salsa20_KEYBYTES, "salsa20 key size");
  // Wrong sizes throw at construction, so every Salsa20 that exists has a usable nonce and key. A
  // damaged hex setting turned empty by strictFromHex arrives here as 0 bytes.
  if (nonce_.size() != NONCE_BYTES)
    throw std::invalid_argument(QStringLiteral("Invalid nonce! %1 bytes needed but got %2.")
                                    .arg(NONCE_BYTES)
                                    .arg(nonce_.size())
                                    .toStdString());
  if (key_.size() != KEY_BYTES)
    throw std::invalid_argument(QStringLiteral("Invalid key! %1 bytes needed but got %2.")
                                    .arg(KEY_BYTES)
                                    .arg(key_.size())
                                    .toStdString());
}

// XOR with the keystream of nonce_ and key_, so the same call both scrambles and unscrambles.
// Equal input under an equal nonce and key gives equal output. sodium_init may be called
// repeatedly, and only a negative result is a failure.
QByteArray Salsa20::xorStream(const QByteArray& input) const {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  // The output has the input's size, so empty input gives empty output.
  QByteArray out(input.size(), '\0');
  crypto_stream_salsa20_xor(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(input.constData()),
                            static_cast<unsigned long long>(input.size()),
                            reinterpret_cast<const unsigned char*>(nonce_.constData()),
                            reinterpret_cast<const unsigned char*>(key_.constData()));
  return out;
}

// ---------------------------------------------------------------------------
// Names

const QString settings::SAMPLE_VIEWER_GROUP = QStringLiteral("sample-viewer");
const QString settings::SAMPLE_VIEWER_ON_STARTUP = QStringLiteral("sample-viewer");
const QString settings::BING_GROUP = QStringLiteral("bing");
const QString settings::BING_USER_KEY = QStringLiteral("bing-user-key");
const QString settings::VISUALS_GROUP = QStringLiteral("visuals");
const QString settings::IMU_RENDER_TYPE = QStringLiteral("imu-render-type");
const QString settings::IMU_SHOW_GROUND = QStringLiteral("imu-show-ground");
const QString settings::MAP_SHOW_COORDINATES = QStringLiteral("map-show-coordinates");
const QString settings::MAP_SHOW_IND_IDS = QStringLiteral("map-show-individual-ids");
const QString settings::MAP_USE_IND_COLOR = QStringLiteral("map-use-individual-color");
const QString settings::TRACK_INTERPOLATE_MINUTES = QStringLiteral("track-interpolate-minutes");
const QString settings::MAP_CUSTOM_LOGO = QStringLiteral("map-custom-logo");
const QString settings::MAP_CUSTOM_LOGO_DEFAULT = QString(QLatin1String(""));
const QString settings::IMPORT_GROUP = QStringLiteral("data-import");
const QString settings::IMPORT_MIN_BURST_SAMPLES = QStringLiteral("import-min-burst-samples");
const QString settings::IMPORT_MAX_BURST_SAMPLES = QStringLiteral("import-max-burst-samples");
const QString settings::IMPORT_OUTLIERS_BY_ANNOT = QStringLiteral("import-outliers-by-annotation");
const QString settings::IMPORT_FILTER_OUTLIERS_BY_TYPE_STATUS =
    QStringLiteral("import-outliers-by-type-status");
const QString settings::IMPORT_FILTER_OUTLIERS_BY_SPEED = QStringLiteral("import-outliers-by-speed");
const QString settings::IMPORT_FILTER_OUTLIERS_BY_SPEED_THRESHOLD =
    QStringLiteral("import-outliers-by-speed-threshold");
const QString settings::EOBSDM_GROUP = QStringLiteral("eobsdm");
const QString settings::EOBSDM_ARCHIVE_PATH = QStringLiteral("archive-path");
const QString settings::EOBSDM_DECODER_PATH = QStringLiteral("decoder-path");
const QString settings::EOBSDM_DECODER_TIMEOUT_MS = QStringLiteral("decoder-timeout-ms");
const QString settings::USER_CONFIRMATION_GROUP = QStringLiteral("user-confirmation");
const QString settings::CONFIRM_OPEN_DOWNLOADS = QStringLiteral("confirm-open-downloads");
const QString settings::EMPTY_KEY = QString(QLatin1String(""));

const QString settings::MB_CREDENTIAL_CIPHER_KEY = QStringLiteral("credentials-cipher-key");
const QString settings::MB_CREDENTIAL_CIPHER_NONCE = QStringLiteral("credentials-cipher-nonce");

const QString settings::VERSION_CHECK_GROUP = QStringLiteral("version-check");
const QString settings::VERSION_CHECK_HOST = QStringLiteral("host");
const QString settings::VERSION_CHECK_TOKEN = QStringLiteral("token");
const QString settings::VERSION_CHECK_DEFAULT_HOST = QStringLiteral("www.pendrova.org");
// Used by getVersionCheckToken whenever no token, or an empty one, is stored.
const QString settings::VERSION_CHECK_DEFAULT_TOKEN =
    QStringLiteral("797b3815a578580e25fa64bf8f0a43598176f04ab632722d0ba7b7ae67cf7ff0");
// Starts and ends with "/", so getVersionCheckBaseUrl yields a base that LifeCycleClient appends
// to without a separator.
const QString settings::VERSION_CHECK_PATH = QStringLiteral("/products/pendrova/prod/lifecycle/");

const QString settings::TILE_SERVICES_GROUP = QStringLiteral("tile-services");
const QString settings::TILE_OSM_HOST = QStringLiteral("osm-host");
const QString settings::TILE_OSM_KEY = QStringLiteral("osm-key");
const QString settings::TILE_WEB_SERVICE_HOST = QStringLiteral("web-service-host");
const QString settings::TILE_WEB_SERVICE_KEY = QStringLiteral("web-service-key");
const QString settings::TILE_AZURE_MAPS_HOST = QStringLiteral("azure-maps-host");
const QString settings::TILE_AZURE_MAPS_KEY = QStringLiteral("azure-maps-subscription-key");
const QString settings::MOVEBANK_GROUP = QStringLiteral("movebank");
const QString settings::MOVEBANK_REST_API_URL = QStringLiteral("rest-api-url");
const QString settings::CLOUD_SCENES_GROUP = QStringLiteral("cloud-scenes");
const QString settings::CLOUD_SCENES_SERVER_URL = QStringLiteral("server-url");
const QString settings::CLOUD_SCENES_DEFAULT_SERVER_URL = QStringLiteral("https://scenes.pendrova.org");
const QString settings::MOVEBANK_REST_API_DEFAULT_URL =
    QStringLiteral("https://www.movebank.org/movebank/service/direct-read");
const QString settings::TILE_OSM_DEFAULT_HOST = QStringLiteral("tiles.pendrova.org");
const QString settings::TILE_WEB_SERVICE_DEFAULT_HOST = QStringLiteral("www.pendrova.org");
const QString settings::TILE_AZURE_MAPS_DEFAULT_HOST = QStringLiteral("atlas.microsoft.com");

const QString settings::PARTICLE_LAYERS_GROUP = QStringLiteral("particle-layers");
const QString settings::WIND_STORE_FOLDER = QStringLiteral("wind-store-folder");
const QString settings::OSCAR_STORE_FOLDER = QStringLiteral("oscar-store-folder");
const QString settings::ENVDATA_GROUP = QStringLiteral("envdata");
const QString settings::ENVDATA_ASTER_DEM_FOLDER = QStringLiteral("aster-dem-folder");
const QString settings::CDS_GROUP = QStringLiteral("cds");
const QString settings::CDS_API_URL = QStringLiteral("api-url");
const QString settings::CDS_JOB_TIMEOUT_SECONDS = QStringLiteral("job-timeout-seconds");
const QString settings::CDS_API_DEFAULT_URL = QStringLiteral("https://cds.climate.copernicus.eu/api/retrieve/v1");

namespace {

// The history array lives under this key path, and each of its entries holds one directory under
// kHistoryDirectory.
const QString kHistoryArray = QStringLiteral("userpreference/filedialoghistory");
const QString kHistoryDirectory = QStringLiteral("directory");
// At most this many directories are kept, newest first.
const int kHistoryMax = 5;

const QString kMovebankLoginGroup = QStringLiteral("movebank-login");
// The credentials entry, sealed or in the earlier form, sits under this key in the login group,
// next to the old cipher key and nonce.
const QString kCredentialsKey = QStringLiteral("credentials");

// Keys once written with the visuals group doubled in front.
const QString kLegacyKeys[] = {
    QStringLiteral("visuals/visuals/map-show-coordinates"),
    QStringLiteral("visuals/visuals/map-show-individual-ids"),
    QStringLiteral("visuals/visuals/map-use-individual-color"),
};

// Built byte by byte into a local buffer so the values do not sit in the
// binary as one readable block.
QByteArray defaultCredentialKey() {
  // The array is sized from Salsa20, so it always passes the constructor's check, and every entry
  // is set below.
  unsigned char k[Salsa20::KEY_BYTES];
  k[0] = 0x13; k[1] = 0x98; k[2] = 0xc1; k[3] = 0xb2; k[4] = 0xf4; k[5] = 0x53; k[6] = 0xcd;
  k[7] = 0x31; k[8] = 0x69; k[9] = 0xeb; k[10] = 0x4f; k[11] = 0x1f; k[12] = 0x0b; k[13] = 0x9e;
  k[14] = 0xfe; k[15] = 0xb5; k[16] = 0xfd; k[17] = 0xf9; k[18] = 0x5d; k[19] = 0x07; k[20] = 0xdb;
  k[21] = 0x81; k[22] = 0x5b; k[23] = 0x38; k[24] = 0xfa; k[25] = 0xda; k[26] = 0x6b; k[27] = 0x67;
  k[28] = 0x73; k[29] = 0xf5; k[30] = 0x4d; k[31] = 0xc1;
  QByteArray out(reinterpret_cast<const char*>(k), sizeof k);
  // Wiped once copied, so the bytes stay only in the returned array; sodium_memzero is not dropped
  // by the optimiser as a plain memset could be.
  sodium_memzero(k, sizeof k);
  return out;
}

QByteArray defaultCredentialNonce() {
  // Sized to NONCE_BYTES and filled entry by entry, then wiped the same way as the key.
  unsigned char n[Salsa20::NONCE_BYTES];
  n[0] = 0xb7; n[1] = 0x78; n[2] = 0x8f; n[3] = 0x70; n[4] = 0x9a; n[5] = 0x71; n[6] = 0x1a;
  n[7] = 0x1c;
  QByteArray out(reinterpret_cast<const char*>(n), sizeof n);
  sodium_memzero(n, sizeof n);
  return out;
}

// Strict hex: an odd length or a non-hex character gives an empty array, so a
// damaged setting fails the length check instead of decoding to other bytes.
QByteArray strictFromHex(const QString& text) {
  // Examples: "abc" fails on length, "0g" fails on the character check, and "0A1b" gives two
  // bytes. Empty text passes both checks and gives an empty array.
  if (text.size() % 2 != 0) return {};
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    if (!hex) return {};
  }
  return QByteArray::fromHex(text.toLatin1());
}

// One text of the stored credentials; empty (never null) when nothing is stored.
QString credentialText(const QJsonObject& credentials, const QString& name) {
  // No stored entry, a failed decryption and a missing field all give the same empty text.
  if (credentials.isEmpty()) return QString(QLatin1String(""));
  return credentials.value(name).toString(QString(QLatin1String("")));
}

const char* onOff(bool v) { return v ? "true" : "false"; }

// Writes to standard error and flushes at once, outside the Qt message handler.
void traceLine(const std::string& line) { std::cerr << line << std::endl; }

}  // namespace

// ---------------------------------------------------------------------------
// Store

settings::settings() : QSettings() {
  // Only remove when present: a removal marks the store dirty and rewrites the file,
  // and the map builds a store on every repaint.
  for (const QString& k : kLegacyKeys)
    if (contains(k)) remove(k);
}

settings::~settings() {
  // Written here rather than by QSettings' own destructor, so a store that cannot be written
  // (a read-only or full disk, a malformed file) is noticed; told once, as stores come and go
  // with every repaint.
  sync();
  // sync sets status(), so the check has to come after it.
  const Status st = status();
  if (st == NoError) return;
  // Shared by every instance and thread. exchange lets exactly one failing store log, and later
  // failures stay silent for the rest of the run.
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  qWarning().noquote() << "Settings could not be saved to" << fileName() << ":"
                       << (st == AccessError ? "the file cannot be written" : "the file is malformed")
                       << "(changes made now are lost when the program ends)";
}

// Empty when no home directory is found.
QString settings::getHomeDirectoryPath() {
  const QString p = QStandardPaths::locate(QStandardPaths::HomeLocation, QString(),
                                           QStandardPaths::LocateDirectory);
  return p;
}

// A missing key is filled with the default, so the value is fixed from then on, and a later change
// to the default in code does not reach users who already read it. Example: the first
// getEobsDMDecoderTimeoutMs stores 30000, and every later read returns whatever is stored. Each
// helper opens and closes exactly one group, so no caller is left inside a group.
QVariant settings::readWithDefault(const QString& group, const QString& key, const QVariant& def) {
  beginGroup(group);
  if (!contains(key)) setValue(key, def);
  const QVariant v = value(key, QVariant());
  endGroup();
  return v;
}

void settings::write(const QString& group, const QString& key, const QVariant& value) {
  beginGroup(group);
  setValue(key, value);
  endGroup();
}

// No default: a missing key gives an invalid QVariant, which the trace lines show as 0.
QVariant settings::readBack(const QString& group, const QString& key) {
  beginGroup(group);
  const QVariant v = value(key, QVariant());
  endGroup();
  return v;
}

bool settings::has(const QString& group, const QString& key) {
  beginGroup(group);
  const bool c = contains(key);
  endGroup();
  return c;
}

// A missing key gives a null string. Callers test isEmpty, so missing and stored-empty values fall
// back alike.
QString settings::readOptional(const QString& group, const QString& key) {
  beginGroup(group);
  const QString v = value(key, QString()).toString();
  endGroup();
  return v;
}

bool settings::getSampleViewerShowOnStartup() {
  return readWithDefault(SAMPLE_VIEWER_GROUP, SAMPLE_VIEWER_ON_STARTUP, true).toBool();
}
void settings::setSampleViewerShowOnStartup(bool v) {
  write(SAMPLE_VIEWER_GROUP, SAMPLE_VIEWER_ON_STARTUP, v);
  qDebug().noquote() << "changed show on startup to" << onOff(v);
}

QString settings::getUserBingKey() {
  beginGroup(BING_GROUP);
  const QString v = value(BING_USER_KEY, EMPTY_KEY).toString();
  endGroup();
  return v;
}
// A stored value equal to EMPTY_KEY counts as no key, the same as a missing one.
bool settings::hasUserBingKey() {
  beginGroup(BING_GROUP);
  const bool has = contains(BING_USER_KEY) && value(BING_USER_KEY).toString() != EMPTY_KEY;
  endGroup();
  return has;
}
void settings::setUserBingKey(const QString& key) {
  write(BING_GROUP, BING_USER_KEY, key);
  // The key is the user's secret: say that it changed, never what it is.
  if (key.isEmpty())
    qInfo("bing key cleared");
  else
    qInfo("bing key set");
}

settings::IMUTYPE settings::getIMURenderType() {
  // Stored as the enum's numeric value, not its name.
  return static_cast<IMUTYPE>(readWithDefault(VISUALS_GROUP, IMU_RENDER_TYPE, int(IMU_BIRD)).toInt());
}
void settings::setIMURenderType(IMUTYPE t) {
  write(VISUALS_GROUP, IMU_RENDER_TYPE, int(t));
  qDebug().noquote() << "IMU render type set to:" << int(t);
}
bool settings::getIMUShowGround() {
  return readWithDefault(VISUALS_GROUP, IMU_SHOW_GROUND, false).toBool();
}
void settings::setIMUShowGround(bool v) {
  write(VISUALS_GROUP, IMU_SHOW_GROUND, v);
  qDebug().noquote() << "IMU show ground set to:" << onOff(v);
}

bool settings::getShowCoordinates() {
  return readWithDefault(VISUALS_GROUP, MAP_SHOW_COORDINATES, false).toBool();
}
void settings::setShowCoordinates(bool v) { write(VISUALS_GROUP, MAP_SHOW_COORDINATES, v); }
bool settings::getShowIndividualIds() {
  return readWithDefault(VISUALS_GROUP, MAP_SHOW_IND_IDS, true).toBool();
}
void settings::setShowIndividualIds(bool v) { write(VISUALS_GROUP, MAP_SHOW_IND_IDS, v); }
bool settings::getUseIndividualColor() {
  return readWithDefault(VISUALS_GROUP, MAP_USE_IND_COLOR, false).toBool();
}
void settings::setUseIndividualColor(bool v) { write(VISUALS_GROUP, MAP_USE_IND_COLOR, v); }

int settings::getTrackInterpolationMinutes() {
  return readWithDefault(VISUALS_GROUP, TRACK_INTERPOLATE_MINUTES, TRACK_DEFAULT_INTERPOLATE_MINUTES)
      .toInt();
}
void settings::setTrackInterpolationMinutes(int minutes) {
  write(VISUALS_GROUP, TRACK_INTERPOLATE_MINUTES, minutes);
  // Logs what the store now returns rather than the argument, so the trace shows the value a later
  // read will see.
  traceLine("track interpolation in minutes is now " +
            std::to_string(readBack(VISUALS_GROUP, TRACK_INTERPOLATE_MINUTES).toInt()));
}
QString settings::getCustomLogo() {
  return readWithDefault(VISUALS_GROUP, MAP_CUSTOM_LOGO, MAP_CUSTOM_LOGO_DEFAULT).toString();
}
void settings::setCustomLogo(const QString& path) {
  write(VISUALS_GROUP, MAP_CUSTOM_LOGO, path);
  traceLine("custom logo is now " + path.toStdString());
}

int settings::getMinBurstSamples() {
  return readWithDefault(IMPORT_GROUP, IMPORT_MIN_BURST_SAMPLES, IMPORT_DEFAULT_MIN_BURST_SAMPLES)
      .toInt();
}
void settings::setMinBurstSamples(int v) {
  write(IMPORT_GROUP, IMPORT_MIN_BURST_SAMPLES, v);
  traceLine("min burst is now " +
            std::to_string(readBack(IMPORT_GROUP, IMPORT_MIN_BURST_SAMPLES).toInt()));
}
int settings::getMaxBurstSamples() {
  return readWithDefault(IMPORT_GROUP, IMPORT_MAX_BURST_SAMPLES, IMPORT_DEFAULT_MAX_BURST_SAMPLES)
      .toInt();
}
void settings::setMaxBurstSamples(int v) {
  write(IMPORT_GROUP, IMPORT_MAX_BURST_SAMPLES, v);
  traceLine("max burst is now " +
            std::to_string(readBack(IMPORT_GROUP, IMPORT_MAX_BURST_SAMPLES).toInt()));
}
bool settings::getFilterOutliersByAnnotation() {
  return readWithDefault(IMPORT_GROUP, IMPORT_OUTLIERS_BY_ANNOT, true).toBool();
}
void settings::setFilterOutliersByAnnotation(bool v) {
  write(IMPORT_GROUP, IMPORT_OUTLIERS_BY_ANNOT, v);
  // Booleans are logged as 1 or 0.
  traceLine("outlier filter is now " +
            std::to_string(int(readBack(IMPORT_GROUP, IMPORT_OUTLIERS_BY_ANNOT).toBool())));
}
bool settings::getFilterOutliersByTypeStatus() {
  return readWithDefault(IMPORT_GROUP, IMPORT_FILTER_OUTLIERS_BY_TYPE_STATUS, true).toBool();
}
void settings::setFilterOutliersByTypeStatus(bool v) {
  write(IMPORT_GROUP, IMPORT_FILTER_OUTLIERS_BY_TYPE_STATUS, v);
  traceLine("type/status outlier filter is now " +
            std::to_string(
                int(readBack(IMPORT_GROUP, IMPORT_FILTER_OUTLIERS_BY_TYPE_STATUS).toBool())));
}
bool settings::getFilterOutliersBySpeed() {
  return readWithDefault(IMPORT_GROUP, IMPORT_FILTER_OUTLIERS_BY_SPEED, false).toBool();
}
void settings::setFilterOutliersBySpeed(bool v) {
  write(IMPORT_GROUP, IMPORT_FILTER_OUTLIERS_BY_SPEED, v);
  traceLine("speed outlier filter is now " +
            std::to_string(int(readBack(IMPORT_GROUP, IMPORT_FILTER_OUTLIERS_BY_SPEED).toBool())));
}
int settings::getFilterOutliersBySpeedThreshold() {
  return readWithDefault(IMPORT_GROUP, IMPORT_FILTER_OUTLIERS_BY_SPEED_THRESHOLD,
                         IMPORT_DEFAULT_FILTER_OUTLIERS_BY_SPEED_THRESHOLD)
      .toInt();
}
void settings::setFilterOutliersBySpeedThreshold(int metresPerSecond) {
  write(IMPORT_GROUP, IMPORT_FILTER_OUTLIERS_BY_SPEED_THRESHOLD, metresPerSecond);
}

QString settings::getEobsDMArchivePath() {
  // Fixed at the first read: the stored text no longer follows the home folder.
  const QString def = QDir::home().absolutePath() + QLatin1Char('/') +
                      QStringLiteral("pendrova_eobs_archive");
  return readWithDefault(EOBSDM_GROUP, EOBSDM_ARCHIVE_PATH, def).toString();
}
void settings::setEobsDMArchivePath(const QString& path) {
  write(EOBSDM_GROUP, EOBSDM_ARCHIVE_PATH, path);
  traceLine("eobs dm archive path is now " + path.toStdString());
}
QString settings::getEobsDMDecoderPath() {
  return readWithDefault(EOBSDM_GROUP, EOBSDM_DECODER_PATH, QString(QLatin1String(""))).toString();
}
void settings::setEobsDMDecoderPath(const QString& path) {
  write(EOBSDM_GROUP, EOBSDM_DECODER_PATH, path);
  traceLine("eobs dm decoder path is now " + path.toStdString());
}
int settings::getEobsDMDecoderTimeoutMs() {
  // 30000 ms is written on the first read when nothing is stored.
  return readWithDefault(EOBSDM_GROUP, EOBSDM_DECODER_TIMEOUT_MS, 30000).toInt();
}
void settings::setEobsDMDecoderTimeoutMs(int ms) { write(EOBSDM_GROUP, EOBSDM_DECODER_TIMEOUT_MS, ms); }

bool settings::getConfirmOpeningDownloads() {
  return readWithDefault(USER_CONFIRMATION_GROUP, CONFIRM_OPEN_DOWNLOADS, true).toBool();
}
void settings::setConfirmOpeningDownloads(bool v) {
  write(USER_CONFIRMATION_GROUP, CONFIRM_OPEN_DOWNLOADS, v);
  traceLine(std::string("confirm open downloads is now ") + (v ? "1" : "0"));
}

// ---------------------------------------------------------------------------
// File-dialog history

QStringList settings::getQFileDialoghistory() {
  QStringList out;
  // beginReadArray returns the stored count, and entries come back in stored order, newest first.
  const int n = beginReadArray(kHistoryArray);
  for (int i = 0; i < n; ++i) {
    setArrayIndex(i);
    // An entry without a directory reads as the home path, so the list keeps its length.
    out << value(kHistoryDirectory, getHomeDirectoryPath()).toString();
  }
  endArray();
  return out;
}

// Example with five kept: [a,b,c,d,e] and a new f give [f,a,b,c,d]. Repeats are not merged, so
// choosing a again gives [a,f,a,b,c].
void settings::updateQFileDialoghistory(const QDir& dir) {
  QStringList hist = getQFileDialoghistory();
  hist.prepend(dir.absolutePath());
  while (hist.size() > kHistoryMax) hist.removeLast();
  // The old array is removed before writing, so none of its entries or its count outlive the
  // rewrite.
  remove(kHistoryArray);
  beginWriteArray(kHistoryArray);
  for (int i = 0; i < hist.size(); ++i) {
    setArrayIndex(i);
    setValue(kHistoryDirectory, hist.at(i));
  }
  endArray();
}

QString settings::getLastDialogDirOrHome() {
  const QStringList hist = getQFileDialoghistory();
  // The first entry is the directory used most recently.
  if (!hist.isEmpty()) return hist.first();
  return QDir::homePath();
}

// ---------------------------------------------------------------------------
// Movebank credentials

QByteArray settings::getMBCredentialCipherKey() {
  // With no stored key the built-in one is used. A stored key must be strict hex, so a damaged one
  // comes back empty and the Salsa20 constructor rejects it.
  if (!has(kMovebankLoginGroup, MB_CREDENTIAL_CIPHER_KEY)) return defaultCredentialKey();
  return strictFromHex(readOptional(kMovebankLoginGroup, MB_CREDENTIAL_CIPHER_KEY));
}
void settings::setMBCredentialCipherKey(const QByteArray& key) {
  // Kept as hex text, the form strictFromHex reads back.
  write(kMovebankLoginGroup, MB_CREDENTIAL_CIPHER_KEY, QString::fromLatin1(key.toHex()));
}
QByteArray settings::getMBCredentialCipherNonce() {
  if (!has(kMovebankLoginGroup, MB_CREDENTIAL_CIPHER_NONCE)) return defaultCredentialNonce();
  return strictFromHex(readOptional(kMovebankLoginGroup, MB_CREDENTIAL_CIPHER_NONCE));
}
void settings::setMBCredentialCipherNonce(const QByteArray& nonce) {
  write(kMovebankLoginGroup, MB_CREDENTIAL_CIPHER_NONCE, QString::fromLatin1(nonce.toHex()));
}

// Reads through its own store, so it sees what is saved now. It throws std::invalid_argument when
// a stored key or nonce has the wrong size.
Salsa20 settings::newCredentialCrypt() {
  settings s;
  return Salsa20(s.getMBCredentialCipherNonce(), s.getMBCredentialCipherKey());
}

namespace {
// Entries written with this prefix are sealed with the installation's own random key.
const QString kSealedPrefix = QStringLiteral("v2:");

QByteArray readKeyFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Reads one byte past the key size, so a file that is too long is rejected along with one that
  // is too short; only exactly crypto_secretbox_KEYBYTES bytes are accepted.
  const QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
  if (key.size() != int(crypto_secretbox_KEYBYTES)) return {};
  // Only its owner may read it, whatever it was given since.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return key;
}

// A new random key, written with mode 0600 from the start and renamed into place complete.
QByteArray createKeyFile(const QString& path) {
  // The folder may not exist yet; mkpath also succeeds when it does.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QByteArray key(int(crypto_secretbox_KEYBYTES), '\0');
  randombytes_buf(key.data(), size_t(key.size()));
  const QByteArray temp = QFile::encodeName(path + QStringLiteral(".new"));
  // O_TRUNC overwrites a leftover temporary file, and a newly created one gets mode 0600 from the
  // start.
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  // A short write or a failed fsync counts as failure, so a partly written or unflushed key is
  // never renamed into place.
  const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
  // rename replaces any old key file in one step, so a reader sees either the old file or the
  // complete new one. On any failure the temporary file is removed and the key wiped, and the
  // empty result tells the caller that nothing was kept.
  if (::close(fd) != 0 || !written || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
    ::unlink(temp.constData());
    sodium_memzero(key.data(), size_t(key.size()));
    return {};
  }
  return key;
}
}  // namespace

QString settings::getMBCredentialKeyFile() const {
  // Placed beside the settings file, so each settings location has its own key.
  return QFileInfo(fileName()).absolutePath() + QStringLiteral("/movebank-credentials.key");
}

// Stored as "v2:" plus base64 of the 24-byte random nonce, the 16-byte tag and the ciphertext.
// Example: a 40-byte JSON text seals to 80 bytes, which is 108 base64 characters. A fresh nonce
// per call means the same login gives different text each time.
void settings::rememberMBCredentials(const QString& username, const QString& password) {
  QJsonObject o;
  o.insert(QStringLiteral("username"), username);
  o.insert(QStringLiteral("password"), password);
  QByteArray plain = QJsonDocument(o).toJson(QJsonDocument::Compact);
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  // An existing key is reused, so earlier sealed entries stay readable. A missing or wrongly sized
  // file is replaced by a new key, and entries sealed under the old one no longer open.
  QByteArray key = readKeyFile(getMBCredentialKeyFile());
  if (key.isEmpty()) key = createKeyFile(getMBCredentialKeyFile());
  if (key.isEmpty()) {
    // Without the installation's key nothing is kept: never a weaker form.
    forgetMBCredentials();
    qWarning().noquote() << "Movebank credentials not remembered: the key file " + getMBCredentialKeyFile() +
                                " could not be written";
  } else {
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), out,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    write(kMovebankLoginGroup, kCredentialsKey, kSealedPrefix + QString::fromLatin1(sealed.toBase64()));
    sodium_memzero(key.data(), size_t(key.size()));
  }
  // The plain JSON is wiped on both paths.
  sodium_memzero(plain.data(), size_t(plain.size()));
}

// Every failure returns an empty object, which callers read as nothing stored.
QJsonObject settings::getMBCredentials() {
  const QString text = readOptional(kMovebankLoginGroup, kCredentialsKey);
  if (text.startsWith(kSealedPrefix)) {
    if (sodium_init() < 0) return {};
    // fromBase64 skips characters it cannot read. Damaged text therefore decodes to a short or
    // wrong array, which the size check or the authentication rejects.
    const QByteArray sealed = QByteArray::fromBase64(text.mid(kSealedPrefix.size()).toLatin1());
    QByteArray key = readKeyFile(getMBCredentialKeyFile());
    const int header = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // Anything shorter than nonce plus tag cannot be a sealed entry.
    if (key.isEmpty() || sealed.size() < header) return {};
    QByteArray plain(sealed.size() - header, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The length passed includes the tag but not the nonce. A wrong key or any changed byte makes
    // the open fail, and an empty object follows.
    const bool opened =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(sealed.size()) - crypto_secretbox_NONCEBYTES, in,
                                   reinterpret_cast<const unsigned char*>(key.constData())) == 0;
    sodium_memzero(key.data(), size_t(key.size()));
    // Text that is not a JSON object also gives an empty object.
    const QJsonObject o = opened ? QJsonDocument::fromJson(plain).object() : QJsonObject();
    sodium_memzero(plain.data(), size_t(plain.size()));
    return o;
  }
  // An entry of the earlier form, under the key and nonce of the settings (by default the
  // built-in ones): read once more, then sealed with the installation's own key.
  const QByteArray enc = QByteArray::fromBase64(text.toUtf8());
  // A missing entry reads as empty text and stops here.
  if (enc.isEmpty()) return {};
  QJsonObject o;
  // A key or nonce of the wrong size throws from the Salsa20 constructor, and a failed library
  // start throws from xorStream; both end in the catch.
  try {
    const Salsa20 crypt(getMBCredentialCipherNonce(), getMBCredentialCipherKey());
    QByteArray plain = crypt.xorStream(enc);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QJsonDocument doc = QJsonDocument::fromBinaryData(plain, QJsonDocument::Validate);
    QT_WARNING_POP
    sodium_memzero(plain.data(), size_t(plain.size()));
    o = doc.object();
  } catch (const std::exception&) {
    // Unreadable reads as nothing stored.
    return {};
  }
  // Rewrites the entry sealed, so this path runs once per entry. If no key file can be written,
  // rememberMBCredentials removes the entry instead, but the credentials read here are still
  // returned this once.
  if (!o.isEmpty() && o.contains(QStringLiteral("password")))
    rememberMBCredentials(o.value(QStringLiteral("username")).toString(), o.value(QStringLiteral("password")).toString());
  return o;
}

// Decrypts in full every time, and reading an entry of the earlier form also rewrites it.
bool settings::areMBstored() { return !getMBCredentials().isEmpty(); }

// Each getter decrypts on its own, so reading both name and password costs two full reads.
QString settings::getMBUsername() { return credentialText(getMBCredentials(), QStringLiteral("username")); }

QString settings::getMBPassword() { return credentialText(getMBCredentials(), QStringLiteral("password")); }

// Removes only the credentials entry; the key file and any stored cipher key and nonce stay.
void settings::forgetMBCredentials() {
  beginGroup(kMovebankLoginGroup);
  remove(kCredentialsKey);
  endGroup();
}

// ---------------------------------------------------------------------------
// Version-check service

QString settings::getVersionCheckHost() {
  // Missing and empty stored hosts both give the default, which is not written to the store.
  const QString v = readOptional(VERSION_CHECK_GROUP, VERSION_CHECK_HOST);
  return v.isEmpty() ? VERSION_CHECK_DEFAULT_HOST : v;
}
void settings::setVersionCheckHost(const QString& host) {
  write(VERSION_CHECK_GROUP, VERSION_CHECK_HOST, host);
}
QString settings::getVersionCheckToken() {
  const QString v = readOptional(VERSION_CHECK_GROUP, VERSION_CHECK_TOKEN);
  return v.isEmpty() ? VERSION_CHECK_DEFAULT_TOKEN : v;
}
void settings::setVersionCheckToken(const QString& token) {
  write(VERSION_CHECK_GROUP, VERSION_CHECK_TOKEN, token);
}
QString settings::getVersionCheckBaseUrl() {
  return QStringLiteral("https://") + getVersionCheckHost() + VERSION_CHECK_PATH;
}

// ---------------------------------------------------------------------------
// Map tile services

namespace {
// Null and empty text both give def, so storing empty text restores the default without removing
// the key.
QString orDefault(const QString& v, const QString& def) { return v.isEmpty() ? def : v; }
}  // namespace

QString settings::getMovebankRestApiUrl() {
  return orDefault(readOptional(MOVEBANK_GROUP, MOVEBANK_REST_API_URL), MOVEBANK_REST_API_DEFAULT_URL);
}
void settings::setMovebankRestApiUrl(const QString& url) { write(MOVEBANK_GROUP, MOVEBANK_REST_API_URL, url); }
QString settings::getCloudScenesServerUrl() {
  return orDefault(readOptional(CLOUD_SCENES_GROUP, CLOUD_SCENES_SERVER_URL), CLOUD_SCENES_DEFAULT_SERVER_URL);
}

QString settings::getTileOsmHost() {
  return orDefault(readOptional(TILE_SERVICES_GROUP, TILE_OSM_HOST), TILE_OSM_DEFAULT_HOST);
}
void settings::setTileOsmHost(const QString& host) { write(TILE_SERVICES_GROUP, TILE_OSM_HOST, host); }
// No default: a missing key gives a null string.
QString settings::getTileOsmKey() { return readOptional(TILE_SERVICES_GROUP, TILE_OSM_KEY); }
void settings::setTileOsmKey(const QString& key) { write(TILE_SERVICES_GROUP, TILE_OSM_KEY, key); }
QString settings::getTileWebServiceHost() {
  return orDefault(readOptional(TILE_SERVICES_GROUP, TILE_WEB_SERVICE_HOST), TILE_WEB_SERVICE_DEFAULT_HOST);
}
void settings::setTileWebServiceHost(const QString& host) {
  write(TILE_SERVICES_GROUP, TILE_WEB_SERVICE_HOST, host);
}
QString settings::getTileWebServiceKey() { return readOptional(TILE_SERVICES_GROUP, TILE_WEB_SERVICE_KEY); }
void settings::setTileWebServiceKey(const QString& key) { write(TILE_SERVICES_GROUP, TILE_WEB_SERVICE_KEY, key); }
QString settings::getTileAzureMapsHost() {
  return orDefault(readOptional(TILE_SERVICES_GROUP, TILE_AZURE_MAPS_HOST), TILE_AZURE_MAPS_DEFAULT_HOST);
}
void settings::setTileAzureMapsHost(const QString& host) {
  write(TILE_SERVICES_GROUP, TILE_AZURE_MAPS_HOST, host);
}
QString settings::getTileAzureMapsKey() { return readOptional(TILE_SERVICES_GROUP, TILE_AZURE_MAPS_KEY); }
void settings::setTileAzureMapsKey(const QString& key) { write(TILE_SERVICES_GROUP, TILE_AZURE_MAPS_KEY, key); }

// ---------------------------------------------------------------------------
// Particle layers

QString settings::getWindStoreFolder() { return readOptional(PARTICLE_LAYERS_GROUP, WIND_STORE_FOLDER); }
void settings::setWindStoreFolder(const QString& folder) { write(PARTICLE_LAYERS_GROUP, WIND_STORE_FOLDER, folder); }
QString settings::getOscarStoreFolder() { return readOptional(PARTICLE_LAYERS_GROUP, OSCAR_STORE_FOLDER); }
void settings::setOscarStoreFolder(const QString& folder) { write(PARTICLE_LAYERS_GROUP, OSCAR_STORE_FOLDER, folder); }

// ---------------------------------------------------------------------------
// Environmental data

QString settings::getAsterDemFolder() {
  // The fallback is worked out on each call and never stored, unlike readWithDefault, so it
  // follows the application data location.
  const QString folder = readOptional(ENVDATA_GROUP, ENVDATA_ASTER_DEM_FOLDER);
  if (!folder.isEmpty()) return folder;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/aster-dem");
}
void settings::setAsterDemFolder(const QString& folder) { write(ENVDATA_GROUP, ENVDATA_ASTER_DEM_FOLDER, folder); }
QString settings::getCdsApiUrl() { return orDefault(readOptional(CDS_GROUP, CDS_API_URL), CDS_API_DEFAULT_URL); }
void settings::setCdsApiUrl(const QString& url) { write(CDS_GROUP, CDS_API_URL, url); }
// 3600 seconds is written on the first read when nothing is stored.
int settings::getCdsJobTimeoutSeconds() { return readWithDefault(CDS_GROUP, CDS_JOB_TIMEOUT_SECONDS, 3600).toInt(); }
void settings::setCdsJobTimeoutSeconds(int seconds) { write(CDS_GROUP, CDS_JOB_TIMEOUT_SECONDS, seconds); }
