#pragma once
// Asks for the Movebank user name and password and can remember them, enciphered, in the
// settings. Reports exactly one outcome to its parent.
#include <QDialog>

#include <memory>
#include <string>

class WindowAsker;
namespace Ui {
class movebank_login;
}

class movebank_login_parent {
 public:
  virtual void login_aborted() = 0;
  virtual void login_accepted(std::string user, std::string password) = 0;

 protected:
  ~movebank_login_parent() = default;
};

class movebank_login : public QDialog {
  Q_OBJECT
 public:
  movebank_login(movebank_login_parent* parent, QWidget* widget);
  ~movebank_login() override;

  // 1 when a login was handed on, 0 otherwise. The dialog runs through the asker.
  static int create_and_exec_movebank_login(movebank_login_parent* parent, QWidget* widget, WindowAsker& asker);

 public slots:
  void on_cancelButton_clicked();
  void on_downloadButton_clicked();

 private:
  movebank_login_parent* parent_;
  std::unique_ptr<Ui::movebank_login> ui;
};
