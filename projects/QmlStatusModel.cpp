/*
 * Each setter stores its value and always emits its change signal.
 */
#include "projects/QmlStatusModel.h"

void QmlStatusModel::setInfoText(const QString& text) {
  infoText_ = text;
  emit infoTextChanged();
}

void QmlStatusModel::setProgress(double progress) {
  progress_ = progress;
  emit progressChanged();
}
