#pragma once
// Shared by the reference-table and visualisation-dialog tests: a reference file written
// into a temporary folder, and a visualisation that records every push.
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "loading/ReferenceData.h"
#include "timeviews/InteractiveVisualisation.h"

namespace refdatatest {

// Reference data read from a new file "ref<n>.csv" in `dir` with that content.
inline std::unique_ptr<ReferenceData> load(const QTemporaryDir& dir, int& n, const QByteArray& content) {
  const QString path = dir.filePath(QStringLiteral("ref%1.csv").arg(n++));
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
  f.close();
  return std::make_unique<ReferenceData>(path.toStdString());
}

struct Pushed {
  EventSpace* eventSpace;
  BurstSpace* burstSpace;
  time_range range;
};

class RecordingVisualisation : public InteractiveVisualisation {
 public:
  explicit RecordingVisualisation(std::vector<Pushed>* log) : log_(log) {}
  QString getDialogTitle() override { return QStringLiteral("Recording visualisation"); }
  void pushUpdate(const InteractiveVisualisationUpdate& u) override {
    log_->push_back({u.eventSpace, u.burstSpace, u.timeRange});
  }

 private:
  std::vector<Pushed>* log_;
};

}  // namespace refdatatest
