/*
 * Builders for in-memory report data and two test doubles. makeTrack and makeBursts turn point
 * times or burst start times into an EventSpace or a BurstSpace. ScriptedAsker stands in for the
 * WindowAsker: it answers file and message questions from queues and logs each one.
 * RecordingRunner wraps a report job so the real progress dialog runs it, while the thread and
 * every progress value are recorded.
 */
#pragma once
// Small tracks, burst spaces and a scripted asker for the report tests.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QThread>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/BackgroundProgressDialog.h"
#include "app/WindowAsker.h"
#include "model/BurstSpace.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "model/InCoreProvider.h"
#include "reports/ReportJob.h"

namespace reporttest {

// One GPS point for makeTrack; the position defaults to 0,0, so a point can be given by time
// alone, as in {kT0}.
struct Fix {
  int64_t t;
  double lon = 0;
  double lat = 0;
};

// Each point becomes one GpsData in the given order; the name also forms the file name, so "g"
// gives "g.csv".
inline std::unique_ptr<EventSpace> makeTrack(const std::vector<Fix>& fixes, const std::string& name = "g") {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const Fix& f : fixes) events.push_back(std::make_unique<GpsData>(GpsData{f.t, f.lon, f.lat}));
  return std::make_unique<EventSpace>(events, name, name + ".csv");
}

// Bursts of `samples` samples at `hz` starting at the given times.
inline std::unique_ptr<BurstSpace> makeBursts(const std::vector<int64_t>& starts, int samples = 10, double hz = 10.0) {
  // Every burst holds `samples` values of 1.0 on each of its three axes. Worked: the default 10
  // samples at 10 Hz span 1 s, which the viewer checks rely on as a burst end of start + 1000 ms.
  std::vector<BurstData> bursts;
  std::vector<BurstIndexEntry> entries;
  for (size_t i = 0; i < starts.size(); ++i) {
    std::vector<float> v(size_t(samples), 1.0f);
    bursts.emplace_back(starts[i], hz, samples, v, v, v);
    entries.emplace_back(int(i), std::streampos(0), starts[i], hz, samples, bursts.back());
  }
  return std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(bursts), BurstSpaceType_ACC,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, "g", "acc.csv");
}

// Answers from scripts and records what was asked.
class ScriptedAsker : public WindowAsker {
 public:
  // Removed front first by both open and save questions; when empty, those questions return an
  // empty string.
  std::deque<QString> fileAnswers;                       // open and save choosers
  std::deque<QMessageBox::StandardButton> buttonAnswers;  // message boxes
  QStringList asked;                                      // "file:<caption>|<dir>" or "message:<title>|<text>"

  // Logs the question, then returns the next scripted button, or the caller's default once the
  // queue is empty, so an unscripted confirmation takes the default.
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton def,
                                      Qt::TextFormat) override {
    asked << "message:" + title + "|" + text;
    if (buttonAnswers.empty()) return def;
    const auto b = buttonAnswers.front();
    buttonAnswers.pop_front();
    return b;
  }
  // The remaining questions are not scripted: choose gives -1, getText no text, getColor a default
  // QColor, multi-file and folder choosers nothing, exec 0 and openUrl false.
  int choose(QWidget*, QMessageBox::Icon, const QString&, const QString&,
             const std::vector<std::pair<QString, QMessageBox::ButtonRole>>&) override {
    return -1;
  }
  std::optional<QString> getText(QWidget*, const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  QColor getColor(const QColor&, QWidget*, const QString&) override { return {}; }
  QString getOpenFileName(QWidget*, const QString& caption, const QString& dir, const QString&) override {
    return nextFile(caption, dir);
  }
  QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString getSaveFileName(QWidget*, const QString& caption, const QString& dir, const QString&) override {
    return nextFile(caption, dir);
  }
  QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
  int exec(QDialog&) override { return 0; }
  bool openUrl(const QUrl&) override { return false; }

 private:
  // Open and save share this one queue, so their answers are consumed in call order.
  QString nextFile(const QString& caption, const QString& dir) {
    asked << "file:" + caption + "|" + dir;
    if (fileAnswers.empty()) return {};
    const QString f = fileAnswers.front();
    fileAnswers.pop_front();
    return f;
  }
};

// Runs a report's job behind the real progress dialog and records where it ran and what
// progress it reported.
struct RecordingRunner {
  // runs counts calls, while threads and progress keep growing across runs and are never cleared.
  int runs = 0;
  std::vector<QThread*> threads;
  std::vector<int> progress;
  ReportJobRunner runner() {
    // The dialog runs a Recording object that is both the job and the progress sink. It notes the
    // current thread and passes itself to the inner job, so each progress value is logged and then
    // forwarded to the dialog's own progress.
    return [this](BackgroundJob* job) {
      ++runs;
      struct Recording : BackgroundJob, BackgroundProgress {
        BackgroundJob* inner;
        RecordingRunner* record;
        BackgroundProgress* outer = nullptr;
        Recording(BackgroundJob* j, RecordingRunner* r) : inner(j), record(r) {}
        void run(BackgroundProgress& p) override {
          record->threads.push_back(QThread::currentThread());
          // Set before the inner job starts, because every forwarding method dereferences it.
          outer = &p;
          inner->run(*this);
        }
        void onFinished(bool c) override { inner->onFinished(c); }
        bool backgroundProgressCancelled() override { return outer->backgroundProgressCancelled(); }
        void backgroundProgressSetProgress(int v) override {
          record->progress.push_back(v);
          outer->backgroundProgressSetProgress(v);
        }
        void backgroundProgressSetText(const std::string& t) override { outer->backgroundProgressSetText(t); }
      } recording(job, this);
      // recording lives on this lambda's stack, so this relies on start having finished with the
      // job before it returns; progress runs from 0 to 100.
      BackgroundProgressDialog::start(nullptr, &recording, 0, 100);
    };
  }
};

}  // namespace reporttest
