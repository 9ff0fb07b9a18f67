#pragma once
// Shows a study's terms of use that Movebank sent instead of data, and lets the user
// accept them. The text is shown formatted, but nothing it names is ever loaded.
#include <QByteArray>
#include <QDialog>

#include <memory>

class WindowAsker;
namespace Ui {
class license_acceptance_dialog;
}

class license_acceptance_dialog : public QDialog {
  Q_OBJECT
 public:
  license_acceptance_dialog(const QString& text, QWidget* widget);
  ~license_acceptance_dialog() override;

  // The body up to its first zero byte holds one of the two phrases of Movebank's terms.
  static bool is_a_proper_license_text(const QByteArray& body);
  // 1 when the terms were accepted, 0 otherwise.
  static int create_and_exec_license_acceptance_dialog(const QByteArray& body, QWidget* widget, WindowAsker& asker);
  static QString textOf(const QByteArray& body);

 public slots:
  void on_cancel_button_clicked();
  void on_ok_button_clicked();
  void on_agree_checkbox_stateChanged(int state);

 private:
  std::unique_ptr<Ui::license_acceptance_dialog> ui;
};
