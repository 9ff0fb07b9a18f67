#pragma once
// The parameters of one episode detection run, chosen before it starts. The three checkable
// groups (spatial, speed, interaction) pick one kind at a time: ticking one by hand unticks
// the other two; unticking leaves the others, so none may be ticked. Durations are edited in
// whole minutes and sizes in whole metres.
//
//   LocalEpisodeParameter p;                 // the defaults
//   LocalEpisodeParameterDialog dialog(nullptr);
//   dialog.toGui(p);
//   if (dialog.exec() == QDialog::Accepted) dialog.toModel(p);
#include <QDialog>

#include "timeviews/EpisodeDetection.h"

class QGroupBox;
class Ui_LocalEpisodeParameterDialog;

class LocalEpisodeParameterDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LocalEpisodeParameterDialog(QWidget* parent);
  ~LocalEpisodeParameterDialog() override;

  // Values outside a control's range are clamped by the control; the merge flag and the
  // overlap percentage are neither shown nor written back.
  void toGui(const LocalEpisodeParameter& p);
  void toModel(LocalEpisodeParameter& p) const;

 private:
  void groupClicked(QGroupBox* group, bool checked);

  Ui_LocalEpisodeParameterDialog* ui;
};
