// Movebank's answers that are not tables, and the version-check answer, on any bytes; the first
// byte picks one: the terms-of-use body, a download's metadata.xml, or the version service's
// JSON answer (with the update announcement made from it).
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "app/lifecycleclient.h"
#include "movebank/GeneralDataEntity.h"
#include "movebank/license_acceptance_dialog.h"

PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK

namespace {
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "fuzz_movebank_answers";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  application();
  const int kind = data[0] % 3;
  const QByteArray body(reinterpret_cast<const char*>(data + 1), int(size - 1));
  if (kind == 0) {
    (void)license_acceptance_dialog::is_a_proper_license_text(body);
  } else if (kind == 1) {
    const std::string path = fuzzsupport::writeInput(data + 1, size - 1, "-metadata.xml");
    try {
      GeneralDataEntity entity;
      entity.readXmlMetadata(QFileInfo(QString::fromStdString(path)));
      (void)entity.toInfoString();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // A refused descriptor is a correct answer.
    }
  } else {
    static QNetworkAccessManager nam;
    LifeCycleClient client(nam, QStringLiteral("1.2.3"), QStringLiteral("http://127.0.0.1:9/"), QString(), QString(),
                           QString(), QString());
    QObject::connect(&client, &LifeCycleClient::updateAvailable,
                     [](const QString& version, const QUrl& download, const QUrl& changelog) {
                       (void)LifeCycleClient::updateMessageHtml(version, download, changelog);
                     });
    client.onCheckVersionSuccess(body);
  }
  return 0;
}
