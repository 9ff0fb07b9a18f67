#include "tabular/EventSpaceKMLExporter.h"

#include <QXmlStreamWriter>

#include <iostream>

#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/Timestamp.h"
#include "model/vocabulary.h"
#include "tabular/ExportFileWriter.h"

const char* const EventSpaceKMLExporter::KML_NAMESPACE = "http://earth.google.com/kml/2.2";
const char* const EventSpaceKMLExporter::ICON_HREF = "http://maps.google.com/mapfiles/kml/paddle/wht-blank.png";

EventSpaceKMLExporter::EventSpaceKMLExporter(std::string extension_) : EventSpaceExporter(std::move(extension_)) {}
EventSpaceKMLExporter::~EventSpaceKMLExporter() = default;

void EventSpaceKMLExporter::doExport(const QString& folder, const std::string& name, const EventSpace* eventSpace,
                                     Granularity granularity, QWidget* parent, time_range range) {
  doExportWithDialogs(folder, name, eventSpace, granularity, parent, range);
}

void EventSpaceKMLExporter::writeFile(const std::string& name, const EventSpace& eventSpace, time_range range,
                                      const std::string& path) {
  doExportGPSAndEvents(name, eventSpace, range, path);
}

namespace {

constexpr int kReportEvery = 4096;

// The document's head up to the end of the style, as the stream writer formats it (one
// element per line, four blanks per level); the element that follows starts with its line
// break. Only the name is free text, and the writer escapes it.
QByteArray documentHead(const std::string& name) {
  QString head;
  QXmlStreamWriter xml(&head);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(4);
  xml.writeStartDocument(QStringLiteral("1.0"));
  xml.writeStartElement(QStringLiteral("kml"));
  xml.writeDefaultNamespace(QString::fromLatin1(EventSpaceKMLExporter::KML_NAMESPACE));
  xml.writeStartElement(QStringLiteral("Document"));
  xml.writeTextElement(QStringLiteral("name"), QString::fromStdString(name));
  xml.writeStartElement(QStringLiteral("Style"));
  xml.writeAttribute(QStringLiteral("id"), QStringLiteral("dotstyle"));
  xml.writeStartElement(QStringLiteral("IconStyle"));
  xml.writeStartElement(QStringLiteral("Icon"));
  xml.writeTextElement(QStringLiteral("href"), QString::fromLatin1(EventSpaceKMLExporter::ICON_HREF));
  xml.writeEndElement();  // Icon
  xml.writeEmptyElement(QStringLiteral("hotSpot"));
  xml.writeAttribute(QStringLiteral("x"), QStringLiteral("32"));
  xml.writeAttribute(QStringLiteral("y"), QStringLiteral("1"));
  xml.writeAttribute(QStringLiteral("xunits"), QStringLiteral("pixels"));
  xml.writeAttribute(QStringLiteral("yunits"), QStringLiteral("pixels"));
  xml.writeEndElement();  // IconStyle
  xml.writeEndElement();  // Style
  return head.toUtf8();
}

}  // namespace

void EventSpaceKMLExporter::doExportGPSAndEvents(std::string name, const EventSpace& eventSpace, time_range range,
                                                 const std::string& path) {
  try {
    ExportFileWriter file(QString::fromStdString(path));
    writeTo(file, name, eventSpace, range, nullptr);
    file.commit();
  } catch (const ExportFailedException&) {
    std::cerr << "failed to export " << path << std::endl;
    throw;
  }
}

void EventSpaceKMLExporter::writeTo(ExportFileWriter& file, const std::string& rawName, const EventSpace& eventSpace,
                                    time_range range, const FixesWalked& walked) {
  const std::string name = exportfmt::replaceByDash(rawName, ",\"");

  // Slots whose attribute is the height, matched by key so that a height column made by
  // any loader counts.
  std::vector<size_t> heightSlots;
  const auto& attributes = eventSpace.getAuxiliaryAttributes();
  for (size_t k = 0; k < attributes.size(); ++k)
    if (attributes[k]->key_ == vocabulary::height.key_) heightSlots.push_back(k);
  const auto& values = eventSpace.getAuxiliaryValues();
  const auto& valid = eventSpace.getAuxiliaryValid();

  // The placemarks go out piece by piece in the writer's layout: a whole document held in
  // memory takes several times the file's size for a study of a million fixes.
  std::string& out = file.out();
  const QByteArray head = documentHead(name);
  out.append(head.constData(), size_t(head.size()));
  const int n = eventSpace.getNumEvents();
  for (int i = 0; i < n; ++i) {
    const GpsData& fix = eventSpace.getEvent(i);
    if (fix.timestamp >= range.min && fix.timestamp <= range.max) {
      out += "\n        <Placemark>"
             "\n            <styleUrl>#dotstyle</styleUrl>"
             "\n            <TimeStamp>"
             "\n                <when>";
      out += Timestamp::printMillisToTimestampUTCQt_GE(fix.timestamp);
      out += "</when>"
             "\n            </TimeStamp>"
             "\n            <Point>"
             "\n                <coordinates>";
      exportfmt::appendFixed6(out, fix.longitude);
      out += ',';
      exportfmt::appendFixed6(out, fix.latitude);
      for (size_t k : heightSlots) {
        // An unread height must not put the point at a made-up altitude.
        if (!valid[k][size_t(i)]) continue;
        out += ',';
        exportfmt::appendFixed6(out, values[k][size_t(i)]);
      }
      out += "</coordinates>"
             "\n                <altitudeMode>absolute</altitudeMode>"
             "\n            </Point>"
             "\n        </Placemark>";
      file.flushIfLarge();
    }
    if (walked && (i + 1) % kReportEvery == 0) walked(i + 1);
  }
  out += "\n    </Document>\n</kml>\n";
  if (walked) walked(n);
}
