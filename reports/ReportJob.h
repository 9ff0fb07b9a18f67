#pragma once
// Report calculations that take long on a large study run on a pool thread behind the modal
// progress dialog; a factory keeps their result for the life of the report run.
#include <functional>

#include "app/BackgroundJob.h"

// Runs a job to its end (BackgroundProgressDialog::start by default; tests put their own).
using ReportJobRunner = std::function<void(BackgroundJob* job)>;
ReportJobRunner defaultReportJobRunner();

// Runs `work` through `runner`. True when it finished, false when the user cancelled (the
// work threw BackgroundAbortedException, or the runner never ran it). A failure of the work
// is thrown again here, on the caller's thread, as std::runtime_error with its text.
bool runReportJob(const ReportJobRunner& runner, const std::function<void(BackgroundProgress&)>& work);
