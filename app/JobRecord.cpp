/*
 * Converts between a job's JSON record and its Job value. The constructor never reads created_at,
 * so every toJson call stamps the current time and each rewrite of a record changes it.
 */
#include "app/JobRecord.h"

#include <QDateTime>
#include <QUuid>

const QString RETRY_KEY = QStringLiteral("retry_count");

Job::Job(const QJsonObject& record)
    : id_(record.value(QStringLiteral("id")).toString()),
      type_(record.value(QStringLiteral("type")).toString()),
      data_(record.value(QStringLiteral("data")).toObject()),
      parentId_(record.value(QStringLiteral("parent_id")).toString()),
      retryCount_(record.value(RETRY_KEY).toInt(0)) {
  // An id stored as another JSON type, such as a number, also reads as empty and is replaced.
  if (id_.isEmpty()) id_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonObject Job::toJson() const {
  QJsonObject record;
  record.insert(QStringLiteral("id"), id_);
  record.insert(QStringLiteral("type"), type_);
  record.insert(QStringLiteral("data"), data_);
  record.insert(QStringLiteral("parent_id"), parentId_);
  record.insert(QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  record.insert(RETRY_KEY, retryCount_);
  return record;
}
