#pragma once
// The ready-made report forms the viewer shows: "No Report", one titled image, a titled page
// of stacked elements, a centred message and a titled text.
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "app/MultiReportElement.h"

class QImage;
class QLabel;
class Ui_EmptyReportForm;
class Ui_ImageReportForm;
class Ui_MultiReportForm;
class Ui_DummyReportForm;
class Ui_TextReportForm;

class EmptyReportForm : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyReportForm(QWidget* parent = nullptr);
  ~EmptyReportForm() override;

 private:
  Ui_EmptyReportForm* ui;
};

class ImageReportForm : public QWidget {
  Q_OBJECT
 public:
  // The image is copied into a pixmap here and not kept.
  ImageReportForm(const QString& title, const QImage* image, QWidget* parent = nullptr);
  ~ImageReportForm() override;
  // Offers to save the shown picture, proposing the title as the file name.
  void snapshot() const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Ui_ImageReportForm* ui;
  QLabel* imageLabel_ = nullptr;
};

class MultiReportForm : public QWidget {
  Q_OBJECT
 public:
  // Images are copied into pixmaps here and not kept; widgets are taken over by the page.
  MultiReportForm(const QString& title, QList<MultiReportElement>& elements, QWidget* parent = nullptr);
  ~MultiReportForm() override;
  // Puts a widget into the title bar, right of the title.
  void addTitleBarWidget(QWidget* widget);

 private:
  Ui_MultiReportForm* ui;
};

class DummyReportForm : public QWidget {
  Q_OBJECT
 public:
  explicit DummyReportForm(const QString& text, QWidget* parent = nullptr);
  ~DummyReportForm() override;

 private:
  Ui_DummyReportForm* ui;
};

class TextReportForm : public QWidget {
  Q_OBJECT
 public:
  TextReportForm(const QString& title, const QString& text, QWidget* parent = nullptr);
  ~TextReportForm() override;

 private:
  Ui_TextReportForm* ui;
};
