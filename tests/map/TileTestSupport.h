#pragma once
// A loopback tile server and PNG fixtures for the tile cache, manager and source tests.
#include <QByteArray>
#include <QBuffer>
#include <QColor>
#include <QHostAddress>
#include <QImage>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <optional>
#include <utility>
#include <map>
#include <vector>

namespace tiletest {

// A PNG written by libpng: `samples` holds width x height pixels of `channels` samples
// each, row by row; 16-bit samples are written big-endian as PNG stores them.
inline QByteArray png(int width, int height, int colorType, int bitDepth, std::vector<unsigned> const& samples) {
  QByteArray out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    ADD_FAILURE() << "png write failed";
    return QByteArray();
  }
  png_set_write_fn(
      p, &out, [](png_structp s, png_bytep data, png_size_t n) {
        static_cast<QByteArray*>(png_get_io_ptr(s))->append(reinterpret_cast<char const*>(data), int(n));
      },
      nullptr);
  png_set_IHDR(p, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  const int channels = colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
  const int bytes = bitDepth / 8;
  std::vector<png_byte> row(size_t(width * channels * bytes));
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width * channels; ++i) {
      const unsigned v = samples[size_t(y * width * channels + i)];
      if (bytes == 2) {
        row[size_t(2 * i)] = png_byte(v >> 8);
        row[size_t(2 * i + 1)] = png_byte(v & 0xff);
      } else {
        row[size_t(i)] = png_byte(v);
      }
    }
    png_write_row(p, row.data());
  }
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

// 16-bit grey tile whose sample (x, y) is x * 256 + y: both bytes differ and matter.
inline unsigned gray16Value(int x, int y, int size = 256) { return unsigned(x * size + y) & 0xffff; }
inline QByteArray gray16Png(int size = 256) {
  std::vector<unsigned> s(size_t(size * size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) s[size_t(x + y * size)] = gray16Value(x, y, size);
  return png(size, size, PNG_COLOR_TYPE_GRAY, 16, s);
}

// 8-bit grey-and-alpha tile: grey 7 everywhere, alpha (x + 2y) mod 256.
inline QByteArray grayAlpha8Png(int size = 256) {
  std::vector<unsigned> s(size_t(size * size * 2));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      s[size_t(2 * (x + y * size))] = 7;
      s[size_t(2 * (x + y * size) + 1)] = unsigned(x + 2 * y) & 0xff;
    }
  return png(size, size, PNG_COLOR_TYPE_GRAY_ALPHA, 8, s);
}

inline QByteArray gray8Png(int size = 256) {
  return png(size, size, PNG_COLOR_TYPE_GRAY, 8, std::vector<unsigned>(size_t(size * size), 99));
}

// An ordinary 256-pixel colour tile of one colour.
inline QByteArray rgbPng(QColor const& colour, int size = 256) {
  QImage img(size, size, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return out;
}

// Serves tiles over HTTP on 127.0.0.1 by path, or by path and query. A path without an answer gets 404.
// When a key is required, a request without it gets 403.
class TileServerStandIn : public QObject {
 public:
  struct Answer {
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    std::vector<std::pair<QByteArray, QByteArray>> headers = {};  // sent besides the standard ones
    bool drop = false;  // closes the connection without an answer
    int contentLength = -1;  // announced instead of the body's size (a cut-off body)
    QByteArray contentType = {};  // empty: image/png for PNG bodies, else text/plain
    bool noLength = false;  // no Content-Length: the body ends where the connection closes
  };
  struct Request {
    QByteArray method;
    QUrl url;  // path and query as received
    QMap<QByteArray, QByteArray> headers;  // lower-case names
  };

  TileServerStandIn() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
          if (waiting_.remove(socket)) ++abandoned_;
        });
      }
    });
    if (!server_.listen(QHostAddress::LocalHost, 0)) ADD_FAILURE() << "cannot listen";
  }

  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  void answer(QString const& path, Answer a) { answers_[path] = std::move(a); }
  void answer(QString const& path, QByteArray body) { answers_[path] = Answer{200, std::move(body), 0}; }
  void requireHeader(QByteArray name, QByteArray value) {
    headerName_ = name.toLower();
    headerValue_ = std::move(value);
  }
  void requireQueryKey(QString name, QString value) {
    queryName_ = std::move(name);
    queryValue_ = std::move(value);
  }

  // Decides the answer of a request before the answers by path are looked at (a scripted
  // service); no value: the answer by path.
  std::function<std::optional<Answer>(Request const&)> script;

  std::vector<Request> const& requests() const { return requests_; }
  int requestsFor(QString const& path) const {
    int n = 0;
    for (auto const& r : requests_) n += r.url.path() == path;
    return n;
  }
  // Connections the client closed while their answer was still delayed.
  int abandoned() const { return abandoned_; }

 private:
  void onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    Request r;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.url = QUrl::fromEncoded(first.value(1));
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    buffer.clear();
    requests_.push_back(r);

    Answer a;
    a.status = 404;
    // An answer for the path with its query (tiles told apart by query items) goes first.
    auto it = answers_.find(r.url.path() + "?" + r.url.query(QUrl::FullyEncoded));
    if (it == answers_.end()) it = answers_.find(r.url.path());
    if (it != answers_.end()) a = it->second;
    if (script)
      if (std::optional<Answer> scripted = script(r)) a = *scripted;
    if (!headerName_.isEmpty() && r.headers.value(headerName_) != headerValue_) a = Answer{403, "no key", 0};
    if (!queryName_.isEmpty() && QUrlQuery(r.url).queryItemValue(queryName_, QUrl::FullyDecoded) != queryValue_)
      a = Answer{403, "no key", 0};
    if (a.delayMs > 0) {
      waiting_.insert(socket, true);
      QTimer::singleShot(a.delayMs, socket, [this, socket, a] {
        if (waiting_.remove(socket)) send(socket, a);
      });
    } else {
      send(socket, a);
    }
  }

  static void send(QTcpSocket* socket, Answer const& a) {
    if (a.drop) {
      socket->abort();
      return;
    }
    const QByteArray reason = a.status == 200 ? "OK" : a.status == 404 ? "Not Found" : "Error";
    QByteArray extra;
    for (auto const& [name, value] : a.headers) extra += name + ": " + value + "\r\n";
    const QByteArray type =
        !a.contentType.isEmpty() ? a.contentType
                                 : QByteArray(a.body.startsWith("\x89PNG") ? "image/png" : "text/plain");
    const QByteArray length =
        a.noLength ? QByteArray()
                   : "Content-Length: " + QByteArray::number(a.contentLength >= 0 ? a.contentLength : a.body.size()) +
                         "\r\n";
    socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " " + reason + "\r\nContent-Type: " + type + "\r\n" +
                  length + extra + "Connection: close\r\n\r\n" + a.body);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  std::map<QString, Answer> answers_;
  QMap<QTcpSocket*, QByteArray> buffers_;
  QMap<QTcpSocket*, bool> waiting_;
  std::vector<Request> requests_;
  QByteArray headerName_, headerValue_;
  QString queryName_, queryValue_;
  int abandoned_ = 0;
};

// Collects the log messages of its lifetime.
class LogCapture {
 public:
  LogCapture() {
    current_ = this;
    previous_ = qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const& msg) {
      current_->lines.push_back(msg);
    });
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QString all() const { return lines.join('\n'); }
  QStringList lines;

 private:
  static inline LogCapture* current_ = nullptr;
  QtMessageHandler previous_;
};

}  // namespace tiletest
