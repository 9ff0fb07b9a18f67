#include "imu/QuatDebugForm.h"

#include <QCoreApplication>
#include <QPointer>

#include "ui_quatdebugform.h"

namespace {
QPointer<QuatDebugForm> theInstance;
bool postRoutineAdded = false;
}  // namespace

QuatDebugForm::QuatDebugForm(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::QuatDebugForm>()) {
  ui_->setupUi(this);
}

QuatDebugForm::~QuatDebugForm() = default;

void QuatDebugForm::toModel(QuatDebugParameter& p) const {
  p.swapRollAndPitch = ui_->checkBox_SwapRollAndPitch->isChecked();
  p.invertRoll = ui_->checkBox_InvertRoll->isChecked();
  p.invertPitch = ui_->checkBox_InvertPitch->isChecked();
  p.invertYaw = ui_->checkBox_InvertYaw->isChecked();
  p.rollOffset = ui_->horizontalSlider_RollOffset->value();
  p.modelRotX = ui_->horizontalSlider_RotX->value();
  p.modelRotY = ui_->horizontalSlider_RotY->value();
  p.modelRotZ = ui_->horizontalSlider_RotZ->value();
  p.worldRotX = ui_->horizontalSlider_RotX2->value();
  p.worldRotY = ui_->horizontalSlider_RotY2->value();
  p.worldRotZ = ui_->horizontalSlider_RotZ2->value();
}

QuatDebugForm* QuatDebugForm::instance() {
  if (!theInstance) {
    theInstance = new QuatDebugForm();
    // Shown from the event loop: the first user is a paint, where showing a window would
    // paint recursively.
    QMetaObject::invokeMethod(theInstance.data(), "show", Qt::QueuedConnection);
    // Runs at the start of the application object's destructor, while widgets may still
    // be deleted.
    if (!postRoutineAdded) {
      qAddPostRoutine(&QuatDebugForm::releaseInstance);
      postRoutineAdded = true;
    }
  }
  return theInstance;
}

QuatDebugForm* QuatDebugForm::existingInstance() { return theInstance; }

void QuatDebugForm::releaseInstance() { delete theInstance.data(); }
