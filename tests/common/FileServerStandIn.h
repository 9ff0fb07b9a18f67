/*
 * Serves HTTP/1.1 GET requests on a loopback port chosen by the system, from files registered by
 * path. Each connection gathers its request head until the blank line, and then handle() records
 * the path and answers in one of three ways: a 404, a 302, or nothing at all (a stall). Otherwise
 * it sends a 200 header with the file's full length and hands the body to pump(). From there each
 * bytesWritten signal calls pump() again for the next slice, until the stream's end is reached and
 * the connection is closed. The path is looked up only when a request arrives, so files registered
 * later still count.
 */
#pragma once
// A plain file server on 127.0.0.1 for download tests: GET of a path answers its file, with
// faults per path (a redirect, a 404, a slow trickle, a body one byte short of its length).
// Large files are generated piece by piece, never held whole.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace testenv {

class FileServerStandIn : public QObject {
 public:
  enum class Fault { None, Redirect, NotFound, Trickle, ShortBody, Stall };
  struct File {
    qint64 size = 0;
    std::function<QByteArray(qint64 offset, qint64 length)> bytes;  // any slice of the file
    Fault fault = Fault::None;
    QByteArray location;  // for Redirect
  };

  FileServerStandIn() {
    // Port 0 lets the system pick a free port, and url() reads it back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &FileServerStandIn::onConnection);
  }

  ~FileServerStandIn() override {
    // The sockets go with the server, after the maps their handlers use.
    for (QTcpSocket* s : server_.findChildren<QTcpSocket*>()) s->disconnect(this);
  }

  QUrl url(const QString& path) const {
    return QUrl(QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }
  void serve(const QString& path, const QByteArray& body, Fault fault = Fault::None) {
    files_[path] = File{body.size(), [body](qint64 o, qint64 n) { return body.mid(int(o), int(n)); }, fault, {}};
  }
  void serveGenerated(const QString& path, qint64 size, char fill) {
    // Every slice is made of fill bytes, so a file of any size costs at most one piece of memory
    // at a time.
    files_[path] = File{size, [fill](qint64, qint64 n) { return QByteArray(int(n), fill); }, Fault::None, {}};
  }
  void redirect(const QString& path, const QByteArray& location) {
    files_[path] = File{0, {}, Fault::Redirect, location};
  }
  // On an unknown path, operator[] first inserts an empty File of size 0. With a None fault, that
  // path would then answer 200 with a zero length.
  void setFault(const QString& path, Fault f) { files_[path].fault = f; }

  // Request paths in the order they arrived.
  QStringList requests;
  // Called with each request path as it arrives (before the answer).
  std::function<void(const QString&)> onRequest;

 private:
  struct Stream {
    File file;
    qint64 offset = 0;
    qint64 end = 0;
    bool trickle = false;
  };

  void onConnection() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      // A head may come in several reads, so it is gathered per socket. Anything after the blank
      // line is ignored.
      connect(s, &QTcpSocket::readyRead, this, [this, s] {
        heads_[s] += s->readAll();
        const int end = heads_[s].indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = heads_[s].left(end);
        heads_.remove(s);
        handle(s, head);
      });
      connect(s, &QTcpSocket::bytesWritten, this, [this, s] { pump(s); });
      connect(s, &QTcpSocket::disconnected, this, [this, s] {
        streams_.erase(s);
        heads_.remove(s);
        s->deleteLater();
      });
    }
  }

  void handle(QTcpSocket* s, const QByteArray& head) {
    // For "GET /a HTTP/1.1", the element at index 1 is "/a". A request line with no space gives an
    // empty path.
    const QList<QByteArray> request = head.left(head.indexOf('\r')).split(' ');
    const QString path = QString::fromUtf8(request.value(1));
    requests << path;
    if (onRequest) onRequest(path);
    // onRequest may close the connection, and then no answer is written.
    if (s->state() != QAbstractSocket::ConnectedState) return;
    auto it = files_.find(path);
    if (it == files_.end() || it->fault == Fault::NotFound) {
      const QByteArray body = "<html><body>404 Not Found</body></html>";
      s->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body);
      s->disconnectFromHost();
      return;
    }
    if (it->fault == Fault::Stall) return;
    if (it->fault == Fault::Redirect) {
      s->write("HTTP/1.1 302 Found\r\nLocation: " + it->location + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      s->disconnectFromHost();
      return;
    }
    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: " +
             QByteArray::number(it->size) + "\r\n\r\n");
    auto st = std::make_unique<Stream>();
    st->file = *it;
    // For a size of 10, the header announces 10 bytes but only 9 are sent before the close.
    st->end = it->fault == Fault::ShortBody ? it->size - 1 : it->size;
    st->trickle = it->fault == Fault::Trickle;
    streams_[s] = std::move(st);
    pump(s);
  }

  void pump(QTcpSocket* s) {
    auto it = streams_.find(s);
    if (it == streams_.end()) return;
    Stream& st = *it->second;
    // While more than 1 MiB is still queued, no piece is added. The next bytesWritten signal calls
    // pump() again.
    if (s->bytesToWrite() > (1 << 20)) return;
    if (st.offset >= st.end) {
      streams_.erase(it);
      s->disconnectFromHost();
      return;
    }
    // A file of 600 KiB goes out in pieces of 256, 256 and 88 KiB.
    const qint64 n = std::min<qint64>(st.trickle ? 16 : (256 << 10), st.end - st.offset);
    const QByteArray piece = st.file.bytes(st.offset, n);
    st.offset += n;
    if (st.trickle) {
      // The offset has already advanced, and the write waits 5 ms. Its bytesWritten signal then
      // pumps the next 16 bytes. The timer is tied to the socket, so it ends with it.
      QTimer::singleShot(5, s, [s, piece] { s->write(piece); });
    } else {
      s->write(piece);
    }
  }

  QTcpServer server_;
  QHash<QString, File> files_;
  QHash<QTcpSocket*, QByteArray> heads_;
  std::map<QTcpSocket*, std::unique_ptr<Stream>> streams_;
};

}  // namespace testenv
