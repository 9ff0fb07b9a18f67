#pragma once

#include <QDialog>
#include <QString>

class AppState;
class Ui_about_dialog;

// The about window: product name and version, build date, a link to the
// notices of the open-source software used, and the maker's contact block,
// over the splash picture. Run modally by the main window; fixed size, no
// buttons (closed through the window's close control).
class about_dialog : public QDialog {
  Q_OBJECT
 public:
  about_dialog(const AppState& appState, QWidget* parent = nullptr);
  ~about_dialog() override;

  // Shows "Pendrova " and the version rebuilt from `versionText`; when that
  // text is more than plain "vX.Y.Z", the label's tool tip gives it in full.
  // The constructor calls it with this build's version.
  void setVersionText(const QString& versionText);

  // The address of the open-source notices: the folder "license" in the
  // parent of the application's folder, as a file URL.
  static QString licenseUrl();

 private:
  Ui_about_dialog* ui_;
  const AppState& appState_;
};
