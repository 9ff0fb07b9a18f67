/*
 * Relays an action's trigger as triggered_with_text carrying its current text, so one slot can
 * tell the entries apart.
 */
#include "mainwindow/ActionCustomTriggered.h"

ActionCustomTriggered::ActionCustomTriggered(const QString& text, QObject* parent) : QAction(text, parent) {}

ActionCustomTriggered::~ActionCustomTriggered() = default;

void ActionCustomTriggered::normal_trigger_signal_received(bool checked) { emit triggered_with_text(checked, text()); }
