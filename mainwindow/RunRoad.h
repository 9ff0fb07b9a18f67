#pragma once
// The roads are slots: a failure that escapes them (a settings or loader error) is reported,
// never thrown into the event loop.
#include <QString>

#include <exception>
#include <iostream>

#include "mainwindow/MainWindow.h"

template <class F>
void runRoad(MainWindow& window, const char* road, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    std::cerr << road << ": " << e.what() << std::endl;
    window.warningPopup(MainWindow::tr("Open failed"), QString::fromLocal8Bit(e.what()));
  }
}
