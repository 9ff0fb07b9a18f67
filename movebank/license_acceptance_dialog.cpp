/*
 * Builds the study-terms dialog: the terms go into a read-only view whose document refuses every
 * resource. OK stays disabled until the agree box is ticked, and the result is 1 for OK and 0 for
 * Cancel. Static helpers cut a reply body at its first zero byte and look for the known phrases.
 */
#include "movebank/license_acceptance_dialog.h"

#include <QTextDocument>

#include <iostream>

#include "app/WindowAsker.h"
#include "ui_license_acceptance_dialog.h"

namespace {
// The terms come from the network: an image or style sheet they name is never fetched,
// not even from a local file.
class NoResourceDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  // An empty QVariant for every resource type and URL leaves images and style sheets unloaded.
  QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};
}  // namespace

license_acceptance_dialog::license_acceptance_dialog(const QString& text, QWidget* widget)
    : QDialog(widget), ui(std::make_unique<Ui::license_acceptance_dialog>()) {
  ui->setupUi(this);
  // The document is installed before setText so the terms are parsed into it. It is parented to
  // the view and goes with it.
  ui->license_text->setDocument(new NoResourceDocument(ui->license_text));
  ui->license_text->setText(text);
  ui->license_text->setReadOnly(true);
  ui->ok_button->setEnabled(false);
}

license_acceptance_dialog::~license_acceptance_dialog() = default;

QString license_acceptance_dialog::textOf(const QByteArray& body) {
  // A body "abc\0xyz" gives "abc"; a body with no zero byte is used whole.
  const int zero = body.indexOf('\0');
  return QString::fromUtf8(zero < 0 ? body : body.left(zero));
}

bool license_acceptance_dialog::is_a_proper_license_text(const QByteArray& body) {
  const QString text = textOf(body);
  std::cerr << "license: " << text.toStdString() << std::endl;
  return text.contains(QLatin1String("The requested download may contain copyrighted material."),
                       Qt::CaseInsensitive) ||
         text.contains(QLatin1String("License Terms for the study"), Qt::CaseInsensitive);
}

int license_acceptance_dialog::create_and_exec_license_acceptance_dialog(const QByteArray& body, QWidget* widget,
                                                                         WindowAsker& asker) {
  license_acceptance_dialog dialog(textOf(body), widget);
  // Every result other than 1, such as 0 from Cancel or Escape, maps to 0.
  return asker.exec(dialog) == 1 ? 1 : 0;
}

void license_acceptance_dialog::on_agree_checkbox_stateChanged(int state) {
  // Unticking the box disables OK again.
  ui->ok_button->setEnabled(state == Qt::Checked);
}

void license_acceptance_dialog::on_ok_button_clicked() { done(1); }

void license_acceptance_dialog::on_cancel_button_clicked() { done(0); }
