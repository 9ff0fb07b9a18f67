/*
 * Builds the report forms from their designer layouts, and each form deletes its generated ui
 * object in its destructor. Text goes into mouse-selectable labels. Images are copied into pixmaps
 * on labels placed in a scroll area, which takes over those widgets. Right-clicking a shown
 * picture opens MultiReportElement's save dialog for that picture.
 */
#include "reports/ReportForms.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui_DummyReportForm.h"
#include "ui_EmptyReportForm.h"
#include "ui_ImageReportForm.h"
#include "ui_MultiReportForm.h"
#include "ui_TextReportForm.h"

namespace {
QLabel* selectableLabel(const QString& text) {
  // Made without a parent; the layout or scroll area it is put into becomes its owner.
  auto* label = new QLabel(text);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}
}  // namespace

EmptyReportForm::EmptyReportForm(QWidget* parent) : QWidget(parent), ui(new Ui_EmptyReportForm) {
  ui->setupUi(this);
}
EmptyReportForm::~EmptyReportForm() { delete ui; }

ImageReportForm::ImageReportForm(const QString& title, const QImage* image, QWidget* parent)
    : QWidget(parent), ui(new Ui_ImageReportForm) {
  ui->setupUi(this);
  ui->label_ReportTitle->setText(title);
  imageLabel_ = new QLabel;
  // A null image leaves an empty label.
  if (image) imageLabel_->setPixmap(QPixmap::fromImage(*image));
  ui->scrollArea->setWidget(imageLabel_);
}
ImageReportForm::~ImageReportForm() { delete ui; }

void ImageReportForm::snapshot() const {
  const QPixmap picture = imageLabel_->pixmap(Qt::ReturnByValue);
  // The picture is copied out of the label. The cast only supplies the dialog's parent, which must
  // be a non-const widget.
  MultiReportElement::saveDialog(ui->label_ReportTitle->text(), &picture, const_cast<ImageReportForm*>(this));
}

void ImageReportForm::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    snapshot();
    event->accept();
    return;
  }
  // Other buttons keep the base widget's handling.
  QWidget::mouseReleaseEvent(event);
}

MultiReportForm::MultiReportForm(const QString& title, QList<MultiReportElement>& elements, QWidget* parent)
    : QWidget(parent), ui(new Ui_MultiReportForm) {
  ui->setupUi(this);
  ui->label_ReportTitle->setText(title);
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // Each element adds its text, then its picture, then its widget, skipping the parts it lacks.
  for (const MultiReportElement& e : elements) {
    if (!e.text.isEmpty()) layout->addWidget(selectableLabel(e.text));
    if (e.image) {
      auto* label = new QLabel;
      label->setPixmap(QPixmap::fromImage(*e.image));
      label->setContextMenuPolicy(Qt::CustomContextMenu);
      // The label is the connection's context, so the connection ends with the label. The proposed
      // file name is fixed, not the report title.
      connect(label, &QLabel::customContextMenuRequested, label, [label] {
        const QPixmap picture = label->pixmap(Qt::ReturnByValue);
        MultiReportElement::saveDialog(QStringLiteral("report-item"), &picture, label);
      });
      layout->addWidget(label);
    }
    if (e.widget) layout->addWidget(e.widget);
  }
  ui->scrollArea->setWidget(page);
}
MultiReportForm::~MultiReportForm() { delete ui; }

void MultiReportForm::addTitleBarWidget(QWidget* widget) { ui->layout_TitleBarExtra->addWidget(widget); }

DummyReportForm::DummyReportForm(const QString& text, QWidget* parent) : QWidget(parent), ui(new Ui_DummyReportForm) {
  ui->setupUi(this);
  ui->label->setText(text);
}
DummyReportForm::~DummyReportForm() { delete ui; }

TextReportForm::TextReportForm(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent), ui(new Ui_TextReportForm) {
  ui->setupUi(this);
  ui->label_ReportTitle->setText(title);
  ui->scrollArea->setWidget(selectableLabel(text));
}
TextReportForm::~TextReportForm() { delete ui; }
