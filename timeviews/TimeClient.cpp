/*
 * Gives TimeClient its default lifetime and registers the time events' argument types under each
 * name the signatures use.
 */
#include "timeviews/TimeClient.h"

TimeClient::TimeClient() = default;
TimeClient::~TimeClient() = default;

void registerTimeMetaTypes() {
  qRegisterMetaType<TimeClient*>("TimeClient*");
  qRegisterMetaType<std::vector<time_range>>("vector<time_range>");
  qRegisterMetaType<std::vector<time_range>>("std::vector<time_range>");
}
