// The start page in the central stack: the sample-projects page over its bridge, or a label
// with the reason when the sample-project folder cannot be used.
#include <QDebug>
#include <QLabel>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStackedWidget>

#include <stdexcept>

#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "projects/QmlBridge.h"
#include "resources/PendrovaResources.h"

void MainWindow::createSamplePage() {
  qDebug() << "Init sample project widget";
  initPendrovaResources();
  try {
    qmlBridge_ = std::make_unique<QmlBridge>();
  } catch (const std::exception& e) {
    // The program runs on without the page; the label tells why it is missing.
    qWarning() << "Sample projects are unavailable:" << e.what();
    auto* label = new QLabel(tr("Sample projects are unavailable: %1").arg(QString::fromStdString(e.what())));
    label->setObjectName(QStringLiteral("samplePageUnavailable"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    setSamplePage(label);
    return;
  }
  auto* view = new QQuickWidget();
  view->setObjectName(QStringLiteral("samplePage"));
  view->rootContext()->setContextProperty(QStringLiteral("qmlBridge"), qmlBridge_.get());
  view->setSource(QUrl(QStringLiteral("qrc:qml/SampleProjects.qml")));
  for (const QQmlError& error : view->errors())
    qWarning() << "Start page:" << error.toString();
  view->setResizeMode(QQuickWidget::SizeRootObjectToView);
  view->setMaximumWidth(4096);
  view->show();
  setSamplePage(view);
  connect(qmlBridge_.get(), &QmlBridge::hideSampleView, this, &MainWindow::hideSampleView);
  connect(qmlBridge_.get(), &QmlBridge::movebankSceneReady, this, &MainWindow::open_sample_mbstudy_file);
  connect(qmlBridge_.get(), &QmlBridge::cloudSceneReady, this, &MainWindow::open_sample_cloud_scene_from_file);
}
