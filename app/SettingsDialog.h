#pragma once
// Dialog that edits the preferences of the settings store. Nothing is stored
// before OK, and OK stores only values that pass the field validators.

#include <QDialog>
#include <QString>

class settings;
class Ui_SettingsDialog;
class QLineEdit;

class SettingsDialog : public QDialog {
  Q_OBJECT
public:
  explicit SettingsDialog(QWidget* parent = nullptr);
  ~SettingsDialog() override;

  void burst_sample_defaults();
  void loadBurstSampleSettings(settings& s);

  // The reason the last OK was refused, or "" when it was not.
  QString validationError() const;

signals:
  void settingsChanged();

public slots:
  void onSettingsOK();
  void onSettingsCancel();
  QString selectCustomWatermark();
  QString chooseEobsDMArchivePath();
  QString chooseEobsDMDecoderPath();
  void onEditMinBurstLength();
  void onEditMaxBurstLength();

private:
  // "" when every field holds a value that may be stored; otherwise the reason,
  // with the offending field in *field.
  QString validate(QLineEdit** field) const;
  void updateSpeedKmh(const QString& text);

  Ui_SettingsDialog* ui;
};
