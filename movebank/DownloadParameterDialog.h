#pragma once
// What to fetch in a download by tag, individual or deployment: the complete data (optionally
// in chunks), only the updates, or a date range; and whether files may be overwritten.
#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class DownloadParameterDialog;
}

struct DownloadParameters {
  bool downloadCompleteData = true;
  bool enableChunkDownload = false;
  bool downloadUpdates = false;
  bool overwriteExisting = false;
  bool downloadRestrictedByDateRange = false;
  long long startTimestamp = -1;  // midnight UTC of the first day, ms; -1: none
  long long endTimestamp = -1;    // midnight UTC of the last day, ms; -1: none
};

class DownloadParameterDialog : public QDialog {
  Q_OBJECT
 public:
  explicit DownloadParameterDialog(QWidget* parent = nullptr);
  ~DownloadParameterDialog() override;

  void fromModel(const DownloadParameters& model);
  DownloadParameters toModel() const;
  // The quick ranges read "now" from here (local time); tests fix it.
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

 public slots:
  void checkAndAssignStartDate();
  void checkAndAssignEndDate();

 private:
  void quickRange(int days, const char* name);
  // An empty field removes its bound; a non-empty invalid one turns red and keeps the last date.
  void checkAndAssign(class QLineEdit* field, QString& stored);
  static long long dayStartUtc(const QString& text);

  std::unique_ptr<Ui::DownloadParameterDialog> ui;
  QString startText_;
  QString endText_;
  const QString validStyle_ = QStringLiteral("color: black;");
  const QString invalidStyle_ = QStringLiteral("color: red;");
  std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
};
