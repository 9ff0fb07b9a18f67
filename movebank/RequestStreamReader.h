#pragma once
// The sink of a streamed answer: every arriving piece is written to the file at once and
// flushed, so memory stays bounded whatever the size of the download.
#include <QString>

class QFile;
class QNetworkReply;

class IRequestStreamReader {
 public:
  virtual ~IRequestStreamReader();
  // False when the bytes could not be written.
  virtual bool processBuffer(QNetworkReply* reply) = 0;
  virtual void finalize() = 0;
};

class RequestStreamReaderImpl : public IRequestStreamReader {
 public:
  // Opens the file write-only (emptying it) unless it is open; the caller keeps the file.
  explicit RequestStreamReaderImpl(QFile* file);
  bool processBuffer(QNetworkReply* reply) override;
  void finalize() override;

  // A write or flush failed: the file is not the whole answer.
  bool failed() const { return failed_; }
  const QString& failure() const { return failure_; }
  qint64 bytesWritten() const { return written_; }

 private:
  void fail(const QString& reason);

  QFile* file_;
  bool failed_ = false;
  QString failure_;
  qint64 written_ = 0;
};
