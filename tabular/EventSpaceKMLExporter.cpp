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

void EventSpaceKMLExporter::doExportGPSAndEvents(std::string name, const EventSpace& eventSpace, time_range range,
                                                 const std::string& path) {
  name = exportfmt::replaceByDash(name, ",\"");

  // Slots whose attribute is the height, matched by key so that a height column made by
  // any loader counts.
  std::vector<size_t> heightSlots;
  const auto& attributes = eventSpace.getAuxiliaryAttributes();
  for (size_t k = 0; k < attributes.size(); ++k)
    if (attributes[k]->key_ == vocabulary::height.key_) heightSlots.push_back(k);
  const auto& values = eventSpace.getAuxiliaryValues();
  const auto& valid = eventSpace.getAuxiliaryValid();

  QString doc;
  QXmlStreamWriter xml(&doc);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(4);
  xml.writeStartDocument(QStringLiteral("1.0"));
  xml.writeStartElement(QStringLiteral("kml"));
  xml.writeDefaultNamespace(QString::fromLatin1(KML_NAMESPACE));
  xml.writeStartElement(QStringLiteral("Document"));
  xml.writeTextElement(QStringLiteral("name"), QString::fromStdString(name));
  xml.writeStartElement(QStringLiteral("Style"));
  xml.writeAttribute(QStringLiteral("id"), QStringLiteral("dotstyle"));
  xml.writeStartElement(QStringLiteral("IconStyle"));
  xml.writeStartElement(QStringLiteral("Icon"));
  xml.writeTextElement(QStringLiteral("href"), QString::fromLatin1(ICON_HREF));
  xml.writeEndElement();  // Icon
  xml.writeEmptyElement(QStringLiteral("hotSpot"));
  xml.writeAttribute(QStringLiteral("x"), QStringLiteral("32"));
  xml.writeAttribute(QStringLiteral("y"), QStringLiteral("1"));
  xml.writeAttribute(QStringLiteral("xunits"), QStringLiteral("pixels"));
  xml.writeAttribute(QStringLiteral("yunits"), QStringLiteral("pixels"));
  xml.writeEndElement();  // IconStyle
  xml.writeEndElement();  // Style

  std::string coords;
  const int n = eventSpace.getNumEvents();
  for (int i = 0; i < n; ++i) {
    const GpsData& fix = eventSpace.getEvent(i);
    if (fix.timestamp < range.min || fix.timestamp > range.max) continue;
    xml.writeStartElement(QStringLiteral("Placemark"));
    xml.writeTextElement(QStringLiteral("styleUrl"), QStringLiteral("#dotstyle"));
    xml.writeStartElement(QStringLiteral("TimeStamp"));
    xml.writeTextElement(QStringLiteral("when"),
                         QString::fromStdString(Timestamp::printMillisToTimestampUTCQt_GE(fix.timestamp)));
    xml.writeEndElement();  // TimeStamp
    xml.writeStartElement(QStringLiteral("Point"));
    coords.clear();
    exportfmt::appendFixed6(coords, fix.longitude);
    coords += ',';
    exportfmt::appendFixed6(coords, fix.latitude);
    for (size_t k : heightSlots) {
      // An unread height must not put the point at a made-up altitude.
      if (!valid[k][size_t(i)]) continue;
      coords += ',';
      exportfmt::appendFixed6(coords, values[k][size_t(i)]);
    }
    xml.writeTextElement(QStringLiteral("coordinates"), QString::fromLatin1(coords.data(), int(coords.size())));
    xml.writeTextElement(QStringLiteral("altitudeMode"), QStringLiteral("absolute"));
    xml.writeEndElement();  // Point
    xml.writeEndElement();  // Placemark
  }
  xml.writeEndElement();  // Document
  xml.writeEndElement();  // kml
  xml.writeEndDocument();

  try {
    ExportFileWriter file(QString::fromStdString(path));
    file.out() = doc.toUtf8().toStdString();
    file.commit();
  } catch (const ExportFailedException&) {
    std::cerr << "failed to export " << path << std::endl;
    throw;
  }
}
