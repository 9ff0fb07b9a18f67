/*
 * Login dialog that fills in stored credentials, stores or forgets them when the user goes on, and
 * reports exactly one outcome to its parent. Each button handler clears parent_ before calling it,
 * so the destructor, which reports an abort, stays silent after a button has already reported.
 */
#include "movebank/movebank_login.h"

#include "app/WindowAsker.h"
#include "app/settings.h"
#include "ui_movebank_login.h"

movebank_login::movebank_login(movebank_login_parent* parent, QWidget* widget)
    : QDialog(widget), parent_(parent), ui(std::make_unique<Ui::movebank_login>()) {
  ui->setupUi(this);
  setWindowTitle(QStringLiteral("Login on Movebank server"));
  ui->passwordLineEdit->setEchoMode(QLineEdit::Password);
  // The fields are only prefilled when credentials were stored; the checkbox then starts checked.
  settings s;
  if (s.areMBstored()) {
    ui->loginLineEdit->setText(s.getMBUsername());
    ui->passwordLineEdit->setText(s.getMBPassword());
    ui->remember_credentials->setChecked(true);
  }
}

movebank_login::~movebank_login() {
  // Closed by Escape or the window's close button: that is no login.
  if (parent_) parent_->login_aborted();
}

void movebank_login::on_downloadButton_clicked() {
  {
    // Scoped so the settings object ends before the parent is told about the login.
    settings s;
    if (ui->remember_credentials->isChecked())
      s.rememberMBCredentials(ui->loginLineEdit->text(), ui->passwordLineEdit->text());
    else
      s.forgetMBCredentials();
  }
  // Cleared first: the destructor runs after done() and would otherwise add a second,
  // contradicting login_aborted.
  movebank_login_parent* p = parent_;
  parent_ = nullptr;
  if (p) p->login_accepted(ui->loginLineEdit->text().toStdString(), ui->passwordLineEdit->text().toStdString());
  done(1);
}

void movebank_login::on_cancelButton_clicked() {
  movebank_login_parent* p = parent_;
  parent_ = nullptr;
  if (p) p->login_aborted();
  done(0);
}

int movebank_login::create_and_exec_movebank_login(movebank_login_parent* parent, QWidget* widget,
                                                   WindowAsker& asker) {
  movebank_login dialog(parent, widget);
  // Any result other than 1, such as a closed window, counts as 0.
  return asker.exec(dialog) == 1 ? 1 : 0;
}
