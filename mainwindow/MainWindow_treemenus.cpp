// The study tree's context menus and the sensor rows that come and go while a study is open:
// burst spaces given to a study after loading (calibration results, the empty acceleration
// space around a grouping's GPS fixes), and recolouring groupings from the reference data.
#include <QAction>
#include <QBrush>
#include <QDebug>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <iostream>
#include <map>

#include "annotation/AccSegmentationCalculatorSomNative.h"
#include "app/AppState.h"
#include "loading/ReferenceData.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/StudyTreeState.h"
#include "mainwindow/WindowAsker.h"
#include "mainwindow/MainWindow.h"
#include "map/GuiLayer.h"
#include "mainwindow/MainWindow_ui.h"
#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/EobsIMU_Merge.h"
#include "model/EventSpace.h"
#include "model/IEventsByBursts.h"

namespace {

// Every burst of the empty acceleration space: ten zero samples at 1 Hz from 5 s before its
// fix, so it covers the fix time -5 s to +4 s.
constexpr int64_t kEmptyBurstLeadMs = 5000;
constexpr double kEmptyBurstHz = 1.0;
constexpr int kEmptyBurstSamples = 10;

// Gives a grouping's sensor rows the grouping's colour, on their check-box column too.
void colourSensors(GuiGrouping* grouping, const QColor& color) {
  // Sets the colour field of each sensor; only rows with a tree item and a check box also get the
  // background, in column 1.
  for (GuiSensor* s : grouping->sensors) {
    s->color = color;
    if (s->treeItem && s->hasCheckBox) s->treeItem->setBackground(1, QBrush(color));
  }
}

}  // namespace

// With no study map view, nothing is repainted.
void MainWindow::repaintStudyMap() {
  if (IStudyMapView* map = getStudyMapView()) map->scheduleRepaint();
}

void MainWindow::prepareTreeWidgetContextMenu(const QPoint& pos) {
  QTreeWidget* tree = ui->treeWidget;
  QTreeWidgetItem* item = tree->itemAt(pos);
  if (!item) return;
  // Map-layer rows carry their node as a void pointer in column 0's user role. Any other row gives
  // null here and goes on to the study search below.
  const QVariant v = item->data(0, Qt::UserRole);
  void* layerNode = v.canConvert<void*>() ? v.value<void*>() : nullptr;
  qDebug() << "prepareTreeWidgetContextMenu:" << pos << item->text(0) << v << layerNode;
  if (layerNode) {
    // A map-layer row: its node's actions, in order; a node without any shows no menu.
    auto* node = static_cast<GuiLayerSubNode*>(layerNode);
    if (node->actionFactories.empty()) return;
    QMenu menu(this);
    // The actions are owned here and outlive the menu's run, since exec blocks until the menu
    // closes; they are deleted on return.
    std::vector<std::unique_ptr<QAction>> actions;
    for (const auto& factory : node->actionFactories) {
      actions.emplace_back(factory->createAction());
      menu.addAction(actions.back().get());
    }
    menu.exec(tree->viewport()->mapToGlobal(pos));
    return;
  }

  QMenu* menu = nullptr;
  // Finds which gang's study owns the clicked row: a grouping row gives the grouping menu and a
  // sensor row gives the sensor menu. The first gang with a match ends the search.
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy) continue;
    GuiStudy* study = gang->guiStudy.get();
    mbstudy* model = gang->study.get();
    for (GuiGrouping* g : study->groupings) {
      if (g->treeItem == item) {
        menu = createContextMenuForGuiGrouping(study, model, g);
        break;
      }
      for (GuiSensor* s : g->sensors)
        if (s->treeItem == item) menu = createContextMenuForGuiSensor(study, model, g, s);
      if (menu) break;
    }
    if (menu) break;
  }
  // The sensor menu is null when the sensor has no actions, and a row that belongs to no study
  // finds no menu.
  if (!menu) return;
  menu->exec(tree->viewport()->mapToGlobal(pos));
  // Deleting the menu also deletes its actions, through the destroyed connections made when they
  // were added.
  menu->deleteLater();
}

QMenu* MainWindow::createContextMenuForGuiGrouping(GuiStudy* guiStudy, mbstudy* study, GuiGrouping* grouping) {
  auto* menu = new QMenu(this);
  // Each action is parented to the window but deleted with the menu; a non-empty tip becomes its
  // status tip.
  auto add = [this, menu](const QString& text, const QString& tip) {
    auto* a = new QAction(text, this);
    if (!tip.isEmpty()) a->setStatusTip(tip);
    // The actions go with the menu.
    connect(menu, &QObject::destroyed, a, &QObject::deleteLater);
    menu->addAction(a);
    return a;
  };

  // Matches are case-sensitive substrings of the name, so searching "bat" checks "bat12" and
  // unchecks "Bat3". A cancelled or empty search changes nothing but still repaints.
  connect(add(tr("Show by Name"), QString()), &QAction::triggered, this, [this, guiStudy] {
    std::cerr << "Show by Name" << std::endl;
    const std::optional<QString> text =
        asker_->getText(this, tr("Show Groupings"), tr("Search for"), QString());
    if (text && !text->isEmpty()) {
      std::vector<std::pair<GuiGrouping*, bool>> states;
      for (GuiGrouping* g : guiStudy->groupings)
        states.emplace_back(g, QString::fromStdString(g->name).contains(*text, Qt::CaseSensitive));
      checkGroupings(states);
    }
    repaintStudyMap();
  });
  connect(add(tr("Invert Visible Groupings"), QString()), &QAction::triggered, this, [this, guiStudy] {
    std::cerr << "Invert selection" << std::endl;
    std::vector<std::pair<GuiGrouping*, bool>> states;
    // Each grouping is given the opposite of its current check state.
    for (GuiGrouping* g : guiStudy->groupings) states.emplace_back(g, !g->checked);
    checkGroupings(states);
    repaintStudyMap();
  });
  // The colour is read when the action fires, so a later colour change of the clicked grouping is
  // followed. Groupings of other colours keep their state.
  auto sameColour = [this, guiStudy, grouping](bool show) {
    std::cerr << (show ? "Show all Groupings of same color" : "Hide all Groupings of same color") << std::endl;
    std::vector<std::pair<GuiGrouping*, bool>> states;
    const QColor colour = grouping->color;
    for (GuiGrouping* g : guiStudy->groupings)
      if (g->color == colour) states.emplace_back(g, show);
    checkGroupings(states);
    repaintStudyMap();
  };
  connect(add(tr("Show all Groupings of same Color"), QString()), &QAction::triggered, this,
          [sameColour] { sameColour(true); });
  connect(add(tr("Hide all Groupings of same Color"), QString()), &QAction::triggered, this,
          [sameColour] { sameColour(false); });
  connect(add(tr("Change Color"), QString()), &QAction::triggered, this, [this, grouping] {
    std::cerr << "change color" << std::endl;
    // An invalid colour falls back to the old one, which is still re-applied to the grouping and
    // its sensor rows.
    QColor colour = asker_->getColor(grouping->color, nullptr, QString());
    if (!colour.isValid()) colour = grouping->color;
    grouping->setColor(colour);
    colourSensors(grouping, colour);
    repaintStudyMap();
  });
  menu->addSeparator();
  connect(add(tr("Create empty ACC Burst Space"), tr("creates an empty burst view that can be used to annotate GPS data")),
          &QAction::triggered, this, [this, study, grouping] {
            std::cerr << "Create empty ACC Burst Space" << std::endl;
            onCreateEmptyAccBurstSpace(study, grouping);
          });
  connect(add(tr("Show Event Editor"), tr("show event and GPS data as table")), &QAction::triggered, this,
          [this, study, grouping] {
            std::cerr << "Show Event Editor" << std::endl;
            showEventEditor(study, grouping);
          });
  return menu;
}

// Looks through the grouping's sensors: a GPS sensor supplies the event space of the grouping's
// name, and any burst sensor means a space already exists. The space is built only when there is
// an event space and no burst space.
void MainWindow::onCreateEmptyAccBurstSpace(mbstudy* study, GuiGrouping* grouping) {
  if (!study) return;
  const EventSpace* events = nullptr;
  bool burstSpaceExists = false;
  for (GuiSensor* s : grouping->sensors) {
    if (!s->model) continue;
    if (dynamic_cast<MbStudyGpsSensorImpl*>(s->model.get())) {
      const time_range r = s->getTimeRange();
      std::cerr << "found event space: " << r.min << " " << r.max << std::endl;
      // The lookup is by grouping name and may still give null, which the check below catches.
      events = study->get_event_space(grouping->name);
    } else if (dynamic_cast<MbStudyBurstMbSensorImpl*>(s->model.get())) {
      burstSpaceExists = true;
    }
  }
  if (burstSpaceExists) {
    warningPopup(tr("Existing burst space"), tr("There already is a burst space. Cannot create an empty burst space."));
    std::cerr << "There already is a burst space. Can not create an empty burst space." << std::endl;
    return;
  }
  if (!events) {
    warningPopup(tr("No event space"),
                 tr("This project does not contain an event space. Cannot create an empty burst space."));
    std::cerr << "There is no event space. Can not create an empty burst space." << std::endl;
    return;
  }
  // On an exception the tree is left untouched; only a created space gets its row initialized and
  // the burst view rows shown.
  try {
    createEmptyAccBurstSpaceFromEventSpace(study, grouping, *events);
  } catch (const std::exception& e) {
    // Reached from a menu action: the study refused the space and stays as it was.
    qCritical() << "creating the empty acceleration burst space failed:" << e.what();
    return;
  }
  setupAllUninitializedTreeItems();
  showBurstViewRows();
}

// Only sensors whose model is a PendSOM model sensor get an action. For any other sensor the empty
// menu is deleted and null is returned, so no menu appears.
QMenu* MainWindow::createContextMenuForGuiSensor(GuiStudy*, mbstudy*, GuiGrouping*, GuiSensor* sensor) {
  auto* menu = new QMenu(this);
  if (auto* model = dynamic_cast<MbStudyPendSOMModelSensorImpl*>(sensor->model.get())) {
    auto* a = new QAction(tr("Show Model"), this);
    connect(menu, &QObject::destroyed, a, &QObject::deleteLater);
    connect(a, &QAction::triggered, this, [model] {
      // The model is fetched when the action fires; only the native SOM kind prints its feature
      // lines, and others print only their address.
      IAccSegmentationCalculator2Model* stored = model->getPendSOMModel();
      std::cerr << "Show Model: model=" << static_cast<const void*>(stored) << std::endl;
      if (auto* som = dynamic_cast<AccSegmentationCalculatorSomNativeModel*>(stored))
        for (const std::string& line : som->featureLines()) std::cerr << line << std::endl;
    });
    menu->addAction(a);
  }
  if (menu->actions().isEmpty()) {
    menu->deleteLater();
    return nullptr;
  }
  return menu;
}

GuiSensor* MainWindow::createBurstSpaceGuiSensor(GuiGrouping* grouping, mbstudy* study,
                                                         std::unique_ptr<BurstSpace>& burstSpace) {
  // Adds the space with an index that holds no events.
  std::unique_ptr<IEventsByBursts> index = std::make_unique<EventsByBurstsEmptyImpl>();
  return createBurstSpaceGuiSensor(grouping, study, burstSpace, index);
}

GuiSensor* MainWindow::createBurstSpaceGuiSensor(GuiGrouping* grouping, mbstudy* study,
                                                         std::unique_ptr<BurstSpace>& burstSpace,
                                                         std::unique_ptr<IEventsByBursts>& eventsByBursts) {
  // Null inputs throw before anything changes.
  if (!grouping || !study || !burstSpace) throw std::logic_error("createBurstSpaceGuiSensor: missing argument");
  // Type, generation and label are read first, because the study takes the space and the
  // moved-from pointer is then null. For example, a space of 42 bursts gives a label ending in
  // "n=42".
  const BurstSpaceType type = burstSpace->type_;
  const BurstSpaceGeneration generation = burstSpace->generation_;
  const QString label = QStringLiteral("%1 n=%2")
                            .arg(QString::fromStdString(burstSpace->getShortTypeName()))
                            .arg(burstSpace->getNumBursts());
  // The study takes the space first: when it refuses, no row names a space that is not there
  // and the caller keeps the space.
  study->set_burst_space(grouping->name, std::move(burstSpace));
  // A null index is skipped; a non-null one is moved to the study under the same type, generation
  // and grouping.
  if (eventsByBursts) study->set_grouping_events_by_bursts(type, generation, grouping->name, std::move(eventsByBursts));
  GuiSensor* row = CreateGuiSensor(grouping, *this,
                                   std::make_unique<MbStudyBurstMbSensorImpl>(nullptr, *study, grouping->name, type, generation),
                                   grouping->color, label, Identity::NoIdentity, false, true);
  // The new checked row widens the time line and joins the views like a tick does.
  onTreeCheckChanged("createBurstSpaceGuiSensor", row);
  return row;
}

// The space is removed from the study by the row's grouping key before the row is deleted. The
// views then update as after a tick, with no row named.
void MainWindow::destroyBurstSpaceGuiSensor(GuiSensor* sensor, mbstudy* study, BurstSpace* burstSpace) {
  if (!sensor || !study) return;
  study->remove_burst_space(sensor->groupingKey, burstSpace);
  delete sensor;
  onTreeCheckChanged("destroyBurstSpaceGuiSensor", nullptr);
}

GuiSensor* MainWindow::createEmptyAccBurstSpaceFromEventSpace(mbstudy* study, GuiGrouping* grouping,
                                                                     const EventSpace& eventSpace) {
  std::vector<BurstIndexEntry> entries;
  std::vector<BurstData> bursts;
  const std::vector<float> zeros(kEmptyBurstSamples, 0.0f);
  // Each fix outside the last burst opens a new burst, and fixes inside it are skipped. With fixes
  // at 100000, 103000 and 106000 ms, the first gives a burst covering 95000 to 104000, the second
  // falls inside it, and the third opens one at 101000.
  for (int i = 0; i < eventSpace.getNumEvents(); ++i) {
    const int64_t t = eventSpace.getEvent(i).timestamp;
    if (!entries.empty() && t <= entries.back().getEndTimestamp()) {
      std::cerr << "gps fix found in last burst!" << std::endl;
      continue;
    }
    std::cerr << "gps fix not in last burst. create new burst!" << std::endl;
    const int64_t start = t - kEmptyBurstLeadMs;
    bursts.emplace_back(start, kEmptyBurstHz, kEmptyBurstSamples, zeros, zeros, zeros);
    // Numbered by the fix that opened it, so the numbers need not be consecutive.
    entries.emplace_back(i, std::streampos(0), start, kEmptyBurstHz, kEmptyBurstSamples, bursts.back());
  }
  // Builds an in-memory primary acceleration space from the collected entries and zero bursts.
  std::unique_ptr<BurstSpace> space = EobsIMU_CreateInCoreBurstSpace(
      BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0.0, 4096.0}, "EMPTY ACC", entries, bursts);
  // The events-by-bursts index is built from the event space and the new space before the space is
  // handed to the study.
  std::unique_ptr<IEventsByBursts> index = std::make_unique<EventsByBurstsMultimapImpl>(eventSpace, *space);
  return createBurstSpaceGuiSensor(grouping, study, space, index);
}

// Names and colours pair up by position, up to the shorter list, and a repeated name keeps its
// last colour. Only gangs whose reference data is this very object are recoloured, so a null one
// recolours nothing; the map is repainted either way.
void MainWindow::change_colors(ReferenceData* referenceData, const std::vector<std::string>& names,
                                       const std::vector<QColor>& colors) {
  std::cerr << "MainWindow::change_colors" << std::endl;
  std::map<std::string, QColor> byName;
  for (size_t i = 0; i < names.size() && i < colors.size(); ++i) byName[names[i]] = colors[i];
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy || !referenceData || gang->referenceData.get() != referenceData) continue;
    std::cerr << "found ref data!" << std::endl;
    for (GuiGrouping* g : gang->guiStudy->groupings) {
      const auto it = byName.find(g->name);
      if (it == byName.end()) continue;
      g->setColor(it->second);
      colourSensors(g, it->second);
    }
  }
  repaintStudyMap();
}
