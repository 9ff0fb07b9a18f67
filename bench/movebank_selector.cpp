// The downloaded-data selector over 1,000 downloaded folders: the scan of the download tree
// with its descriptors, the sort and the list, as the dialog does it when it opens.
#include <QDir>
#include <QFile>

#include "WidgetBenchMain.h"
#include "movebank/DownloadFolderTree.h"
#include "movebank/DownloadedDataSelector.h"
#include "movebank/abstract_element.h"

namespace {
void makeTree(int folders) {
  QDir(abstract_element::getMovebankDefaultFolderPath()).removeRecursively();
  for (int i = 0; i < folders; ++i) {
    const movebank_study study("Study " + std::to_string(i % 10), 100 + i % 10, 0, 0);
    const tag_id tag(1000 + i, i % 3 ? "Bird " + std::to_string(i) : std::to_string(i));
    const QString folder = getAndCreateDownloadFolderIfNecessary(study, tag);
    QFile f(folder + "/gps.csv");
    f.open(QIODevice::WriteOnly);
    f.write("timestamp,location-long,location-lat\n");
    QString error;
    writeMetadataFile(study, tag, &error);
  }
}

void BM_SelectorOverThousandFolders(benchmark::State& state) {
  makeTree(1000);
  for (auto _ : state) {
    DownloadedDataSelector selector("Open Downloaded Movebank Data", nullptr, nullptr);
    benchmark::DoNotOptimize(selector.findChild<QObject*>("downloaded_data_list"));
  }
  QDir(abstract_element::getMovebankDefaultFolderPath()).removeRecursively();
}
BENCHMARK(BM_SelectorOverThousandFolders)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
