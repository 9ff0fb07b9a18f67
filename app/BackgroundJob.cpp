/*
 * Out-of-line virtual destructor for the job interface.
 */
#include "app/BackgroundJob.h"

BackgroundJob::~BackgroundJob() = default;
