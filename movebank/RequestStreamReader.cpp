#include "movebank/RequestStreamReader.h"

#include <QFile>
#include <QNetworkReply>

#include <iostream>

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
  if (file_->write(bytes) != bytes.size()) {
    fail(file_->errorString());
    return false;
  }
  if (!file_->flush()) {
    fail(file_->errorString());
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
