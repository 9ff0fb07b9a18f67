#pragma once
// "Quat Debug": the orientation window shared by every sphere-histogram view of the
// process. Its "Model Rotation" sliders (45° a step) turn the sphere at the next repaint.
#include <QWidget>

#include <memory>

namespace Ui {
class QuatDebugForm;
}

struct QuatDebugParameter {
  bool swapRollAndPitch = true, invertRoll = true, invertPitch = true, invertYaw = true;
  double rollOffset = 0;
  double modelRotX = 0, modelRotY = 0, modelRotZ = 90;
  double worldRotX = -90, worldRotY = 0, worldRotZ = 0;
};

class QuatDebugForm : public QWidget {
  Q_OBJECT
 public:
  explicit QuatDebugForm(QWidget* parent = nullptr);
  ~QuatDebugForm() override;

  void toModel(QuatDebugParameter& p) const;

  // The one window of the process, created on first use (top level, shown once the event loop runs). It is deleted
  // when the application object goes away.
  static QuatDebugForm* instance();
  // The window if one exists, without creating it.
  static QuatDebugForm* existingInstance();
  // Deletes the window; the next instance() makes a new one.
  static void releaseInstance();

 private:
  std::unique_ptr<Ui::QuatDebugForm> ui_;
};
