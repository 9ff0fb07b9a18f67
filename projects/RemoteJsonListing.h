#pragma once
// The part list "list.json" of a cloud scene: one entry per zip archive, with where it is
// fetched, its size and the size of its unpacked content. Fetched once on the GUI thread in a
// local event loop; only read afterwards.
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkReply;

class RemoteResource {
 public:
  static const QString URL;
  static const QString SIZE_BYTES;
  static const QString SIZE_BYTES_EXTRACTED;

  RemoteResource(const QUrl& url, qint64 size, qint64 sizeExtracted)
      : url_(url), size_(size), sizeExtracted_(sizeExtracted) {}
  const QUrl& getUrl() const { return url_; }
  qint64 getSize() const { return size_; }
  qint64 getSizeExtracted() const { return sizeExtracted_; }
  // The part's local file name: the last segment of its path, fully decoded.
  QString fileName() const { return url_.fileName(QUrl::FullyDecoded); }

 private:
  QUrl url_;
  qint64 size_;
  qint64 sizeExtracted_;
};

class RemoteJsonListing : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultTimeoutMs = 30000;

  explicit RemoteJsonListing(const QUrl& url, int timeoutMs = kDefaultTimeoutMs);
  ~RemoteJsonListing() override;

  // Fetches and parses the list; true when it holds at least one acceptable entry.
  bool readResources();
  bool parseJsonListing();
  // Parses a list body (the parse step without the request).
  bool parseJsonListing(const QByteArray& body);

  int getNumberOfResources() const { return resources_.size(); }
  RemoteResource getResource(int index) const { return resources_.at(index); }
  qint64 combinedResourceSize() const;
  qint64 combinedResourceSizeExtracted() const;

  void setTimeout(int ms) { timeoutMs_ = ms; }
  // Why the last fetch or parse yielded no list, in words for the user; empty after success.
  const QString& failureReason() const { return failureReason_; }

  // Part names become file names: plain names ending in ".zip", nothing that could point
  // elsewhere.
  static bool isAcceptablePartName(const QString& name);

 private:
  QNetworkAccessManager network_;
  QPointer<QNetworkReply> reply_;
  QUrl url_;
  int timeoutMs_;
  QList<RemoteResource> resources_;
  QString failureReason_;
};
