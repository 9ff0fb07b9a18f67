#pragma once
// Shared helpers for the test programs.
#include <QString>

namespace testenv {
// The temporary folder that stands in for the home folder of this test run.
QString homeDir();
}
