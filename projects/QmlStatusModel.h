#pragma once
// The status line and the progress the start page shows. Every setter notifies, also when the
// value stays the same, so the page always shows the latest report.
#include <QObject>
#include <QString>

class QmlStatusModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString infoText READ getInfoText WRITE setInfoText NOTIFY infoTextChanged)
  Q_PROPERTY(double progress READ getProgress WRITE setProgress NOTIFY progressChanged)
 public:
  explicit QmlStatusModel(QObject* parent = nullptr) : QObject(parent) {}

  QString getInfoText() const { return infoText_; }
  double getProgress() const { return progress_; }

 public slots:
  void setInfoText(const QString& text);
  void setProgress(double progress);

 signals:
  void infoTextChanged();
  void progressChanged();

 private:
  QString infoText_ = QStringLiteral("OK");
  double progress_ = 0;  // percent
};
