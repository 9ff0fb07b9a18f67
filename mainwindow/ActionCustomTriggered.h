#pragma once
// A menu action that reports its triggering together with its own text, so one handler can
// serve many rebuilt entries.
#include <QAction>
#include <QString>

class ActionCustomTriggered : public QAction {
  Q_OBJECT
 public:
  ActionCustomTriggered(const QString& text, QObject* parent);
  ~ActionCustomTriggered() override;

 signals:
  void triggered_with_text(bool checked, QString text);

 public slots:
  // Emits triggered_with_text with the action's current text.
  void normal_trigger_signal_received(bool checked);
};
