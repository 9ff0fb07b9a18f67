#include "movebank/RequestStreamReader.h"

#include <QFile>
#include <QNetworkReply>

#include <iostream>

#include "model/FileWrite.h"

IRequestStreamReader::~IRequestStreamReader() = default;

RequestStreamReaderImpl::RequestStreamReaderImpl(QFile* file) : file_(file) {
  std::cerr << "RequestStreamReaderImpl::RequestStreamReaderImpl" << std::endl;
  std::cerr << "streaming to: " << file_->fileName().toStdString() << std::endl;
  if (!file_->isOpen() && !file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) fail(file_->errorString());
}

void RequestStreamReaderImpl::fail(const QString& reason) {
  if (failed_) return;
  failed_ = true;
  failure_ = reason;
}

bool RequestStreamReaderImpl::processBuffer(QNetworkReply* reply) {
  if (failed_) {
    reply->readAll();  // nothing more goes to a file that is already incomplete
    return false;
  }
  const QByteArray bytes = reply->readAll();
  if (bytes.isEmpty()) return true;
  // A full disk cuts a write short before it refuses one: the retries get the system's reason.
  QString reason;
  if (!FileWrite::writeAll(*file_, bytes.constData(), bytes.size(), &reason) || !FileWrite::flushAll(*file_, &reason)) {
    fail(reason);
    return false;
  }
  written_ += bytes.size();
  return true;
}

void RequestStreamReaderImpl::finalize() {
  if (!file_) return;
  std::cerr << "finalize stream: " << file_->fileName().toStdString() << std::endl;
  file_->close();
}
