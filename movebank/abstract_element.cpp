/*
 * Defines the folder and file names of the download tree and builds paths under the home folder
 * from study and entity ids. It also gives the study, tag, individual and deployment records their
 * display strings and XML attributes. Every attribute writer goes through writeAttribute, which
 * converts std::string values as UTF-8, and timestamps print as UTC text through the Timestamp
 * helper. Deployment labels are computed once in the constructor, so later changes to the name or
 * ids do not update them.
 */
#include "movebank/abstract_element.h"

#include <QDir>
#include <QXmlStreamWriter>

#include "model/Timestamp.h"

abstract_element::~abstract_element() = default;

// These prefixes are used both to build paths below and to recognize folders when downloads are
// scanned.
const QString abstract_element::STUDY_PREFIX = QStringLiteral("study-");
const QString abstract_element::TAG_PREFIX = QStringLiteral("tag-");
const QString abstract_element::INDIVIDUAL_PREFIX = QStringLiteral("individual-");
const QString abstract_element::DEPLOYMENT_PREFIX = QStringLiteral("deployment-");
// Exact file names; a data folder is matched against them case-sensitively.
const QString abstract_element::GPS_CSV_FILE_NAME = QStringLiteral("gps.csv");
const QString abstract_element::ACC_CSV_FILE_NAME = QStringLiteral("acc.csv");
const QString abstract_element::Magnetometer_CSV_FILE_NAME = QStringLiteral("magnetic.csv");
const QString abstract_element::Orientation_CSV_FILE_NAME = QStringLiteral("quat.csv");
const QString abstract_element::Accessory_CSV_FILE_NAME = QStringLiteral("accessory.csv");
const QString abstract_element::RADIOTEL_CSV_FILE_NAME = QStringLiteral("radiotel.csv");
const QString abstract_element::ANNOTATION2_CSV_FILE_NAME = QStringLiteral("annotation2.csv");
const QString abstract_element::METADATA_XML_FILE_NAME = QStringLiteral("metadata.xml");
// Element and attribute names of metadata.xml.
const std::string abstract_element::METADATA_XML_ELEMENT = "metadata";
const std::string abstract_element::MBSTUDY_XML_ELEMENT = "study";
const std::string abstract_element::TAG_XML_ELEMENT = "tag";
const std::string abstract_element::INDIVIDUAL_XML_ELEMENT = "individual";
const std::string abstract_element::DEPLOYMENT_XML_ELEMENT = "deployment";
const std::string abstract_element::ID_XML_ELEMENT = "id";
const std::string abstract_element::NAME_XML_ELEMENT = "name";
const std::string abstract_element::INFO_XML_ELEMENT = "info";

QString abstract_element::getMovebankDefaultFolderPath() {
  // The path has no trailing slash; each caller below adds "/" itself.
  return QDir::homePath() + QStringLiteral("/movebank_downloads");
}
QString abstract_element::getStudyDefaultFolderPath(long long studyId) {
  // Example: study 42 gives "<home>/movebank_downloads/study-42".
  return getMovebankDefaultFolderPath() + "/" + STUDY_PREFIX + QString::number(studyId);
}
QString abstract_element::getTagDefaultFolderPath(long long studyId, long long tagId) {
  // Example: study 42, tag 7 gives ".../study-42/tag-7"; individuals and deployments follow the
  // same pattern with their own prefix.
  return getStudyDefaultFolderPath(studyId) + "/" + TAG_PREFIX + QString::number(tagId);
}
QString abstract_element::getIndividualDefaultFolderPath(long long studyId, long long individualId) {
  return getStudyDefaultFolderPath(studyId) + "/" + INDIVIDUAL_PREFIX + QString::number(individualId);
}
QString abstract_element::getDeploymentDefaultFolderPath(long long studyId, long long deploymentId) {
  return getStudyDefaultFolderPath(studyId) + "/" + DEPLOYMENT_PREFIX + QString::number(deploymentId);
}

namespace {
void writeAttribute(QXmlStreamWriter& w, const std::string& name, const std::string& value) {
  // Both strings are taken as UTF-8 bytes.
  w.writeAttribute(QString::fromUtf8(name.c_str()), QString::fromUtf8(value.c_str()));
}
void writeIdAndName(QXmlStreamWriter& w, long long id, const std::string& name) {
  // The id goes into the attribute as decimal text, so 42 becomes "42".
  writeAttribute(w, abstract_element::ID_XML_ELEMENT, std::to_string(id));
  writeAttribute(w, abstract_element::NAME_XML_ELEMENT, name);
}
std::string timeText(long long t) { return Timestamp::printMillisToTimestampUTCQt(t); }
}  // namespace

movebank_study::movebank_study(std::string n, long long i, long long first, long long last)
    : name(std::move(n)), id(i), first_location_time(first), last_location_time(last) {}

std::string movebank_study::toString() const { return "Study{name=" + name + ", id=" + std::to_string(id) + "}"; }

std::string movebank_study::toPrettyString() const {
  // Negative times, the -1 default among them, print as "NA".
  const std::string first = first_location_time < 0 ? "NA" : timeText(first_location_time);
  const std::string last = last_location_time < 0 ? "NA" : timeText(last_location_time);
  // Layout example: name, then "\n\tID: #42", then "\n\tdeployments: NA to NA" when both times are
  // unknown.
  return name + "\n\tID: #" + std::to_string(id) + "\n\tdeployments: " + first + " to " + last;
}

void movebank_study::addAttributesToElement(QXmlStreamWriter& writer) const { writeIdAndName(writer, id, name); }

entity_id::entity_id(std::string k, long long i, std::string n, std::vector<entity_sensor_events_info> infos)
    : kind(std::move(k)), name(std::move(n)), id(i), sensor_event_infos(std::move(infos)) {}

std::string entity_id::toString() const {
  return kind + " ID{name=" + name + ", id=" + std::to_string(id) + "}";
}

std::string entity_id::toPrettySensorEventInfosString() const {
  std::string out;
  // Each sensor summary is bracketed and followed by a space; an empty vector gives an empty
  // string.
  for (const entity_sensor_events_info& i : sensor_event_infos)
    out += "[" + i.sensor_type_name + " " + timeText(i.timestamp_start) + " - " + timeText(i.timestamp_end) +
           ", n=" + std::to_string(i.number_of_events) + "] ";
  return out;
}

// The kind "tag" is the word toString prints before " ID", as in "tag ID{name=X, id=7}".
tag_id::tag_id(long long i, std::string n, std::vector<entity_sensor_events_info> infos)
    : entity_id("tag", i, std::move(n), std::move(infos)) {}
std::string tag_id::toPrettyString() const {
  return name + " (#" + std::to_string(id) + ") " + toPrettySensorEventInfosString();
}
void tag_id::addAttributesToElement(QXmlStreamWriter& writer) const { writeIdAndName(writer, id, name); }

individual_id::individual_id(long long i, std::string n, std::vector<entity_sensor_events_info> infos)
    : entity_id("individual", i, std::move(n), std::move(infos)) {}
std::string individual_id::toPrettyString() const {
  return name + " (#" + std::to_string(id) + ") " + toPrettySensorEventInfosString();
}
void individual_id::addAttributesToElement(QXmlStreamWriter& writer) const { writeIdAndName(writer, id, name); }

deployment_id::deployment_id(long long i, std::string n, long long tagId, long long individualId,
                             std::string deployOn, std::string deployOff, std::string individualLocalIdentifier,
                             std::string tagLocalIdentifier, const std::vector<entity_sensor_events_info>& infos)
    : entity_id("deployment", i, std::move(n), infos),
      deployed_tag_id(tagId),
      deployed_individual_id(individualId),
      deploy_on(std::move(deployOn)),
      deploy_off(std::move(deployOff)) {
  // Example: an empty name with id 7 gives "#7"; the name "Bird" gives "Bird (#7)".
  display_name = name.empty() ? "#" + std::to_string(id) : name + " (#" + std::to_string(id) + ")";
  // Without a local identifier, the animal falls back to "#" and the individual id; the tag label
  // below works the same way with the tag id.
  animal_label = individualLocalIdentifier.empty() ? "#" + std::to_string(deployed_individual_id)
                                                   : individualLocalIdentifier;
  tag_label = tagLocalIdentifier.empty() ? "#" + std::to_string(deployed_tag_id) : tagLocalIdentifier;
}

std::string deployment_id::toPrettyString() const {
  return display_name + " (Tag: " + tag_label + ", Animal: " + animal_label + ", Deploy on: " + deploy_on +
         ", Deploy off: " + deploy_off + ") " + toPrettySensorEventInfosString();
}

void deployment_id::addAttributesToElement(QXmlStreamWriter& writer) const {
  writeIdAndName(writer, id, name);
  std::string info;
  // With both bounds set, info is " from=<on> to=<off>", including the leading space.
  if (!deploy_on.empty()) info += " from=" + deploy_on;
  if (!deploy_off.empty()) info += " to=" + deploy_off;
  // The info attribute is written even when both bounds are empty.
  writeAttribute(writer, INFO_XML_ELEMENT, info);
}

const mb_download_chunk_dl_parameters* mb_download_parameters::findChunkParametersBySensorTypeName(
    const std::string& name) const {
  // Returns the first exact match; the pointer points into chunk_parameters.
  for (const mb_download_chunk_dl_parameters& p : chunk_parameters)
    if (p.sensor_type_name == name) return &p;
  return nullptr;
}
