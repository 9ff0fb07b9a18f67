/*
 * Only the out-of-line destructor, which logs the object's end.
 */
#include "video/AbstractMediaControl.h"

#include <QDebug>

AbstractMediaControl::~AbstractMediaControl() { qDebug() << "~AbstractMediaControl"; }
