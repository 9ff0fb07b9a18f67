/*
 * Keeps the latest time, selection range and region from the time hub, and redraws the sphere
 * histogram of one primary acceleration space when any of them changes. The histogram uses the
 * selection first, then the region, then the day before the current time. The interactive
 * visualisation bins the raw samples of the update's time range instead of window means. Both
 * classes share makeViewer and forEachSelectedBurst. If any burst cannot be read, the picture is
 * left as it was.
 */
#include "imu/AccSphereHistogramForm.h"

#include <QDebug>
#include <QHBoxLayout>

#include <cmath>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "imu/AccSphereHistogramViewer3dClient.h"
#include "imu/Viewer3dForm.h"
#include "model/BurstSpace.h"
#include "timeviews/time_widget.h"
#include "ui_accspherehistogramform.h"

IAccSphereHistogramHost::~IAccSphereHistogramHost() = default;

namespace {

// One day in milliseconds; the fallback range is the day that ends at the current time.
constexpr qint64 kDayMs = 86400000;
constexpr int kWindow = 10;
constexpr double kOffset = 2048.0;

// A client over a fresh tessellation and the viewer that owns it, laid into `layout`.
Viewer3dForm* makeViewer(QWidget* parent, QLayout* layout, AccSphereHistogramViewer3dClient*& client) {
  // The client pointer is taken before the move, because the viewer then owns the client. client_
  // stays valid only as long as that viewer exists.
  auto owned = std::make_unique<AccSphereHistogramViewer3dClient>(SphereHistogram::createTopology());
  client = owned.get();
  auto* viewer = new Viewer3dForm(std::move(owned), parent);
  layout->addWidget(viewer);
  return viewer;
}

// Calls f(burst, sample count) for each burst with a non-zero flag; throws when a burst
// cannot be read.
template <class F>
void forEachSelectedBurst(const BurstSpace& space, const std::vector<char>& selection, F f) {
  // A selection vector shorter than the space only visits its own length. A longer one is cut to
  // the number of bursts.
  const int bursts = std::min<int>(space.getNumBursts(), int(selection.size()));
  for (int i = 0; i < bursts; ++i) {
    if (!selection[size_t(i)]) continue;
    const BurstData* b = space.getBurstData(i);
    if (!b) throw std::runtime_error("burst " + std::to_string(i) + " could not be read");
    // Uses the smallest of the declared count and the three axis lengths, so indexing never runs
    // past any axis.
    f(*b, std::min({b->numSamples_, int(b->x_.size()), int(b->y_.size()), int(b->z_.size())}));
  }
}

}  // namespace

AccSphereHistogramForm::AccSphereHistogramForm(IAccSphereHistogramHost& host, QWidget* parent)
    : QWidget(parent), host_(host), ui_(std::make_unique<Ui::AccSphereHistogramForm>()) {
  ui_->setupUi(this);
  viewer_ = makeViewer(ui_->widgetViewer3d, ui_->horizontalLayout, client_);
}

AccSphereHistogramForm::~AccSphereHistogramForm() = default;

void AccSphereHistogramForm::receive_time(TimeClient*, qint64 timestamp) {
  // A hidden form neither stores the timestamp nor redraws. After it is shown, it works from the
  // older state until the next signal arrives.
  if (!isVisible()) return;
  std::cerr << "AccSphereHistogramForm::receive_time" << std::endl;
  hasTime_ = true;
  time_ = timestamp;
  updateInternal();
}

void AccSphereHistogramForm::receive_time_selection_range(TimeClient*, vector<time_range> segments) {
  if (!isVisible()) return;
  std::cerr << "AccSphereHistogramForm::receive_time_selection_range" << std::endl;
  // All segments are merged into one bracket: [100,200] and [50,150] give {50,200}.
  if (!segments.empty() && !segments.front().isEmpty()) {
    hasSelection_ = true;
    selection_ = segments.front();
    for (const time_range& r : segments) {
      selection_.min = std::min(selection_.min, r.min);
      selection_.max = std::max(selection_.max, r.max);
    }
  } else {
    hasSelection_ = false;
  }
  updateInternal();
}

void AccSphereHistogramForm::region_changed() {
  if (!isVisible()) return;
  std::cerr << "AccSphereHistogramForm::region_changed" << std::endl;
  time_widget* hub = host_.timeHub();
  // Without a hub, the region counts as inactive.
  hasRegion_ = hub && hub->isRegionActive;
  if (hasRegion_) region_ = hub->getTimeRange();
  updateInternal();
}

void AccSphereHistogramForm::updateInternal() {
  const std::vector<BurstSpace*> spaces = host_.primaryAccelerationSpaces();
  // With zero or several spaces, nothing is redrawn.
  if (spaces.size() != 1) return;
  time_range range;
  if (hasSelection_) {
    range = selection_;
  } else if (hasRegion_) {
    range = region_;
  } else if (hasTime_) {
    // A current time of 90,000,000 gives the range [3,600,000, 90,000,000].
    range = {time_ - kDayMs, time_};
  } else {
    return;
  }
  calculateSphereHistogram(spaces.front(), spaces.front()->getSelectedBursts({range}));
}

std::vector<Vector3> AccSphereHistogramForm::windowMeanDirections(const BurstSpace& space,
                                                                  const std::vector<char>& selection) {
  std::vector<Vector3> out;
  forEachSelectedBurst(space, selection, [&out](const BurstData& b, int n) {
    // Each window covers samples j..j+9. With n = 12, only j = 0 and 1 qualify, giving two
    // directions. A burst with 10 or fewer samples gives none.
    for (int j = 0; j + kWindow < n; ++j) {
      double sx = 0, sy = 0, sz = 0;
      for (int k = j; k < j + kWindow; ++k) {
        sx += b.x_[size_t(k)];
        sy += b.y_[size_t(k)];
        sz += b.z_[size_t(k)];
      }
      const Vector3 v{sx / 10.0 - kOffset, sy / 10.0 - kOffset, sz / 10.0 - kOffset};
      const double inv = 1 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      out.push_back({v.x * inv, v.y * inv, v.z * inv});
    }
  });
  return out;
}

void AccSphereHistogramForm::calculateSphereHistogram(BurstSpace* space, std::vector<char> selection) {
  if (!space) return;
  std::vector<Vector3> vectors;
  try {
    vectors = windowMeanDirections(*space, selection);
  } catch (const std::exception& e) {
    qWarning().noquote() << "ACC Sphere Histogram: a burst could not be read, the histogram is unchanged:"
                         << e.what();
    return;
  }
  // The vectors are only shown once every burst has been read, so a failure never leaves a
  // half-built histogram.
  showSphereHistogram(vectors, *client_, *viewer_);
}

InteractiveVisualisationAccSphereHistogram::InteractiveVisualisationAccSphereHistogram(QWidget* parent)
    : InteractiveVisualisation(parent) {
  qDebug() << "InteractiveVisualisationAccSphereHistogram::InteractiveVisualisationAccSphereHistogram";
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  viewer_ = makeViewer(this, layout, client_);
}

InteractiveVisualisationAccSphereHistogram::~InteractiveVisualisationAccSphereHistogram() = default;

QString InteractiveVisualisationAccSphereHistogram::getDialogTitle() { return QStringLiteral("ACC Sphere Histogram"); }

void InteractiveVisualisationAccSphereHistogram::pushUpdate(const InteractiveVisualisationUpdate& update) {
  qDebug() << "InteractiveVisualisationAccSphereHistogram::pushUpdate";
  // Counts every call, including those without a burst space.
  ++updateCount_;
  if (!update.burstSpace) {
    qDebug() << "no burst space";
    return;
  }
  std::vector<Vector3> vectors;
  try {
    const BurstSpace& space = *update.burstSpace;
    const std::vector<char> selection = space.getSelectedBursts({update.timeRange});
    forEachSelectedBurst(space, selection, [&vectors](const BurstData& b, int n) {
      // Raw samples are used unnormalised and without the offset removed.
      for (int k = 0; k < n; ++k) vectors.push_back({b.x_[size_t(k)], b.y_[size_t(k)], b.z_[size_t(k)]});
    });
  } catch (const std::exception& e) {
    qWarning().noquote() << "ACC Sphere Histogram: a burst could not be read, the histogram is unchanged:"
                         << e.what();
    return;
  }
  showSphereHistogram(vectors, *client_, *viewer_);
}
