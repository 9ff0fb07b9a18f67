#pragma once
// A main window on the offscreen platform with every outside contact replaced: the dialogs
// answered by a recording asker, the version check sent to a small HTTP server on 127.0.0.1.
#include <QByteArray>
#include <QDialog>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/lifecycleclient.h"
#include "app/settings.h"
#include "mainwindow/WindowAsker.h"
#include "mainwindow/MainWindow.h"

struct AskedMessage {
  QMessageBox::Icon icon;
  QString title;
  QString text;
  Qt::TextFormat format;
};

class RecordingAsker : public WindowAsker {
 public:
  std::vector<AskedMessage>* messages;
  std::vector<QString>* dialogs;
  std::vector<QUrl>* urls;

  RecordingAsker(std::vector<AskedMessage>* m, std::vector<QString>* d, std::vector<QUrl>* u)
      : messages(m), dialogs(d), urls(u) {}

  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton,
                                      Qt::TextFormat format) override {
    messages->push_back({icon, title, text, format});
    return defaultButton;
  }
  int choose(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
             const std::vector<std::pair<QString, QMessageBox::ButtonRole>>&) override {
    messages->push_back({icon, title, text, Qt::AutoText});
    return -1;
  }
  std::optional<QString> getText(QWidget*, const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  QColor getColor(const QColor&, QWidget*, const QString&) override { return QColor(); }
  QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
  int exec(QDialog& dialog) override {
    dialogs->push_back(QString::fromLatin1(dialog.metaObject()->className()));
    return QDialog::Rejected;
  }
  bool openUrl(const QUrl& url) override {
    urls->push_back(url);
    return true;
  }
};

// Answers every HTTP request with one JSON body and counts the requests.
class VersionServer : public QObject {
  Q_OBJECT
 public:
  QByteArray body = R"({"current-version":"v0.0.1","download-url":"https://example.org/d","changelog-url":"https://example.org/c"})";
  int requests = 0;

  VersionServer() {
    connect(&server_, &QTcpServer::newConnection, this, &VersionServer::onConnection);
    server_.listen(QHostAddress::LocalHost, 0);
  }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }

 signals:
  void answered();

 private:
  void onConnection() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      connect(s, &QTcpSocket::readyRead, this, [this, s] {
        buffer_[s] += s->readAll();
        if (!buffer_[s].contains("\r\n\r\n"))
          return;
        buffer_.remove(s);
        ++requests;
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
        emit answered();
      });
      connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffer_;
};

// Closes the window as the user does. Its close quits the application; with no event loop
// running, that quit would end every later loop at once, so a short application loop takes it.
inline void closeWindow(QWidget& w) {
  w.close();
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();
    // The sample page is not part of these windows unless a test installs one.
    QSettings().setValue(QStringLiteral("sample-viewer/sample-viewer"), false);
    // Tiles are asked of a closed port on this machine: the map shows its placeholders.
    settings s;
    s.setTileOsmHost(QStringLiteral("127.0.0.1:1"));
    s.setTileWebServiceHost(QStringLiteral("127.0.0.1:1"));
    s.setTileAzureMapsHost(QStringLiteral("127.0.0.1:1"));
  }
  void TearDown() override {
    window.reset();
    QSettings().clear();
  }

  MainWindow& makeWindow() {
    window.reset();
    window = std::make_unique<MainWindow>(appState, nam, client);
    window->setAsker(std::make_unique<RecordingAsker>(&messages, &dialogs, &urls));
    return *window;
  }

  QTemporaryDir tmp;
  std::string movebankUrl = "https://127.0.0.1:1/movebank/service/direct-read";
  AppState appState{QDir(tmp.path()), movebankUrl};
  QNetworkAccessManager nam;
  VersionServer server;
  LifeCycleClient client{nam, "v0.1.0", server.baseUrl(), "token", QString(), "test", "test"};
  std::vector<AskedMessage> messages;
  std::vector<QString> dialogs;
  std::vector<QUrl> urls;
  std::unique_ptr<MainWindow> window;
};
