/*
 * Wraps a work function that reports progress in a BackgroundJob, hands that job to a runner and
 * turns how the job ended into a return value or an exception on the caller's thread. The job
 * records the outcome in its public state and error fields, which runReportJob reads only after
 * the runner has returned.
 */
#include "reports/ReportJob.h"

#include <QApplication>
#include <QWidget>

#include <stdexcept>
#include <string>

#include "app/BackgroundProgressDialog.h"

namespace {
class WorkJob : public BackgroundJob {
 public:
  // NotRun stays when the runner returns without calling run, and runReportJob then returns false.
  enum class State { NotRun, Done, Cancelled, Failed };
  explicit WorkJob(const std::function<void(BackgroundProgress&)>& work) : work_(work) {}

  void run(BackgroundProgress& progress) override {
    try {
      work_(progress);
      state = State::Done;
    } catch (const BackgroundAbortedException&) {
      state = State::Cancelled;
    } catch (const std::exception& e) {
      state = State::Failed;
      error = e.what();
    } catch (...) {
      state = State::Failed;
      error = "unknown error";
    }
  }
  void onFinished(bool) override {}

  State state = State::NotRun;
  std::string error;

 private:
  // Refers to the caller's function, which outlives the job because the job is a local of
  // runReportJob.
  const std::function<void(BackgroundProgress&)>& work_;
};
}  // namespace

ReportJobRunner defaultReportJobRunner() {
  return [](BackgroundJob* job) { BackgroundProgressDialog::start(QApplication::activeWindow(), job, 0, 100); };
}

bool runReportJob(const ReportJobRunner& runner, const std::function<void(BackgroundProgress&)>& work) {
  WorkJob job(work);
  runner(&job);
  // Only failures carry text; a cancelled run or a run that never happened both give false.
  if (job.state == WorkJob::State::Failed) throw std::runtime_error(job.error);
  return job.state == WorkJob::State::Done;
}
