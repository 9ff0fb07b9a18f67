#pragma once
// Stateless helpers shared by the exports: file-name cleanup, the save-file and result-folder
// dialogs and a two-answer question. The dialogs are modal and belong to the GUI thread.
#include <QMessageBox>
#include <QString>

#include <string>

#include "tabular/CsvField.h"

class QWidget;

class ExportUtils {
 public:
  // A suggested file name: blanks become '_', and '/', '\' and ':' are removed, so any folder
  // part is merged into the name. Everything else stays.
  static std::string cleanupFilename(const std::string& name);

  // A name from the input data (a grouping name) made fit to be one file name: as
  // cleanupFilename, and also without NUL bytes and leading dots, so it can name neither a
  // folder nor a hidden file.
  static std::string cleanupDataName(const std::string& name);

  // The native path of fileName inside folder, or an empty text when the resolved path would
  // lie outside the folder (or fileName is empty).
  static QString pathInFolder(const QString& folder, const QString& fileName);

  // Save dialog with the toolkit's own widgets, name filter "Any files (*)" and the suggested
  // name preselected; the overwrite confirmation stays on. Absent when cancelled.
  static OptionalString selectFilename(const std::string& caption, const std::string& suggestedFilename,
                                       QWidget* parent);

  // Folder dialog with the stored file-dialog history as its history list; the choice is not
  // added to it. Empty when cancelled or nothing was chosen.
  static QString userSelectResultFolder(QWidget* parent, const QString& caption);

  // Two buttons, Yes and No, labelled with the given texts. Yes only when Yes was clicked;
  // No, Escape and closing the box all give No.
  static QMessageBox::StandardButton showQuestion(QWidget* parent, const QString& title, const QString& text,
                                                  const QString& affirmativeText, const QString& negativeText,
                                                  QMessageBox::StandardButton defaultButton);
};
