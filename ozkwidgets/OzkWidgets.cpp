#include "ozkwidgets/OzkWidgets.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace; the library is static,
// so its resource object is only linked in through this reference.
static void initOzkWidgetsResources() { Q_INIT_RESOURCE(OzkWidgets); }

OzkWidgets::OzkWidgets() {
  initOzkWidgetsResources();
  loadFontAwesome();
}

OzkWidgets::~OzkWidgets() = default;

void OzkWidgets::loadFontAwesome() {
  QFile file(QStringLiteral(":/resources/fontawesome.ttf"));
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug() << ":/resources/fontawesome.ttf unavailable";
    return;
  }
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty())
    qDebug() << file.fileName() << " not read or empty";
  else
    QFontDatabase::addApplicationFontFromData(bytes);
  file.close();
}
