/*
 * Tests parsing of sample project types and the local repository that holds downloaded sample
 * projects. It covers folders that carry a .tmp suffix until finalised, version tags, checks on
 * project ids, renaming of temporary and downloaded files to fixed names, and zip extraction
 * outcomes reported through signals. The fixture deletes the repository folder under the app data
 * location before and after each test, so every test starts from an empty root. Extraction can
 * finish later, so tests wait on QSignalSpy for projectDataExtracted or projectIdFailed.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <stdexcept>

#include "ZipFixture.h"
#include "projects/LocalProjectRepository.h"
#include "projects/SampleProject.h"

namespace {

void writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(text);
}

QByteArray readText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(SampleProjectTest, TypeStringsAndOptionalFiles) {
  const struct {
    const char* text;
    int type;  // -1: throws
  } cases[] = {{"cloud_scene_zip", 0}, {"movebank_csv", 1}, {"movebank_zip", 2}, {"eobs_zip", 3}, {"link", 4},
               {"Link", -1},          {"LINK", -1},        {"start", -1},        {"", -1}};
  for (const auto& c : cases) {
    if (c.type >= 0) {
      EXPECT_EQ(static_cast<int>(SampleProject::projectTypeFromString(c.text)), c.type) << c.text;
      continue;
    }
    try {
      SampleProject::projectTypeFromString(c.text);
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("No such project type: ") + c.text);
    }
  }
  // The third URL is the acceleration data and the fourth the reference data; empty or null URLs
  // count as absent.
  const SampleProject none("p", QUrl("http://h/p.csv"), QUrl(""), QUrl(), 1, 0, SampleProjectType::MovebankCsv);
  EXPECT_FALSE(none.hasAccelerationData());
  EXPECT_FALSE(none.hasReferenceData());
  const SampleProject acc("p", QUrl("http://h/p.csv"), QUrl("http://h/a.csv"), QUrl(), 1, 0, SampleProjectType::MovebankCsv);
  EXPECT_TRUE(acc.hasAccelerationData());
  EXPECT_FALSE(acc.hasReferenceData());
}

class RepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root under the data location that a repository created with "sample-projects" uses, as
    // workingFolder is checked against below.
    root_ = QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/sample-projects";
    QDir(root_).removeRecursively();
    repo_ = std::make_unique<LocalProjectRepository>("sample-projects");
  }
  void TearDown() override { QDir(root_).removeRecursively(); }
  QString path(const QString& name) const { return root_ + "/" + name; }
  bool isDir(const QString& name) const { return QDir(path(name)).exists(); }

  QString root_;
  std::unique_ptr<LocalProjectRepository> repo_;
};

TEST_F(RepositoryTest, FoldersTagsAndRegistry) {
  EXPECT_EQ(repo_->workingFolder().absolutePath(), QDir(root_).absolutePath());
  // No folder yet: a temporary one is made; with both, the final one is used.
  EXPECT_EQ(repo_->getProjectFolder("p1").absolutePath(), path("p1.tmp"));
  EXPECT_FALSE(LocalProjectRepository::isFinal(repo_->getProjectFolder("p1")));
  QDir().mkdir(path("p1"));
  EXPECT_EQ(repo_->getProjectFolder("p1").absolutePath(), path("p1"));
  EXPECT_TRUE(repo_->finalizeFolder("p1"));
  EXPECT_TRUE(isDir("p1.tmp")) << "a final project renames nothing";

  // With neither folder present, finalizeFolder leaves just the final p2.
  EXPECT_TRUE(repo_->finalizeFolder("p2"));
  EXPECT_TRUE(isDir("p2"));
  EXPECT_FALSE(isDir("p2.tmp"));

  QString name = "a.tmp.b.tmp";
  // Every ".tmp" is removed, not only a trailing one, and the argument is left unchanged.
  EXPECT_EQ(repo_->removeTempExtension(name), "a.b");
  EXPECT_EQ(name, "a.tmp.b.tmp");

  EXPECT_EQ(repo_->getVersion("p2"), 0u);
  ASSERT_TRUE(repo_->addVersionTag("p2"));
  // addVersionTag writes "4"; content that is not a number reads back as version 0.
  EXPECT_EQ(readText(path("p2/SAMPLE_VERSION")), "4");
  EXPECT_EQ(repo_->getVersion("p2"), 4u);
  writeText(path("p2/SAMPLE_VERSION"), "four");
  EXPECT_EQ(repo_->getVersion("p2"), 0u);

  writeText(path("p2/data.csv"), "x");
  // A cleanup request with true leaves the files of a final project in place.
  repo_->handleCleanupRequest("p2", true);
  EXPECT_TRUE(QFile::exists(path("p2/data.csv"))) << "a final project is not a temporary one";

  auto first = std::make_shared<SampleProject>("p3", QUrl("http://a"), QUrl(), QUrl(), 1, 0, SampleProjectType::MovebankCsv);
  auto second = std::make_shared<SampleProject>("p3", QUrl("http://b"), QUrl(), QUrl(), 1, 0, SampleProjectType::MovebankCsv);
  // A second project with the same id is not registered, and the first one is returned.
  EXPECT_EQ(repo_->addSampleProject(first), first);
  EXPECT_EQ(repo_->addSampleProject(second), first);
}

TEST_F(RepositoryTest, IdsThatCannotNameAFolderAreRefused) {
  // Empty ids, path parts, a .tmp suffix, 129 characters and a blank are all refused, and no
  // folder is made for any of them.
  for (const QString& bad : QStringList{"", "../x", "a/b", "x.tmp", QString(129, QChar('a')), "a b"}) {
    EXPECT_THROW(repo_->getProjectFolder(bad), std::runtime_error) << bad.toStdString();
  }
  EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  // Letters, digits, underscore and hyphen are accepted.
  EXPECT_NO_THROW(repo_->getProjectFolder("Az09_-"));
}

TEST_F(RepositoryTest, TemporaryFilesAndMovebankNamesAreUnified) {
  const QDir folder = repo_->getProjectFolder("mb");
  writeText(folder.filePath("a.csv.tmp"), "gps");
  writeText(folder.filePath("ref.tmp.part.tmp"), "r");
  // Every .tmp goes, so "ref.tmp.part.tmp" becomes "ref.part".
  ASSERT_TRUE(repo_->finalizeTemporaryFiles("mb"));
  EXPECT_TRUE(QFile::exists(folder.filePath("a.csv")));
  EXPECT_TRUE(QFile::exists(folder.filePath("ref.part")));
  QFile::remove(folder.filePath("ref.part"));

  writeText(folder.filePath("b.csv"), "second");
  writeText(folder.filePath("study-reference-data.csv"), "ref");
  writeText(folder.filePath("tag.acc"), "acc");
  writeText(folder.filePath("other.pdf"), "pdf");
  // Tracking data, reference data and .acc files get fixed sample_project names and other files
  // stay. Of a.csv and b.csv only one is renamed, which leaves five files.
  repo_->unifyMovebankContent("mb");
  const QStringList files = folder.entryList(QDir::Files, QDir::Name);
  EXPECT_TRUE(files.contains("sample_project_gps.txt"));
  EXPECT_TRUE(files.contains("sample_project-reference-data.csv"));
  EXPECT_TRUE(files.contains("sample_project_acc.txt"));
  EXPECT_TRUE(files.contains("other.pdf"));
  EXPECT_EQ(files.size(), 5) << files.join(",").toStdString();  // one of a.csv and b.csv stays
  EXPECT_EQ(readText(folder.filePath("sample_project-reference-data.csv")), "ref");
  EXPECT_EQ(readText(folder.filePath("sample_project_acc.txt")), "acc");

  const QDir other = repo_->getProjectFolder("plain");
  writeText(other.filePath("sample_project"), "g");
  // A file named exactly sample_project becomes the tracking data file.
  repo_->unifyMovebankContent("plain");
  EXPECT_EQ(readText(other.filePath("sample_project_gps.txt")), "g");
}

TEST_F(RepositoryTest, ExtractionOutcomesKeepOrRestoreTheProject) {
  // No archive: the loader hears of the failure.
  {
    QSignalSpy failed(repo_.get(), &LocalProjectRepository::projectIdFailed);
    // The count is checked without waiting, so the failure signal comes before unzipFile returns.
    repo_->unzipFile("none");
    EXPECT_EQ(failed.count(), 1);
  }
  // A good archive: extracted, the archive removed, the status relayed.
  {
    const QDir folder = repo_->getProjectFolder("good");
    ASSERT_TRUE(ziptest::writeZip(folder.filePath("sample_project.zip"), {{"scene/groupings.csv", "g"}}));
    QSignalSpy done(repo_.get(), &LocalProjectRepository::projectDataExtracted);
    QSignalSpy info(repo_.get(), &LocalProjectRepository::provideInfoText);
    repo_->unzipFile("good");
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(QFile::exists(folder.filePath("sample_project.zip")));
    EXPECT_EQ(readText(folder.filePath("scene/groupings.csv")), "g");
    EXPECT_TRUE(info.first().first().toString().startsWith("repository:unzip: "));
  }
  // An unsafe archive during an update: no temporary folder, no archive, the old copy back.
  {
    repo_->finalizeFolder("upd");
    writeText(path("upd/old.csv"), "old");
    // Cleanup with false moves the final folder aside to upd.bak, so the next getProjectFolder
    // gives upd.tmp.
    repo_->handleCleanupRequest("upd", false);  // what "Update" does
    EXPECT_TRUE(isDir("upd.bak"));
    const QDir tmp = repo_->getProjectFolder("upd");
    ASSERT_EQ(tmp.absolutePath(), path("upd.tmp"));
    // The entry "../evil.txt" points outside the folder; the whole archive must be refused and the
    // old folder restored from upd.bak.
    ASSERT_TRUE(ziptest::writeZip(tmp.filePath("sample_project.zip"), {{"ok.txt", "1"}, {"../evil.txt", "x"}}));
    QSignalSpy failed(repo_.get(), &LocalProjectRepository::projectIdFailed);
    repo_->unzipFile("upd");
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_FALSE(isDir("upd.tmp"));
    EXPECT_FALSE(isDir("upd.bak"));
    EXPECT_EQ(readText(path("upd/old.csv")), "old");
    EXPECT_FALSE(QFile::exists(root_ + "/evil.txt"));
  }
  // A cancelled extraction during an update: the same.
  {
    repo_->handleCleanupRequest("upd", false);
    const QDir tmp = repo_->getProjectFolder("upd");
    std::vector<std::pair<QString, QByteArray>> many;
    // 400 entries of 20000 bytes make it likely that extraction is still running at cancelProcess.
    // If it finished first, done fires and the restore checks are skipped.
    for (int i = 0; i < 400; ++i) many.push_back({QString("f%1.bin").arg(i), QByteArray(20000, char('a' + i % 26))});
    ASSERT_TRUE(ziptest::writeZip(tmp.filePath("sample_project.zip"), many));
    QSignalSpy failed(repo_.get(), &LocalProjectRepository::projectIdFailed);
    QSignalSpy done(repo_.get(), &LocalProjectRepository::projectDataExtracted);
    repo_->unzipFile("upd");
    repo_->cancelProcess();
    ASSERT_TRUE(failed.wait(10000) || done.count() == 1);
    if (done.count() == 0) {
      EXPECT_FALSE(isDir("upd.tmp"));
      EXPECT_EQ(readText(path("upd/old.csv")), "old");
    }
  }
}

}  // namespace
