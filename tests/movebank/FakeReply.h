/*
 * Serves a fixed byte array as an already finished, read-only, unbuffered reply whose raw headers
 * are set before it opens. Reads move a private cursor through the body until it is used up.
 */
#pragma once
// A finished reply that serves a byte array and raw headers, for the answer parser.
#include <QNetworkReply>

#include <utility>
#include <vector>

class FakeReply : public QNetworkReply {
 public:
  explicit FakeReply(QByteArray body, const std::vector<std::pair<QByteArray, QByteArray>>& headers = {})
      : body_(std::move(body)) {
    for (const auto& h : headers) setRawHeader(h.first, h.second);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setFinished(true);
  }
  void abort() override {}
  qint64 bytesAvailable() const override { return body_.size() - pos_ + QIODevice::bytesAvailable(); }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 n = std::min<qint64>(max, body_.size() - pos_);
    // Returning -1 once the body is consumed tells QIODevice readers that the stream has ended.
    if (n <= 0) return -1;
    memcpy(data, body_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
  }

 private:
  QByteArray body_;
  qint64 pos_ = 0;
};
