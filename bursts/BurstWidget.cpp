/*
 * Runs the acceleration data window: it wires the burst canvas to the time hub and keeps the row
 * of annotation category buttons. Canvas double-clicks and selections leave tagged with the
 * window's own time_client_, and incoming events with that same source are dropped. Buttons are
 * rebuilt from AnnotationCategories whenever categories change. Their menus and the add button
 * open dialogs whose checked results go to AnnotationCategories, the members' annotation sets or
 * IGuiActions. Every modal dialog and warning runs through dialogRunner.
 */
#include "bursts/BurstWidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>

#include <iostream>

#include "annotation/AddAnnotationCategoryDialog.h"
#include "annotation/AnnotationCategories.h"
#include "annotation/EditAnnotationCategoryDialog.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "bursts/BurstPaintPanel.h"
#include "bursts/BurstRows.h"
#include "bursts/Guarded.h"
#include "loading/StudyInterfaces.h"
#include "model/VirtualBurstSpace.h"
#include "ui_BurstWidget.h"

namespace {
// Blanks at both ends: tab, line feed, vertical tab, form feed, carriage return and space.
std::string trimmed(const std::string& s) {
  // An all-blank string has no first non-blank and yields empty; otherwise the kept span is a..b
  // inclusive, hence the length b - a + 1.
  const char* blanks = "\t\n\v\f\r ";
  const size_t a = s.find_first_not_of(blanks);
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(blanks);
  return s.substr(a, b - a + 1);
}

QIcon flatColorIcon(const QColor& colour) {
  // A 16 by 16 swatch filled with one colour, used as a category button's icon.
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}
}  // namespace

BurstWidget::BurstWidget(IGuiActions* actions)
    : QWidget(nullptr),
      ui(new Ui_BurstWidget),
      gui_actions_(actions),
      virtual_burst_space_(std::make_unique<VirtualBurstSpace>()) {
  registerTimeMetaTypes();
  dialogRunner = [](QDialog& dialog) { return dialog.exec(); };
  ui->setupUi(this);
  setMouseTracking(true);
  setWindowTitle(QStringLiteral("Acceleration Data - Pendrova"));
  // Created after setupUi because it needs the form's bottomLabel and centralWidget; it holds the
  // raw pointer to the VirtualBurstSpace this window owns.
  paint_panel_ = new BurstPaintPanel(virtual_burst_space_.get(), ui->bottomLabel, gui_actions_, ui->centralWidget);
  // The canvas's own dialogs go through the window's runner, so one answer serves both.
  paint_panel_->dialogRunner = [this](QDialog& dialog) { return dialogRunner(dialog); };
  ui->verticalLayout_2->addWidget(paint_panel_);
  connect(paint_panel_, &BurstPaintPanel::doubleclick_on_burst, this, &BurstWidget::doubleclick_on_burst_slot);
  connect(paint_panel_, &BurstPaintPanel::on_time_selection_range, this, &BurstWidget::on_time_selection_range);
  connect(paint_panel_, &BurstPaintPanel::annotation_categories_changed, this,
          &BurstWidget::annotationCategoriesChanged);
  connect(paint_panel_, &BurstPaintPanel::imuOrientationChanged, this, &BurstWidget::imuOrientationChanged);
  // Starts with annotations and editing off, so the category bar stays hidden until both are
  // switched on.
  setAnnotationCategotriesEnabled(false, false);
}

BurstWidget::~BurstWidget() {
  qDebug() << "BurstWidget";
  // Deleted here in the body because members and the QWidget base are destroyed only after it;
  // left to Qt's child cleanup, the canvas would outlive virtual_burst_space_, whose pointer it
  // holds.
  delete paint_panel_;
  paint_panel_ = nullptr;
  delete ui;
}

QWidget* BurstWidget::getCategoryBar() const { return ui->scrollArea; }
QPushButton* BurstWidget::getAddCategoryButton() const { return ui->pushButtonAddCategory; }

void BurstWidget::closeEvent(QCloseEvent* event) {
  // Accepting lets the close go ahead; window_closed carries this pointer so the receiver knows
  // which window closed.
  event->accept();
  emit window_closed(this);
}

void BurstWidget::virtualBurstSpaceChanged() {
  paint_panel_->virtualBurstSpaceChanged();
  paint_panel_->update();
}

void BurstWidget::clearView() { paint_panel_->resetView(); }

void BurstWidget::setLastBookmark(int64_t timestamp) { paint_panel_->setLastBookmark(timestamp); }

void BurstWidget::setAnnotationCategotriesEnabled(bool annotationsEnabled, bool modificationEnabled) {
  // The bar shows only when annotations are on and may also be modified; the canvas gets both
  // flags either way.
  ui->scrollArea->setVisible(annotationsEnabled && modificationEnabled);
  paint_panel_->setAnnotationsEnabled(annotationsEnabled, modificationEnabled);
}

void BurstWidget::scrollTo(qlonglong timestamp) { paint_panel_->scrollTo(timestamp); }

void BurstWidget::scrollAndZoomToRange(qlonglong from, qlonglong to) { paint_panel_->scrollAndZoomToRange(from, to); }

void BurstWidget::receive_time(TimeClient* source, qlonglong timestamp) {
  std::cerr << "BurstWidget::receive_time: source=" << source << ", timestamp=" << timestamp;
  // Only the address of time_client_ is compared, so events this window sent are skipped and the
  // log line is ended on that branch instead.
  if (source == &time_client_) {
    std::cerr << " ignored because this TimeClient is the source of the event!" << std::endl;
    return;
  }
  std::cerr << std::endl;
  paint_panel_->scrollTo(timestamp);
}

void BurstWidget::setActiveGrouping(QString groupingName) { paint_panel_->setActiveGrouping(groupingName); }

void BurstWidget::receive_time_selection_range(TimeClient* source, vector<time_range> segments) {
  if (source == &time_client_) return;
  paint_panel_->setSelectedRegion(segments, true);
}

void BurstWidget::settingsChanged() { paint_panel_->settingsChanged(); }

void BurstWidget::on_actionClose_triggered() { close(); }

void BurstWidget::doubleclick_on_burst_slot(qlonglong timestamp, int, int, int) {
  // Only the timestamp leaves the window; the burst space, burst and sample numbers are dropped.
  emit send_time(&time_client_, timestamp);
}

void BurstWidget::on_time_selection_range(vector<time_range> segments) {
  emit send_time_selection_range(&time_client_, segments);
}

// ---------------------------------------------------------------------------------------
// Category bar

void BurstWidget::annotationCategoriesChanged() {
  qDebug() << "BurstWidget::annotation_categories_changed()";
  // Buttons are detached and hidden now but deleted later by the event loop. This slot can run
  // while a button's own context-menu handler is still on the stack, since Edit Category leads
  // through changeCategory back here.
  for (QPushButton* b : annotation_buttons_) {
    ui->horizontalLayout_2->removeWidget(b);
    b->hide();
    b->deleteLater();
  }
  annotation_buttons_.clear();
  for (const AnnotationCategory& c : AnnotationCategories::getAllCategories()) createAnnotationButton(c);
}

void BurstWidget::createAnnotationButton(const AnnotationCategory& category) {
  // Categories in the layer named "default layer" are labelled by category alone; others read
  // "layer | category".
  const QString text = category.layer == "default layer"
                           ? QString::fromStdString(category.category)
                           : QString::fromStdString(category.layer + " | " + category.category);
  auto* button = new AnnotationButton(text, ui->topWidget);
  button->setContextMenuPolicy(Qt::CustomContextMenu);
  // The category is stored on the button so buildButtonMenu can rebuild it from the button alone.
  button->setProperty("layer", QString::fromStdString(category.layer));
  button->setProperty("category", QString::fromStdString(category.category));
  // The lambda holds its own copy of the category, so the click keeps naming the pair it was built
  // for.
  connect(button, &QPushButton::clicked, this, guarded("annotating the selection", [this, category] {
            std::cerr << "add annotation" << std::endl;
            paint_panel_->onCreateAnnotation(category.layer, category.category);
          }));
  connect(button, &QWidget::customContextMenuRequested, this, [this, button](const QPoint& pos) {
    // buildButtonMenu returns a menu without a parent; the unique_ptr deletes it once exec
    // returns.
    std::unique_ptr<QMenu> menu(buildButtonMenu(button));
    menu->exec(button->mapToGlobal(pos));
  });
  button->setIcon(flatColorIcon(AnnotationCategories::getColorByCategoryName(category)));
  ui->horizontalLayout_2->addWidget(button);
  annotation_buttons_.push_back(button);
}

QMenu* BurstWidget::buildButtonMenu(QPushButton* button) {
  const AnnotationCategory category(button->property("layer").toString().toStdString(),
                                    button->property("category").toString().toStdString());
  auto* menu = new QMenu;
  QAction* edit = menu->addAction(QStringLiteral("Edit Category"));
  QAction* remove = menu->addAction(QStringLiteral("Delete Category"));
  connect(edit, &QAction::triggered, this,
          guarded("editing a category", [this, category] { showEditAnnotationCategoryDialog(category); }));
  connect(remove, &QAction::triggered, this, guarded("deleting a category", [this, category] {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete Category"),
                    QStringLiteral("This will also delete all annotations!"), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setDefaultButton(QMessageBox::NoButton);
    // Only a Yes answer deletes, and only through gui_actions_; without it nothing happens.
    if (dialogRunner(box) == QMessageBox::Yes && gui_actions_) gui_actions_->guiActionDeleteAnnotationCategory(category);
  }));
  return menu;
}

int BurstWidget::warn(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
  // Warnings go through dialogRunner as well, so whatever answers dialogs also answers these.
  return dialogRunner(box);
}

void BurstWidget::on_pushButtonAddCategory_clicked() {
  AddAnnotationCategoryDialog dialog;
  dialog.setLayers(AnnotationCategories::getAllLayers());
  const int result = dialogRunner(dialog);
  std::cerr << "result: " << result << " layer: " << dialog.getLayer() << " category: " << dialog.getCategory()
            << std::endl;
  // Rejection ends here; on acceptance both names are trimmed before checking, so "  walk " is
  // checked as "walk".
  if (result != QDialog::Accepted) return;
  checkAndAddCategory(trimmed(dialog.getLayer()), trimmed(dialog.getCategory()));
}

bool BurstWidget::checkAndAddCategory(const std::string& layer, const std::string& category) {
  const QString title = QStringLiteral("Add Category");
  // Checks run layer, category, then duplicate; the first failure shows its own warning and
  // returns false with nothing registered.
  if (!AnnotationCategories::isValidCategoryName(layer)) {
    warn(title, QStringLiteral("Layer Name is not valid."));
    return false;
  }
  if (!AnnotationCategories::isValidCategoryName(category)) {
    warn(title, QStringLiteral("Category Name is not valid."));
    return false;
  }
  const AnnotationCategory c(layer, category);
  if (AnnotationCategories::findCategoryName(c) != -1) {
    warn(title, QStringLiteral("Category Name already exists."));
    return false;
  }
  // After registration, one button is appended instead of rebuilding the bar, and the canvas
  // repaints.
  AnnotationCategories::findOrCreateCategoryName(c);
  createAnnotationButton(c);
  paint_panel_->update();
  return true;
}

void BurstWidget::showEditAnnotationCategoryDialog(AnnotationCategory categoryName) {
  EditAnnotationCategoryDialog dialog;
  dialog.setLayers(AnnotationCategories::getAllLayers());
  dialog.setLayer(categoryName.layer);
  dialog.setCategory(categoryName.category);
  const int result = dialogRunner(dialog);
  std::cerr << "result: " << result << " layer: " << dialog.getLayer() << " category: " << dialog.getCategory()
            << std::endl;
  if (result != QDialog::Accepted) return;
  changeCategory(categoryName, trimmed(dialog.getLayer()), trimmed(dialog.getCategory()));
}

bool BurstWidget::changeCategory(const AnnotationCategory& from, const std::string& newLayer,
                                 const std::string& newCategory) {
  const QString title = QStringLiteral("Change Layer");
  // Checks here run category first, then layer, the reverse of checkAndAddCategory.
  if (!AnnotationCategories::isValidCategoryName(newCategory)) {
    warn(title, QStringLiteral("Invalid category name"));
    return false;
  }
  if (!AnnotationCategories::isValidCategoryName(newLayer)) {
    warn(title, QStringLiteral("Invalid layer name"));
    return false;
  }
  // The target pair must not be registered yet; when from is still registered, confirming the
  // dialog unchanged finds it and is refused.
  if (AnnotationCategories::findCategoryName(AnnotationCategory(newLayer, newCategory)) != -1) {
    warn(title, QStringLiteral("Category Name already exists in Target Layer."));
    return false;
  }
  // The registry is renamed first and the buttons are rebuilt from it; then each member's
  // annotation set moves its annotations to the new pair, and the canvas repaints last.
  AnnotationCategories::changeLayerName(from, newLayer, newCategory);
  annotationCategoriesChanged();
  const VirtualBurstSpace& line = *virtual_burst_space_;
  for (int i = 0; i < line.getNumMembers(); ++i)
    if (IBurstSpaceAnnotations* set = memberAnnotations(line, i))
      set->changeAnnotationCategoryLayer(from, newLayer, newCategory);
  paint_panel_->update();
  return true;
}
