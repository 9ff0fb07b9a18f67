// "Add Shape File" and "Clear Raster/Vector Overlays" in a real window offscreen: the overlay on
// the map, its branch of the study tree, timed placemarks widening the time range, and the
// warnings for files that cannot be shown.
#include <QAbstractItemModel>
#include <QAction>
#include <QFile>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "BackgroundJobWatch.h"
#include "OverlayActionTestSupport.h"
#include "app/AppState.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/map_widget.h"
#include "timeviews/time_widget.h"

namespace {

// Each test calls makeWindow itself, then feeds files through add; OverlayActionTest provides the
// window, the recording asker, messages, topRows, tmp and cancellingRunner used below.
class GeometryOverlayAction : public OverlayActionTest {
 protected:
  // Triggers the Shape File action with file as the name the asker hands back; an empty QString is
  // how the tests below cancel the file dialog.
  void add(const QString& file) { trigger(window->form()->action_add_ShapeFile_overlay_layer, file); }
};

// PENDROVA_TEST_DATA_DIR must expand to a string literal, since it is joined to "/geodata/" by
// literal concatenation before name is appended to the QString.
QString fixture(const char* name) { return QStringLiteral(PENDROVA_TEST_DATA_DIR "/geodata/") + name; }

TEST_F(GeometryOverlayAction, AddsTheOverlayWithItsBranchAndClearsIt) {
  makeWindow();
  add(fixture("points.shp"));
  // Only the start of the filter is fixed: the combined entry for all four extensions comes first,
  // then the shape file entry, and later entries may change freely.
  EXPECT_TRUE(asker().filter.startsWith("Supported geometry files (*.kml *.shp *.csv *.geojson);;Shape files (*.shp)"));
  ASSERT_EQ(appState.layerEntries.size(), 1u);
  EXPECT_EQ(window->getMapWidget()->baseLayerOverlays().size(), 1u);
  ASSERT_TRUE(topRows().contains("points.shp (Vector Layer)"));
  QTreeWidgetItem* row = window->form()->treeWidget->topLevelItem(topRows().indexOf("points.shp (Vector Layer)"));
  // The layer's row holds exactly two children in this order: the fields branch, then the shapes
  // branch.
  ASSERT_EQ(row->childCount(), 2);
  QTreeWidgetItem* fields = row->child(0);
  EXPECT_EQ(fields->text(0), "Fields (n=3)");
  ASSERT_EQ(fields->childCount(), 3);
  EXPECT_EQ(fields->child(1)->text(0), "count (3 unique values)");
  EXPECT_FALSE(fields->child(1)->isExpanded());
  // Within the "count" field the NULL value sorts first and shows as an empty text, ahead of -12.
  EXPECT_EQ(fields->child(1)->child(0)->text(0), "");  // the NULL value
  EXPECT_EQ(fields->child(1)->child(1)->text(0), "-12");
  QTreeWidgetItem* shapes = row->child(1);
  EXPECT_EQ(shapes->text(0), "Shapes (n=3)");
  EXPECT_EQ(shapes->child(0)->text(0), " [Point]");
  EXPECT_TRUE(messages.empty());

  add(fixture("polygons-4326.shp"));
  EXPECT_EQ(appState.layerEntries.size(), 2u);
  // The GeoTiff clear action also takes out the shape file layers: layer entries, map overlays and
  // the tree row all go.
  window->form()->action_remove_all_GeoTiff_overlay_layers->trigger();
  EXPECT_TRUE(appState.layerEntries.empty());
  EXPECT_TRUE(window->getMapWidget()->baseLayerOverlays().empty());
  EXPECT_FALSE(topRows().contains("points.shp (Vector Layer)"));
}

// A branch of many shapes leaves the tree in one step: removed row by row, clearing (or quitting
// with) a large overlay took minutes.
TEST_F(GeometryOverlayAction, ClearingTakesTheBranchOutInOneStep) {
  makeWindow();
  const QString path = tmp.path() + "/many.geojson";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QByteArray json = "{\"type\":\"FeatureCollection\",\"features\":[";
  // Longitudes are built by pasting the index after "8.", so i = 1 and i = 10 both give 8.1; only
  // the count of 300 features matters here.
  for (int i = 0; i < 300; ++i)
    json += QByteArray(i ? "," : "") + "{\"type\":\"Feature\",\"properties\":{\"id\":" + QByteArray::number(i) +
            "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[8." + QByteArray::number(i) + ",47,0]}}";
  f.write(json + "]}");
  f.close();
  add(path);
  ASSERT_EQ(appState.layerEntries.size(), 1u);
  const int before = window->form()->treeWidget->topLevelItemCount();
  QAbstractItemModel* model = window->form()->treeWidget->model();
  int removals = 0;
  // Counts every rowsAboutToBeRemoved of the tree's model. Taking the layer's top-level row out
  // with its children inside gives one signal, while removing the rows one by one would give one
  // per row.
  QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, [&removals] { ++removals; });
  window->form()->action_remove_all_GeoTiff_overlay_layers->trigger();
  EXPECT_EQ(removals, 1);
  // Exactly one top-level row went, the layer's, and no other.
  EXPECT_EQ(window->form()->treeWidget->topLevelItemCount(), before - 1);
  EXPECT_FALSE(topRows().contains("many.geojson (Vector Layer)"));
}

TEST_F(GeometryOverlayAction, TimedPlacemarksWidenTheTimeRange) {
  makeWindow();
  const QString path = tmp.path() + "/timed.geojson";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Two placemarks whose times lie 3600000 apart; the total range's min and max must equal these
  // raw values.
  f.write("{\"features\":[{\"type\":\"Feature\",\"properties\":{\"time\":1300000000000},"
          "\"geometry\":{\"type\":\"Point\",\"coordinates\":[8,47,0]}},{\"type\":\"Feature\",\"properties\":"
          "{\"time\":1300003600000},\"geometry\":{\"type\":\"Point\",\"coordinates\":[8.1,47,0]}}]}");
  f.close();
  add(path);
  ASSERT_EQ(appState.layerEntries.size(), 1u);
  const time_range range = window->getTimeWidget()->getTimeRangeTotal();
  EXPECT_EQ(range.min, 1300000000000);
  EXPECT_EQ(range.max, 1300003600000);
}

TEST_F(GeometryOverlayAction, FilesThatCannotBeShownAddNothing) {
  makeWindow();
  const QString bad = tmp.path() + "/bad.geojson";
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The JSON text stops inside the features array, so reading it fails.
  f.write("{\"features\": [");
  f.close();
  const QString kml = tmp.path() + "/nested.kml";
  QFile k(kml);
  ASSERT_TRUE(k.open(QIODevice::WriteOnly));
  // A Folder nested in a Folder, which the KML import rejects with the unhandled-tag message
  // checked below.
  k.write("<kml><Document><Folder><Folder/></Folder></Document></kml>");
  k.close();
  add(bad);
  add(kml);
  // notes.txt is never written; the message expected for it names an unhandled file type.
  add(tmp.path() + "/notes.txt");
  EXPECT_TRUE(appState.layerEntries.empty());
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].title, "Add Shape File");
  EXPECT_TRUE(messages[0].text.contains("bad.geojson"));
  // The KML failure uses its own title, which ends in a colon and a space, and puts the reason on
  // the line after the file.
  EXPECT_EQ(messages[1].title, "KML import failed: ");
  EXPECT_EQ(messages[1].text, "File: " + kml + "\nunhandled kml tag in <Folder>:Folder");
  EXPECT_TRUE(messages[2].text.contains("unhandled file type"));
  add(QString());  // cancelled
  EXPECT_EQ(messages.size(), 3u);
}

// Points, each with its own id: a branch of two rows per point.
QString manyPoints(const QString& folder, int n) {
  // Longitudes step by 1e-4 from 8.0000 and are written with four decimals, so every point gets
  // its own value. An empty path means the file could not be opened; QFile closes, and so flushes,
  // the file when f leaves scope at return.
  const QString path = folder + "/points.geojson";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  QByteArray json = "{\"type\":\"FeatureCollection\",\"features\":[";
  for (int i = 0; i < n; ++i)
    json += QByteArray(i ? "," : "") + "{\"type\":\"Feature\",\"properties\":{\"id\":" + QByteArray::number(i) +
            "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[" + QByteArray::number(8 + i * 1e-4, 'f', 4) +
            ",47]}}";
  f.write(json + "]}");
  return path;
}

// The file is read and its branch built behind the progress dialog; the rows arrive in the
// tree in one step, with their expansion.
TEST_F(GeometryOverlayAction, ReadsBehindTheProgressDialogAndInsertsTheBranchAtOnce) {
  makeWindow();
  const QString path = manyPoints(tmp.path(), 10000);
  int insertions = 0;
  QObject::connect(window->form()->treeWidget->model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
  // ShownProgressDialogs records the titles of progress dialogs shown while it lives; one add must
  // show exactly one "Process in Background..." dialog.
  ShownProgressDialogs shown;
  add(path);
  EXPECT_EQ(shown.titles, QStringList{"Process in Background..."});
  ASSERT_EQ(appState.layerEntries.size(), 1u);
  EXPECT_EQ(window->getMapWidget()->baseLayerOverlays().size(), 1u);
  // A single rowsInserted for the whole branch: the row enters the tree already filled instead of
  // growing child by child.
  EXPECT_EQ(insertions, 1);
  QTreeWidgetItem* row = window->form()->treeWidget->topLevelItem(topRows().indexOf("points.geojson (Vector Layer)"));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->isExpanded());
  QTreeWidgetItem* fields = row->child(0);
  // Expected expansion: layer row and fields branch open, each field's value list closed but its
  // value rows open, the shapes branch closed with its rows open.
  EXPECT_TRUE(fields->isExpanded());
  EXPECT_EQ(fields->child(0)->text(0), "id (10000 unique values)");
  EXPECT_FALSE(fields->child(0)->isExpanded());
  EXPECT_TRUE(fields->child(0)->child(9999)->isExpanded());
  QTreeWidgetItem* shapes = row->child(1);
  EXPECT_EQ(shapes->text(0), "Shapes (n=10000)");
  EXPECT_FALSE(shapes->isExpanded());
  EXPECT_TRUE(shapes->child(0)->isExpanded());
  EXPECT_TRUE(messages.empty());
}

// Cancel at any stage (reading, building the layer state, building the rows) adds nothing.
TEST_F(GeometryOverlayAction, CancelAddsNothing) {
  makeWindow();
  const QString geojson = manyPoints(tmp.path(), 10000);
  const QStringList before = topRows();
  // cancelAt is the poll on which the runner first answers cancelled, spread over 1 to 5 for the
  // GeoJSON file and 2 and 4 for the two shape files.
  const struct {
    QString file;
    int cancelAt;
  } cases[] = {{geojson, 1}, {geojson, 2}, {geojson, 3}, {geojson, 5}, {fixture("points.shp"), 2},
               {fixture("polygons-4326.shp"), 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString() + " " + std::to_string(c.cancelAt));
    int polls = 0;
    // Replaces the window's file job runner; each cancel poll is counted into polls, and the check
    // below shows polling stops at the first cancelled answer.
    window->fileJobRunner = cancellingRunner(c.cancelAt, &polls);
    add(c.file);
    EXPECT_EQ(polls, c.cancelAt);
    EXPECT_TRUE(appState.layerEntries.empty());
    EXPECT_TRUE(window->getMapWidget()->baseLayerOverlays().empty());
    // Tree rows, map and layer list are exactly as before, and a cancel raises no warning.
    EXPECT_EQ(topRows(), before);
    EXPECT_TRUE(messages.empty());
  }
  // Not cancelled, the same runner adds the layer.
  int polls = 0;
  // With 0 the runner never answers cancelled; a full run polls more than five times, so each
  // cancelAt above falls inside a real run.
  window->fileJobRunner = cancellingRunner(0, &polls);
  add(geojson);
  EXPECT_GT(polls, 5);
  EXPECT_EQ(appState.layerEntries.size(), 1u);
}

// Bytes this process has read from files so far (the kernel's count).
qint64 bytesRead() {
  // Linux exposes the process's I/O counters in /proc/self/io, where rchar counts bytes passed
  // through read calls, page cache included. -1 when the file or the rchar line is missing, which
  // makes the test skip.
  QFile io("/proc/self/io");
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  return -1;
}

// A large KML file is read once when it is added (it was read a second time to test it first).
TEST_F(GeometryOverlayAction, KmlFileIsReadOnce) {
  makeWindow();
  const QString path = tmp.path() + "/track.kml";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<kml><Document><Folder><Placemark><LineString><coordinates>");
  // Each triple such as "8.000000,47.000000,0 " is 21 bytes, so 100000 of them make the file about
  // 2.1 MB.
  for (int i = 0; i < 100000; ++i) f.write(QByteArray::number(8 + i * 1e-6, 'f', 6) + ",47.000000,0 ");
  f.write("</coordinates></LineString></Placemark></Folder></Document></kml>");
  f.close();
  const qint64 before = bytesRead();
  if (before < 0) GTEST_SKIP() << "/proc/self/io cannot be read here";
  add(path);
  const qint64 read = bytesRead() - before;
  ASSERT_EQ(appState.layerEntries.size(), 1u);
  EXPECT_TRUE(messages.empty());
  // At least the file's size must have been read but less than one and a half times it, since a
  // second full read would reach twice the size.
  EXPECT_GE(read, f.size());
  EXPECT_LT(read, f.size() * 3 / 2);
}

}  // namespace
