/*
 * Gives the time-control interface its out-of-line virtual destructor.
 */
#include "loading/StudyTimeControl.h"

IStudyTimeControl::~IStudyTimeControl() = default;
