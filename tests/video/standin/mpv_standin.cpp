// A stand-in for the mpv player, started with mpv's six arguments, that serves the JSON IPC
// protocol on the "--input-ipc-server=" path with the failure modes the handler must survive.
// The environment variable PENDROVA_MPV_STANDIN picks the mode:
//   delay=<ms>   answer every command with success after <ms> (default 0)
//   error        answer every command with an error
//   silent       never answer
//   split        write each answer in two parts, 30 ms apart
//   twolines     write a "seek" event and the answer in one write
//   exit         end at once with status 3, before serving anything
//   gate=<path>  say nothing and serve nothing until <path> exists (at most 20 s), then touch
//                "<path>.spoke" and go on as delay=0
// "--version" alone is answered as mpv answers it.
// PENDROVA_MPV_STANDIN_LOG names a file to which every received line is appended.
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args == QStringList{"--version"}) {
    printf("mpv 0.35.1 (mpv-standin)\n");
    return 0;
  }
  QString socketPath;
  for (const QString& a : args)
    if (a.startsWith("--input-ipc-server=")) socketPath = a.mid(int(strlen("--input-ipc-server=")));
  if (args.size() != 6 || socketPath.isEmpty()) {
    fprintf(stderr, "mpv-standin: expected the six mpv arguments\n");
    return 64;
  }
  const QString mode = qEnvironmentVariable("PENDROVA_MPV_STANDIN");
  const QString logPath = qEnvironmentVariable("PENDROVA_MPV_STANDIN_LOG");
  if (mode == "exit") return 3;
  if (mode.startsWith("gate=")) {
    const QString gate = mode.mid(5);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(gate) && waited.elapsed() < 20000) QThread::msleep(20);
    QFile spoke(gate + ".spoke");
    spoke.open(QIODevice::WriteOnly);
  }

  printf("[cplayer] mpv-standin %s\n", qPrintable(mode));
  fflush(stdout);

  QLocalServer server;
  server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server.listen(socketPath)) {
    fprintf(stderr, "mpv-standin: cannot listen on %s\n", qPrintable(socketPath));
    return 2;
  }
  int delayMs = 0;
  if (mode.startsWith("delay=")) delayMs = mode.mid(6).toInt();

  QObject::connect(&server, &QLocalServer::newConnection, [&] {
    QLocalSocket* client = server.nextPendingConnection();
    auto* buffer = new QByteArray;
    QObject::connect(client, &QLocalSocket::disconnected, client, [client, buffer] {
      delete buffer;
      client->deleteLater();
    });
    QObject::connect(client, &QLocalSocket::readyRead, client, [=] {
      buffer->append(client->readAll());
      int end;
      while ((end = buffer->indexOf('\n')) >= 0) {
        const QByteArray line = buffer->left(end);
        buffer->remove(0, end + 1);
        if (!logPath.isEmpty()) {
          QFile log(logPath);
          if (log.open(QIODevice::Append)) log.write(line + '\n');
        }
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        const int id = request.value("request_id").toInt();
        QJsonObject answer{{"request_id", id}, {"error", mode == "error" ? "invalid parameter" : "success"}};
        const QByteArray bytes = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
        if (mode == "silent") continue;
        if (mode == "split") {
          client->write(bytes.left(10));
          client->flush();
          QTimer::singleShot(30, client, [client, bytes] {
            client->write(bytes.mid(10));
            client->flush();
          });
        } else if (mode == "twolines") {
          client->write("{\"event\":\"seek\"}\n" + bytes);
          client->flush();
        } else {
          QTimer::singleShot(delayMs, client, [client, bytes] {
            client->write(bytes);
            client->flush();
          });
        }
      }
    });
  });
  return app.exec();
}
