#pragma once

// Start-up object of the widget library: registers the library's own
// resources (the icon font) and loads the icon font into the application's
// font database. Create one after the QApplication exists and keep it for
// the life of the program; its destructor leaves everything registered.
class OzkWidgets {
 public:
  OzkWidgets();
  ~OzkWidgets();

  // Adds ":/resources/fontawesome.ttf" to the application fonts. A missing or
  // empty file is reported as a debug message only.
  void loadFontAwesome();
};
