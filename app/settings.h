#pragma once
// The preference store: a thin QSettings with one getter and one setter per
// preference. Create it on the stack for each use; it keeps nothing in memory,
// so the platform's settings store is the only state.

#include <QByteArray>
#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QStringList>

class QDir;

// Key and nonce of the Salsa20 stream cipher that hides the stored Movebank
// credentials. Copies share the byte arrays.
class Salsa20 {
public:
  static constexpr int NONCE_BYTES = 8;
  static constexpr int KEY_BYTES = 32;

  // Throws std::invalid_argument when a length is wrong (the nonce is checked first).
  Salsa20(const QByteArray& nonce, const QByteArray& key);

  const QByteArray& nonce() const { return nonce_; }
  const QByteArray& key() const { return key_; }

  // The input XOR-ed with the key stream from block 0; the same call deciphers.
  QByteArray xorStream(const QByteArray& input) const;

private:
  QByteArray nonce_;
  QByteArray key_;
};

class settings : public QSettings {
public:
  enum IMUTYPE { IMU_TAG = 0, IMU_BIRD = 1 };

  // Groups and keys.
  static const QString SAMPLE_VIEWER_GROUP;
  static const QString SAMPLE_VIEWER_ON_STARTUP;
  static const QString BING_GROUP;
  static const QString BING_USER_KEY;
  static const QString VISUALS_GROUP;
  static const QString IMU_RENDER_TYPE;
  static const QString IMU_SHOW_GROUND;
  static const QString MAP_SHOW_COORDINATES;
  static const QString MAP_SHOW_IND_IDS;
  static const QString MAP_USE_IND_COLOR;
  static const QString TRACK_INTERPOLATE_MINUTES;
  static const QString MAP_CUSTOM_LOGO;
  static const QString MAP_CUSTOM_LOGO_DEFAULT;
  static const QString IMPORT_GROUP;
  static const QString IMPORT_MIN_BURST_SAMPLES;
  static const QString IMPORT_MAX_BURST_SAMPLES;
  static const QString IMPORT_OUTLIERS_BY_ANNOT;
  static const QString IMPORT_FILTER_OUTLIERS_BY_TYPE_STATUS;
  static const QString IMPORT_FILTER_OUTLIERS_BY_SPEED;
  static const QString IMPORT_FILTER_OUTLIERS_BY_SPEED_THRESHOLD;
  static const QString EOBSDM_GROUP;
  static const QString EOBSDM_ARCHIVE_PATH;
  static const QString EOBSDM_DECODER_PATH;
  static const QString EOBSDM_DECODER_TIMEOUT_MS;
  static const QString USER_CONFIRMATION_GROUP;
  static const QString CONFIRM_OPEN_DOWNLOADS;
  static const QString EMPTY_KEY;

  // The cipher of the stored Movebank credentials: hex text in group
  // "movebank-login"; when absent the built-in values apply (never written).
  static const QString MB_CREDENTIAL_CIPHER_KEY;
  static const QString MB_CREDENTIAL_CIPHER_NONCE;

  // The version-check service: host (optionally with ":port") and shared token.
  // When absent the built-in values apply (never written).
  static const QString VERSION_CHECK_GROUP;
  static const QString VERSION_CHECK_HOST;
  static const QString VERSION_CHECK_TOKEN;
  static const QString VERSION_CHECK_DEFAULT_HOST;
  static const QString VERSION_CHECK_DEFAULT_TOKEN;
  static const QString VERSION_CHECK_PATH;

  // Map tile services: each host (optionally with ":port") and its access key. Keys
  // are empty by default: a request then carries none.
  static const QString TILE_SERVICES_GROUP;
  static const QString TILE_OSM_HOST;
  static const QString TILE_OSM_KEY;
  static const QString TILE_WEB_SERVICE_HOST;
  static const QString TILE_WEB_SERVICE_KEY;
  static const QString TILE_AZURE_MAPS_HOST;
  static const QString TILE_AZURE_MAPS_KEY;
  static const QString TILE_OSM_DEFAULT_HOST;
  static const QString TILE_WEB_SERVICE_DEFAULT_HOST;
  static const QString TILE_AZURE_MAPS_DEFAULT_HOST;

  // The cloud-scene server: its address, a placeholder of the project's own until the
  // maker's is known; when unset or empty the default applies.
  static const QString CLOUD_SCENES_GROUP;
  static const QString CLOUD_SCENES_SERVER_URL;
  static const QString CLOUD_SCENES_DEFAULT_SERVER_URL;

  // Movebank's REST direct-read service; when unset or empty the real address applies.
  static const QString MOVEBANK_GROUP;
  static const QString MOVEBANK_REST_API_URL;
  static const QString MOVEBANK_REST_API_DEFAULT_URL;

  // Folders of the wind and ocean-current block stores ("bs_index.bin" and "bs_data.bin");
  // no default: empty until the user chose one.
  static const QString PARTICLE_LAYERS_GROUP;
  static const QString WIND_STORE_FOLDER;
  static const QString OSCAR_STORE_FOLDER;

  // Folder of the ASTER elevation tiles; when unset or empty, "aster-dem" in the
  // application data location.
  static const QString ENVDATA_GROUP;
  static const QString ENVDATA_ASTER_DEM_FOLDER;
  // The climate data store's retrieval service; when unset or empty the real address applies.
  static const QString CDS_GROUP;
  static const QString CDS_API_URL;
  static const QString CDS_API_DEFAULT_URL;
  // The longest a retrieval job may take, from its submission to its saved file.
  static const QString CDS_JOB_TIMEOUT_SECONDS;

  static constexpr int TRACK_DEFAULT_INTERPOLATE_MINUTES = 180;
  static constexpr int IMPORT_DEFAULT_MIN_BURST_SAMPLES = 30;
  static constexpr int IMPORT_DEFAULT_MAX_BURST_SAMPLES = 120;
  static constexpr int IMPORT_DEFAULT_FILTER_OUTLIERS_BY_SPEED_THRESHOLD = 70;
  static constexpr int LIMIT_MIN_BURST_SAMPLES = 3;
  static constexpr int LIMIT_MAX_BURST_SAMPLES = 9999999;
  static constexpr int LIMIT_MIN_SPEED_THRESHOLD = 0;
  static constexpr int LIMIT_MAX_SPEED_THRESHOLD = 500;

  settings();
  ~settings() override;
  settings(const settings&) = delete;
  settings& operator=(const settings&) = delete;

  // The home folder with a trailing slash, or "" when it does not exist.
  static QString getHomeDirectoryPath();

  bool getSampleViewerShowOnStartup();
  void setSampleViewerShowOnStartup(bool v);

  QString getUserBingKey();
  bool hasUserBingKey();
  void setUserBingKey(const QString& key);

  IMUTYPE getIMURenderType();
  void setIMURenderType(IMUTYPE t);
  bool getIMUShowGround();
  void setIMUShowGround(bool v);

  bool getShowCoordinates();
  void setShowCoordinates(bool v);
  bool getShowIndividualIds();
  void setShowIndividualIds(bool v);
  bool getUseIndividualColor();
  void setUseIndividualColor(bool v);
  int getTrackInterpolationMinutes();
  void setTrackInterpolationMinutes(int minutes);
  QString getCustomLogo();
  void setCustomLogo(const QString& path);

  int getMinBurstSamples();
  void setMinBurstSamples(int v);
  int getMaxBurstSamples();
  void setMaxBurstSamples(int v);
  bool getFilterOutliersByAnnotation();
  void setFilterOutliersByAnnotation(bool v);
  bool getFilterOutliersByTypeStatus();
  void setFilterOutliersByTypeStatus(bool v);
  bool getFilterOutliersBySpeed();
  void setFilterOutliersBySpeed(bool v);
  int getFilterOutliersBySpeedThreshold();
  void setFilterOutliersBySpeedThreshold(int metresPerSecond);

  QString getEobsDMArchivePath();
  void setEobsDMArchivePath(const QString& path);
  QString getEobsDMDecoderPath();
  void setEobsDMDecoderPath(const QString& path);
  // How long the decoder may take to start, and then to finish, in ms; default 30000.
  int getEobsDMDecoderTimeoutMs();
  void setEobsDMDecoderTimeoutMs(int ms);

  bool getConfirmOpeningDownloads();
  void setConfirmOpeningDownloads(bool v);

  // File-dialog folder history, newest first, at most five folders.
  QStringList getQFileDialoghistory();
  void updateQFileDialoghistory(const QDir& dir);
  QString getLastDialogDirOrHome();

  // Stored Movebank credentials, sealed with a key made at random for this installation and
  // kept in a file of mode 0600 beside the settings (the settings alone reveal nothing).
  // Entries of the earlier form, under the cipher key and nonce below, still read and are
  // sealed anew when read.
  void rememberMBCredentials(const QString& username, const QString& password);
  QJsonObject getMBCredentials();
  bool areMBstored();
  QString getMBUsername();
  QString getMBPassword();
  void forgetMBCredentials();
  // The cipher key and nonce from the store, or the built-in ones. Throws
  // std::invalid_argument when a stored value has the wrong length.
  static Salsa20 newCredentialCrypt();
  QByteArray getMBCredentialCipherKey();
  void setMBCredentialCipherKey(const QByteArray& key);
  QByteArray getMBCredentialCipherNonce();
  void setMBCredentialCipherNonce(const QByteArray& nonce);
  QString getMBCredentialKeyFile() const;

  // Version-check service.
  QString getVersionCheckHost();
  void setVersionCheckHost(const QString& host);
  QString getVersionCheckToken();
  void setVersionCheckToken(const QString& token);
  // "https://" + host + "/products/pendrova/prod/lifecycle/".
  QString getVersionCheckBaseUrl();

  // Movebank REST service address, read once at start-up.
  QString getMovebankRestApiUrl();
  QString getCloudScenesServerUrl();
  void setMovebankRestApiUrl(const QString& url);

  // Map tile services (hosts fall back to the real ones when unset or empty).
  QString getTileOsmHost();
  void setTileOsmHost(const QString& host);
  QString getTileOsmKey();
  void setTileOsmKey(const QString& key);
  QString getTileWebServiceHost();
  void setTileWebServiceHost(const QString& host);
  QString getTileWebServiceKey();
  void setTileWebServiceKey(const QString& key);
  QString getTileAzureMapsHost();
  void setTileAzureMapsHost(const QString& host);
  QString getTileAzureMapsKey();
  void setTileAzureMapsKey(const QString& key);

  // Block-store folders of the particle layers; empty when not chosen yet.
  QString getWindStoreFolder();
  void setWindStoreFolder(const QString& folder);
  QString getOscarStoreFolder();
  void setOscarStoreFolder(const QString& folder);

  QString getAsterDemFolder();
  void setAsterDemFolder(const QString& folder);
  QString getCdsApiUrl();
  void setCdsApiUrl(const QString& url);
  int getCdsJobTimeoutSeconds();  // 3600 by default
  void setCdsJobTimeoutSeconds(int seconds);

private:
  QVariant readWithDefault(const QString& group, const QString& key, const QVariant& def);
  void write(const QString& group, const QString& key, const QVariant& value);
  QVariant readBack(const QString& group, const QString& key);
  QString readOptional(const QString& group, const QString& key);
  bool has(const QString& group, const QString& key);
};
