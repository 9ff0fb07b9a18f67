/*
 * Works out where each grouping's GPS fixes go, asks before an existing file there is replaced,
 * and hands the writing to the subclass's writeFile. exportGrouping runs planGrouping (the
 * argument checks, targetPath and the overwrite question) and then writeFile on the path it
 * returns. doExportWithDialogs wraps exportGrouping with message boxes for a null event space, the
 * overwrite question and a failed write. overwriteAll lives on the exporter object, so after one
 * "Yes, all further" every later grouping exported through the same object replaces existing files
 * without asking.
 */
#include "tabular/EventSpaceExporter.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <iostream>
#include <stdexcept>

#include "tabular/ExportFileWriter.h"
#include "tabular/ExportUtils.h"

EventSpaceExporter::EventSpaceExporter(std::string extension_) : extension(std::move(extension_)) {}
EventSpaceExporter::~EventSpaceExporter() = default;

// Builds the file name from the cleaned grouping name, then resolves it inside the folder.
// Example: name "my bird", number 2, extension ".csv" gives "my_bird-2-gps_events.csv"; any number
// of 1 or below adds no "-<number>" part.
QString EventSpaceExporter::targetPath(const QString& folder, const std::string& name, int number) const {
  // The grouping name comes from the input data: it must not choose another folder.
  const std::string fileName = ExportUtils::cleanupDataName(name) + (number > 1 ? "-" + std::to_string(number) : "") +
                               "-gps_events" + extension;
  const QString path = ExportUtils::pathInFolder(folder, QString::fromStdString(fileName));
  // An empty result means pathInFolder rejected the name; the exception carries the plain
  // folder-plus-name join so the message can still show what was meant.
  if (path.isEmpty())
    throw ExportFailedException(QDir(folder).filePath(QString::fromStdString(fileName)),
                                QStringLiteral("the name does not give a file inside the chosen folder"));
  return path;
}

QString EventSpaceExporter::planGrouping(const QString& folder, const std::string& name,
                                         const EventSpace* eventSpace, Granularity granularity,
                                         const OverwriteQuestion& ask, int number) {
  if (!eventSpace) throw std::invalid_argument("Cannot export null event space.");
  if (granularity != GPS_EVENTS) throw std::invalid_argument("Undefined granularity");
  const QString path = targetPath(folder, name, number);
  std::cerr << "exporting: " << path.toStdString() << std::endl;
  // The question comes only for a target that already exists and only while overwriteAll is unset;
  // a new file is always planned without asking.
  if (QFileInfo::exists(path) && !overwriteAll) {
    // With no question callback an existing file counts as No, so it is skipped rather than
    // replaced.
    const OverwriteAnswer answer = ask ? ask(path) : OverwriteAnswer::No;
    // The empty text is the "skip" signal: exportGrouping writes nothing and its callers see that
    // no file was written.
    if (answer == OverwriteAnswer::No) return QString();
    // Stays set for every later call on this object, which is how "Yes, all further" covers the
    // rest of a multi-grouping export.
    if (answer == OverwriteAnswer::YesAll) overwriteAll = true;
  }
  return path;
}

QString EventSpaceExporter::exportGrouping(const QString& folder, const std::string& name,
                                           const EventSpace* eventSpace, Granularity granularity, time_range range,
                                           const OverwriteQuestion& ask, int number) {
  const QString path = planGrouping(folder, name, eventSpace, granularity, ask, number);
  // planGrouping has already thrown for a null eventSpace, so a non-empty path here implies a
  // non-null pointer.
  if (!path.isEmpty()) writeFile(name, *eventSpace, range, path.toStdString());
  return path;
}

void EventSpaceExporter::doExportWithDialogs(const QString& folder, const std::string& name,
                                             const EventSpace* eventSpace, Granularity granularity, QWidget* parent,
                                             time_range range) {
  // Reported with a message box here, before exportGrouping could throw std::invalid_argument,
  // because only ExportFailedException is caught below.
  if (!eventSpace) {
    QMessageBox::warning(parent, QStringLiteral("Export failed"), QStringLiteral("Cannot export null event space."),
                         QMessageBox::Ok);
    return;
  }
  // Still thrown, not shown: the catch below does not handle std::invalid_argument.
  if (granularity != GPS_EVENTS) throw std::invalid_argument("Undefined granularity");
  // Called by planGrouping only when the target exists and overwriteAll is unset; it maps the
  // clicked button to an OverwriteAnswer.
  const auto ask = [parent](const QString& path) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("File exists"), "'" + path + "' exists. Overwrite?",
                    QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Yes"));
    box.button(QMessageBox::YesToAll)->setText(QStringLiteral("Yes, all further"));
    box.button(QMessageBox::No)->setText(QStringLiteral("No, skip this file"));
    // No as default, so pressing Enter skips the file instead of replacing it.
    box.setDefaultButton(QMessageBox::No);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Yes)) return OverwriteAnswer::Yes;
    if (box.clickedButton() == box.button(QMessageBox::YesToAll)) return OverwriteAnswer::YesAll;
    // Any other outcome, including a closed box whose clicked button matches neither Yes nor
    // YesToAll, gives No.
    return OverwriteAnswer::No;
  };
  try {
    // number keeps its default of 1, so the file name gets no "-<number>" part.
    exportGrouping(folder, name, eventSpace, granularity, range, ask);
  } catch (const ExportFailedException& e) {
    std::cerr << "EventSpaceExporter::doExport: " << e.what() << std::endl;
    // e.path() is the requested target and e.reason() the system or check text, so the user sees
    // which file failed and why.
    QMessageBox::warning(parent, QStringLiteral("Export failed"),
                         QStringLiteral("Could not write '%1':\n%2").arg(e.path(), e.reason()), QMessageBox::Ok);
  }
}
