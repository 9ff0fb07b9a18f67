/*
 * The real asker: a modal box with one OK button, and the prepared folder dialog run modally, its
 * result code returned.
 */
#include "map/map_form_asker.h"

#include <QFileDialog>

map_form_asker::~map_form_asker() = default;

void map_form_qt_asker::message(QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok);
  box.exec();
}

int map_form_qt_asker::exec(QFileDialog& dialog) { return dialog.exec(); }
