#pragma once
// A video window with a recording player control and an asker that answers from a script.
#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

#include "VideoTestSupport.h"
#include "app/WindowAsker.h"
#include "video/AbstractMediaControl.h"
#include "video/ResourceTableWidget.h"
#include "video/VideoMapping.h"
#include "video/VideoSyncWidget.h"

namespace videotest {

// An empty file standing for a media file (the window plays only files that exist), made under
// a folder of this test run; `name` is the path below that folder.
inline QString media(const QString& name) {
  static QTemporaryDir root(QDir::tempPath() + "/video-media-XXXXXX");
  const QString path = root.path() + name;
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.exists() && f.open(QIODevice::WriteOnly)) f.close();
  return path;
}

// A control of the window's form by its object name.
template <class T>
T* field(QWidget& window, const char* name) {
  T* w = window.findChild<T*>(name);
  if (!w) qFatal("no control %s", name);
  return w;
}

// Records every operation with the milliseconds since its creation.
class FakeControl : public AbstractMediaControl {
 public:
  struct Call {
    QString what;
    qint64 atMs;
  };
  explicit FakeControl(QObject* parent) : AbstractMediaControl(parent) { clock.start(); }
  // Opens the file at once, as a player does with a clip it can play, or fails as with one it
  // cannot open.
  void loadMedia(QUrl url) override {
    add("load " + url.toLocalFile());
    if (loadFailure.isEmpty()) emit mediaLoaded();
    else emit mediaLoadFailed(loadFailure);
  }
  // A player that reports our own pause back, and reports it (or the seek after it) again while
  // our play is on its way: the reports of our commands arrive late.
  void play() override {
    add("play");
    if (echoPauses) emit mediaPaused();
  }
  void pause() override {
    add("pause");
    if (echoPauses) emit mediaPaused();
  }
  void jumpToOffsetSec(double sec) override { add("seek " + QString::number(sec)); }
  void setGeometry(int w, int h, int x, int y) override { add(QString("geometry %1x%2+%3+%4").arg(w).arg(h).arg(x).arg(y)); }
  void setSpeedCorrection(double f) override { add("speed " + QString::number(f)); }
  void getTimeRemaining() override { add("remaining"); }
  void close() override { add("close"); }
  void askPosition() override { add("position?"); }
  bool ready() override { return isReady; }

  QStringList names() const {
    QStringList out;
    for (const Call& c : calls) out << c.what;
    return out;
  }
  const Call* find(const QString& what) const {
    for (const Call& c : calls)
      if (c.what == what) return &c;
    return nullptr;
  }
  void add(const QString& what) { calls.push_back({what, clock.elapsed()}); }

  bool isReady = true;
  bool echoPauses = false;
  QString loadFailure;
  std::vector<Call> calls;
  QElapsedTimer clock;
};

struct Asked {
  QString title;
  QString text;
};

// Answers message boxes by title (the default button otherwise) and file dialogs from lists.
class ScriptedAsker : public WindowAsker {
 public:
  std::vector<Asked> asked;
  QMap<QString, QMessageBox::StandardButton> answers;
  QStringList openFiles;   // each getOpenFileName / getOpenFileNames takes the next entry
  QStringList saveFiles;
  QStringList fileDialogs;  // the captions of the file dialogs shown

  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton,
                                      Qt::TextFormat) override {
    asked.push_back({title, text});
    return answers.value(title, defaultButton);
  }
  int choose(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
             const std::vector<std::pair<QString, QMessageBox::ButtonRole>>&) override {
    asked.push_back({title, text});
    return -1;
  }
  std::optional<QString> getText(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QColor getColor(const QColor&, QWidget*, const QString&) override { return {}; }
  // These show the platform's dialog: the window never uses them.
  QString getOpenFileName(QWidget*, const QString& caption, const QString&, const QString&) override {
    ADD_FAILURE() << "platform dialog: " << caption.toStdString();
    return {};
  }
  QStringList getOpenFileNames(QWidget*, const QString& caption, const QString&, const QString&) override {
    ADD_FAILURE() << "platform dialog: " << caption.toStdString();
    return {};
  }
  QString getSaveFileName(QWidget*, const QString& caption, const QString&, const QString&) override {
    ADD_FAILURE() << "platform dialog: " << caption.toStdString();
    return {};
  }
  QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
  // The window's file dialogs are Qt's own: they come here, are checked and answered from the
  // lists (several files of one answer are separated by line feeds).
  int exec(QDialog& dialog) override {
    auto* d = qobject_cast<QFileDialog*>(&dialog);
    if (!d) return 0;
    fileDialogs << d->windowTitle();
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog)) << d->windowTitle().toStdString();
    QStringList& answers = d->acceptMode() == QFileDialog::AcceptSave ? saveFiles : openFiles;
    if (answers.isEmpty()) return QDialog::Rejected;
    const QStringList files = answers.takeFirst().split('\n');
    QLineEdit* edit = d->findChild<QLineEdit*>("fileNameEdit");
    if (!edit) return QDialog::Rejected;
    edit->setText(files.size() == 1 ? files.first() : '"' + files.join("\" \"") + '"');
    return QDialog::Accepted;
  }
  bool openUrl(const QUrl&) override { return true; }

  int count(const QString& title) const {
    int n = 0;
    for (const Asked& a : asked) n += a.title == title;
    return n;
  }
};

// A window whose player is a FakeControl; the player program picked at construction is an
// existing executable.
struct FakeWindow {
  ScriptedAsker asker;
  FakeControl* control = nullptr;  // owned by the window
  std::unique_ptr<VideoSyncWidget> window;

  // keepDefault: start from the default mapping file as it is (otherwise it is removed first).
  explicit FakeWindow(const QString& program = standinProgram(), bool keepDefault = false) {
    if (!keepDefault) QFile::remove(VideoMapping::defaultFile());
    if (!program.isEmpty()) asker.openFiles << program;
    window = std::make_unique<VideoSyncWidget>(nullptr, &asker, [this](QWidget* parent, const QString&) {
      control = new FakeControl(parent);
      return control;
    });
    // The program picked or named in the default mapping answers off the GUI thread.
    waitForProgramVerdict();
  }
  bool waitForProgramVerdict() {
    return QTest::qWaitFor([this] { return !window->programCheckPending(); }, 30000);
  }
  ~FakeWindow() { window.reset(); }
};

// Presses the buttons of every visible progress dialog (its Cancel) at each poll while it
// lives, and tells whether it saw one.
class ProgressDialogCanceller {
 public:
  explicit ProgressDialogCanceller(int pollMs) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QProgressDialog*>(w);
        if (!d || !d->isVisible()) continue;
        sawDialog_ = true;
        for (QPushButton* b : d->findChildren<QPushButton*>()) b->click();
      }
    });
    poll_.start(pollMs);
  }
  void stop() { poll_.stop(); }
  bool sawDialog() const { return sawDialog_; }

 private:
  QTimer poll_;
  bool sawDialog_ = false;
};

}  // namespace videotest
