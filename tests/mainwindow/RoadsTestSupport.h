#pragma once
// A window whose dialogs answer as a test says, and whose loads are recorded instead of run
// (unless a test wants the real loader).
#include <QStringList>

#include <deque>
#include <vector>

#include "WindowFixture.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/MbStudyRequest.h"

// Message boxes take the next queued answer (their default button when none is queued); the
// file dialog returns `files`; modal dialogs end with `execResult`.
class AnsweringAsker : public RecordingAsker {
 public:
  using RecordingAsker::RecordingAsker;
  std::deque<QMessageBox::StandardButton> answers;
  QStringList files;
  int execResult = QDialog::Accepted;
  std::optional<QString> text;
  QColor color;

  QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton, Qt::TextFormat format) override {
    RecordingAsker::message(parent, icon, title, text, buttons, defaultButton, format);
    if (answers.empty()) return defaultButton;
    const QMessageBox::StandardButton a = answers.front();
    answers.pop_front();
    return a;
  }
  QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return files; }
  int exec(QDialog& dialog) override {
    dialogs->push_back(QString::fromLatin1(dialog.metaObject()->className()));
    return execResult;
  }
  std::optional<QString> getText(QWidget*, const QString&, const QString&, const QString&) override { return text; }
  QColor getColor(const QColor&, QWidget*, const QString&) override { return color; }
};

struct StartedLoad {
  std::vector<LoaderFile> files;
  LoaderMbstudyParameters parameters;
  LoadProjectContext context;
};

class RoadsTest : public WindowTest {
 protected:
  // A window with the answering asker; loads are recorded unless `realLoads`.
  MainWindow& makeRoadsWindow(bool realLoads = false) {
    MainWindow& w = makeWindow();
    auto a = std::make_unique<AnsweringAsker>(&messages, &dialogs, &urls);
    asker = a.get();
    w.setAsker(std::move(a));
    if (!realLoads)
      w.setLoaderStarter([this](const std::vector<LoaderFile>& files, const LoaderMbstudyParameters& p,
                                const LoadProjectContext& c) { loads.push_back({files, p, c}); });
    return w;
  }
  // Opens an in-memory study as a finished load would.
  void openStudy(std::unique_ptr<mbstudy> study, bool savingEnabled = true) {
    LoadProjectContext context;
    context.enableAnnotationsModification = true;
    context.enableAnnotationsSaving = savingEnabled;
    window->onOpenGui(std::move(study), nullptr, context);
  }
  std::vector<QString> messageTitles() const {
    std::vector<QString> t;
    for (const AskedMessage& m : messages) t.push_back(m.title);
    return t;
  }

  AnsweringAsker* asker = nullptr;
  std::vector<StartedLoad> loads;
};
