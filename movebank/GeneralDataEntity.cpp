/*
 * Scans the download tree under the home folder, one study folder after another. Each data folder
 * that holds a known CSV and a metadata.xml becomes an entity listing its recognized data files,
 * with an identity parsed from the XML. A folder whose XML throws while being read is kept as a
 * damaged entry holding only its directory and the error text. The final list is sorted by
 * lessThan, which puts damaged entries last and orders keys that begin with a number by their
 * value.
 */
#include "movebank/GeneralDataEntity.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "movebank/abstract_element.h"

namespace {
// Tests the same six characters that isspace treats as blanks in the C locale, without depending
// on the current locale.
bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The key as the standard base-10 conversion reads its start: blanks, a sign, digits. Nothing
// when it does not begin with a number or the number does not fit in 64 bits.
std::optional<long long> leadingNumber(const std::string& key) {
  // Example: " -12ab" skips the blank, reads the sign and the digits "12", and gives -12.
  size_t i = 0;
  while (i < key.size() && isBlankChar(key[i])) ++i;
  bool negative = false;
  // Only a minus is kept, because from_chars does not accept a leading '+'; a plus sign is dropped
  // from the parsed text.
  if (i < key.size() && (key[i] == '+' || key[i] == '-')) negative = key[i++] == '-';
  size_t end = i;
  while (end < key.size() && key[end] >= '0' && key[end] <= '9') ++end;
  // Blanks or a sign with no digit after them, as in "-x", give nothing.
  if (end == i) return std::nullopt;
  const std::string digits = (negative ? "-" : "") + key.substr(i, end - i);
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Digits beyond 64 bits, such as twenty nines, make from_chars report out of range, so that key
  // sorts with the non-numeric ones.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return value;
}

QStringList plainFiles(const QDir& folder) {
  return folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
}
}  // namespace

GeneralDataEntity::~GeneralDataEntity() = default;

std::string DataId::getEntityNameOrId() const {
  // A name made only of blanks counts as blank: name " " with id "5" gives "#5".
  if (std::any_of(entityName.begin(), entityName.end(), [](char c) { return !isBlankChar(c); })) return entityName;
  return "#" + entityId;
}

std::string GeneralDataEntity::toInfoString() const {
  std::string s = "dataId: \n";
  s += " studyId=" + dataId.studyId + "\n";
  s += " studyName=" + dataId.studyName + "\n";
  s += " entityType=" + dataId.entityType + "\n";
  s += " entityId=" + dataId.entityId + "\n";
  s += " entityName=" + dataId.entityName + "\n";
  s += " entityInfo=" + dataId.entityInfo + "\n";
  s += " directoryName=" + directory.toStdString() + "\n";
  for (const QString& f : fileNames) s += "file: " + f.toStdString() + "\n";
  return s;
}

void GeneralDataEntity::readXmlMetadata(const QFileInfo& descriptor) {
  QFile file(descriptor.absoluteFilePath());
  // A descriptor that cannot be opened is only logged, and the current identity stays as it was.
  if (!file.open(QIODevice::ReadOnly)) {
    std::cerr << "Metadata file could not be open for reading: " << descriptor.absoluteFilePath().toStdString()
              << std::endl;
    return;
  }
  QDomDocument doc;
  QString error;
  int line = 0, column = 0;
  // A parse failure throws; addEntitiesFromDataDirectories turns it into a damaged entry.
  if (!doc.setContent(&file, &error, &line, &column))
    throw std::logic_error("metadata.xml is no XML document: " + error.toStdString() + " (line " +
                           std::to_string(line) + ", column " + std::to_string(column) + ")");
  const QDomElement study =
      doc.documentElement().firstChildElement(QString::fromStdString(abstract_element::MBSTUDY_XML_ELEMENT));
  // Only the study's first child element is read. A missing study element also gives a null
  // element here and ends in the throw below.
  const QDomElement entity = study.firstChildElement();
  const QString kind = entity.tagName();
  if (entity.isNull() || (kind != QLatin1String("tag") && kind != QLatin1String("individual") &&
                          kind != QLatin1String("deployment")))
    throw std::logic_error("unexpected node type");
  // Built separately and assigned last, so any throw above leaves the old identity intact; absent
  // attributes become empty strings.
  DataId id;
  id.studyId = study.attribute("id").toStdString();
  id.studyName = study.attribute("name").toStdString();
  id.entityType = kind.toStdString();
  id.entityId = entity.attribute("id").toStdString();
  id.entityName = entity.attribute("name").toStdString();
  id.entityInfo = entity.attribute("info").toStdString();
  dataId = id;
}

bool GeneralDataEntity::isAProperStudyFolder(const QFileInfo& folder) {
  return folder.isDir() && folder.fileName().startsWith(abstract_element::STUDY_PREFIX);
}

bool GeneralDataEntity::isAProperDataFolder(const QFileInfo& folder) {
  if (!folder.isDir()) return false;
  const QString name = folder.fileName();
  if (!name.startsWith(abstract_element::DEPLOYMENT_PREFIX) && !name.startsWith(abstract_element::INDIVIDUAL_PREFIX) &&
      !name.startsWith(abstract_element::TAG_PREFIX))
    return false;
  // Hidden and system files count as well. Names match case-sensitively, so "GPS.csv" does not
  // qualify a folder.
  const QStringList files = plainFiles(QDir(folder.absoluteFilePath()));
  const bool data = files.contains(abstract_element::ACC_CSV_FILE_NAME) ||
                    files.contains(abstract_element::GPS_CSV_FILE_NAME) ||
                    files.contains(abstract_element::Accessory_CSV_FILE_NAME);
  if (!data) {
    std::cerr << "No GPS/ACC/Accessory files in folder: " << folder.absoluteFilePath().toStdString() << std::endl;
    return false;
  }
  if (!files.contains(abstract_element::METADATA_XML_FILE_NAME)) {
    std::cerr << "No metadata.xml was found in folder: " << folder.absoluteFilePath().toStdString() << std::endl;
    return false;
  }
  return true;
}

void GeneralDataEntity::fillEntityFromDataDirectory(QDir& folder, GeneralDataEntity& entity) {
  // Magnetometer and orientation files are not in this list, so they are never attached.
  const QStringList loaded{abstract_element::ACC_CSV_FILE_NAME, abstract_element::GPS_CSV_FILE_NAME,
                           abstract_element::RADIOTEL_CSV_FILE_NAME, abstract_element::Accessory_CSV_FILE_NAME,
                           abstract_element::ANNOTATION2_CSV_FILE_NAME};
  // Files are visited in case-insensitive name order. If the descriptor throws, the entity is left
  // half-filled without a directory, and the caller discards it.
  for (const QString& name : plainFiles(folder)) {
    if (loaded.contains(name))
      entity.addFile(folder.absoluteFilePath(name));
    else if (name == abstract_element::METADATA_XML_FILE_NAME)
      entity.readXmlMetadata(QFileInfo(folder.absoluteFilePath(name)));
  }
  entity.setDirectory(folder.absolutePath());
}

void GeneralDataEntity::addEntitiesFromDataDirectories(QDir& studyFolder, QList<GeneralDataEntity>& out) {
  for (const QFileInfo& sub : studyFolder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (!isAProperDataFolder(sub)) continue;
    QDir dir(sub.absoluteFilePath());
    GeneralDataEntity entity;
    // Only std::logic_error is caught; any other exception ends the whole scan.
    try {
      fillEntityFromDataDirectory(dir, entity);
      out.append(entity);
    } catch (const std::logic_error& e) {
      std::cerr << "skipped folder" << sub.absoluteFilePath().toStdString() << "due to a "
                << "logic error: " << e.what() << std::endl;
      // Listed as damaged, so a download does not vanish from the list without a word.
      qWarning().noquote() << "downloaded data folder" << sub.absoluteFilePath() << "is damaged:" << e.what();
      // A damaged entry has no files and an empty identity, so it sorts by folder among the
      // damaged ones.
      GeneralDataEntity damaged;
      damaged.setDirectory(sub.absoluteFilePath());
      damaged.damage = QString::fromStdString(e.what());
      out.append(damaged);
    }
  }
}

void GeneralDataEntity::addEntitiesFromStudyDirectories(QDir& downloadFolder, QList<GeneralDataEntity>& out) {
  for (const QFileInfo& sub : downloadFolder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (!isAProperStudyFolder(sub)) continue;
    QDir dir(sub.absoluteFilePath());
    addEntitiesFromDataDirectories(dir, out);
  }
}

QList<GeneralDataEntity> GeneralDataEntity::getAllDownloadedDataFromDefaultMovebankFolder() {
  QList<GeneralDataEntity> out;
  QDir folder(abstract_element::getMovebankDefaultFolderPath());
  // A missing download folder gives an empty list.
  if (!folder.exists()) {
    std::cerr << "No data found" << std::endl;
    return out;
  }
  addEntitiesFromStudyDirectories(folder, out);
  // std::sort is not stable, so entries equal under lessThan (same study name and same key text)
  // may come out in either order.
  std::sort(out.begin(), out.end(), &GeneralDataEntity::lessThan);
  return out;
}

// Damaged folders last; study names byte-wise; within a study, keys that begin with a number (in 64 bits) come
// first, by value and then by text; all other keys byte-wise. A total order, so the sort is
// well defined whatever the names.
bool GeneralDataEntity::lessThan(const GeneralDataEntity& left, const GeneralDataEntity& right) {
  // Damaged folders after the readable ones, by folder.
  if (left.isDamaged() != right.isDamaged()) return right.isDamaged();
  if (left.isDamaged()) return left.directory < right.directory;
  if (left.dataId.studyName != right.dataId.studyName) return left.dataId.studyName < right.dataId.studyName;
  // A blank name gives a key like "#12", which starts with '#' and so never counts as numeric.
  const std::string l = left.dataId.getEntityNameOrId(), r = right.dataId.getEntityNameOrId();
  const std::optional<long long> ln = leadingNumber(l), rn = leadingNumber(r);
  // Both keys numeric: "9" comes before "10" by value; "007" and "7" have equal values, so text
  // decides and "007" comes first.
  if (ln && rn) return *ln != *rn ? *ln < *rn : l < r;
  // When only one key is numeric, it goes first: "3 geese" comes before "Alba".
  if (ln || rn) return ln.has_value();
  return l < r;
}
