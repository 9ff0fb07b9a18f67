// "Show Event Editor": a table window over a grouping's GPS fixes, following the time hub.
#include <QWidget>

#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "timeviews/EventEditorForm.h"
#include "timeviews/EventEditorTableModel.h"

QWidget* MainWindow::showEventEditor(mbstudy* study, GuiGrouping* grouping) {
  if (!study || !grouping) return nullptr;
  EventSpace* events = nullptr;
  for (GuiSensor* s : grouping->sensors)  // with several GPS rows, the last one
    if (s->model && dynamic_cast<MbStudyGpsSensorImpl*>(s->model.get()))
      events = study->get_event_space(grouping->name);
  if (!events) return nullptr;

  auto* form = new EventEditorForm(nullptr);
  connectTimeView(form, TimeToView | TimeFromView);
  // The model reads the study's event space: it goes with its window, and the window goes
  // when the study is closed, so no editor is left reading a closed study.
  form->updateTabelModel(new EventEditorTableModel(events, form));
  registerStudyWindow(form);
  form->show();
  return form;
}
