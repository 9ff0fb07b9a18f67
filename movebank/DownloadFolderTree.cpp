/*
 * Maps a study and one of its entities to that entity's folder in the download tree, and writes
 * that folder's descriptor file as XML. Writing first makes sure the folder exists. It then
 * streams a metadata element that holds a study element carrying the study's attributes, which in
 * turn holds an empty element named by the entity's kind and carrying the entity's attributes.
 */
#include "movebank/DownloadFolderTree.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include "movebank/abstract_element.h"

namespace {
// A kind that is neither the individual nor the deployment element, including an unknown one,
// falls through to the tag folder.
QString entityFolder(const movebank_study& study, const entity_id& entity) {
  if (entity.kind == abstract_element::INDIVIDUAL_XML_ELEMENT)
    return abstract_element::getIndividualDefaultFolderPath(study.id, entity.id);
  if (entity.kind == abstract_element::DEPLOYMENT_XML_ELEMENT)
    return abstract_element::getDeploymentDefaultFolderPath(study.id, entity.id);
  return abstract_element::getTagDefaultFolderPath(study.id, entity.id);
}
}  // namespace

QString getAndCreateDownloadFolderIfNecessary(const movebank_study& study, const entity_id& entity) {
  const QString folder = entityFolder(study, entity);
  // mkpath also creates any missing parent folders of the entity folder.
  if (!QDir(folder).exists()) QDir().mkpath(folder);
  return folder;
}

bool writeMetadataFile(const movebank_study& study, const entity_id& entity, QString* error) {
  const QString folder = getAndCreateDownloadFolderIfNecessary(study, entity);
  // The name is resolved to an absolute path; QSaveFile writes to a temporary file and only
  // replaces the target on commit.
  QSaveFile file(QFileInfo(folder + "/" + abstract_element::METADATA_XML_FILE_NAME).absoluteFilePath());
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  QXmlStreamWriter writer(&file);
  writer.setAutoFormatting(true);
  writer.writeStartDocument(QStringLiteral("1.0"));
  writer.writeStartElement(QString::fromStdString(abstract_element::METADATA_XML_ELEMENT));
  writer.writeStartElement(QString::fromStdString(abstract_element::MBSTUDY_XML_ELEMENT));
  study.addAttributesToElement(writer);
  // Written while the study element is still open, so the entity becomes the study's empty child
  // element.
  writer.writeEmptyElement(QString::fromStdString(entity.kind));
  entity.addAttributesToElement(writer);
  // writeEndDocument closes the study and metadata elements that are still open, so no end-element
  // calls are needed.
  writer.writeEndDocument();
  // hasError covers failures while streaming the XML; flush pushes out buffered bytes so a write
  // error shows before commit. cancelWriting makes sure nothing replaces the target.
  if (writer.hasError() || !file.flush()) {
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  // commit is the step that replaces the target file, and it can still fail after every write has
  // succeeded.
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
