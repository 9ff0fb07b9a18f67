#pragma once
// One job of the folder job queue: a copyable value that is also its JSON record.
#include <QJsonObject>
#include <QMetaType>
#include <QString>

// Key of the retry count in a job record.
extern const QString RETRY_KEY;

class Job {
 public:
  // Reads a record; a missing or empty "id" gets a new random UUID (lowercase, no braces).
  // Missing or mistyped values read as empty texts, an empty object and retry count 0.
  explicit Job(const QJsonObject& record = QJsonObject());

  // The record, with "created_at" set to the current UTC time.
  QJsonObject toJson() const;

  QString id() const { return id_; }
  QString type() const { return type_; }
  QJsonObject data() const { return data_; }
  QString parentId() const { return parentId_; }
  int retryCount() const { return retryCount_; }

  void setId(const QString& id) { id_ = id; }
  void setType(const QString& type) { type_ = type; }
  void setParentId(const QString& parentId) { parentId_ = parentId; }

 private:
  QString id_;
  QString type_;
  QJsonObject data_;
  QString parentId_;
  int retryCount_ = 0;
};

Q_DECLARE_METATYPE(Job)
