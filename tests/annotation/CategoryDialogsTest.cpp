// The three category dialogs offscreen: OK follows the validity of the field edited
// last, the layer list is appended to, and the pick dialog returns the stored pair.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "annotation/AddAnnotationCategoryDialog.h"
#include "annotation/EditAnnotationCategoryDialog.h"
#include "annotation/EditCategoryDialog.h"

namespace {

// The template keyword is needed because findChild is a member template of the dependent type D.
// The object names come from the dialogs' forms, and each helper returns null if a child is
// absent.
template <typename D>
QPushButton* okOf(D& d) {
  return d.template findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
}
template <typename D>
QLineEdit* nameOf(D& d) {
  return d.template findChild<QLineEdit*>("lineEditCategoryName");
}
template <typename D>
QComboBox* layersOf(D& d) {
  return d.template findChild<QComboBox*>("comboBox_layers");
}

// The dialog run for real and closed by one of its own buttons; -1 when the button reached
// nothing and the dialog stayed open.
int runAndPress(QDialog& d, QDialogButtonBox::StandardButton which) {
  // A zero timer fires only once exec below has started its event loop, so the click lands in the
  // running modal dialog. A failed ASSERT returns from this lambda alone and leaves the dialog
  // open.
  QTimer::singleShot(0, &d, [&d, which] {
    QPushButton* button = d.findChild<QDialogButtonBox*>("buttonBox")->button(which);
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  });
  // Without this timer, exec would never return when the click reached no button; done(-1) makes
  // that case show up as -1.
  QTimer::singleShot(5000, &d, [&d] { d.done(-1); });
  return d.exec();
}

// keyClicks sends real key events, so the dialog reacts as it would to typing. The field is
// cleared first so the new text replaces the old one instead of extending it.
void retype(QLineEdit* edit, const QString& text) {
  edit->clear();
  QTest::keyClicks(edit, text);
}

// A fresh add dialog has OK disabled until a valid name is typed, and with no layers the editable
// combo keeps its default text.
TEST(AddAnnotationCategoryDialogTest, FormAndDefaults) {
  AddAnnotationCategoryDialog d;
  EXPECT_EQ(d.objectName(), "AddAnnotationCategoryDialog");
  EXPECT_EQ(d.windowTitle(), "Add Annotation Category");
  EXPECT_EQ(d.size(), QSize(400, 102));
  ASSERT_NE(layersOf(d), nullptr);
  EXPECT_TRUE(layersOf(d)->isEditable());
  EXPECT_FALSE(okOf(d)->isEnabled());
  // No layers: the default text stays and is returned.
  d.setLayers({});
  EXPECT_EQ(d.getLayer(), "default layer");
  EXPECT_EQ(d.getCategory(), "");
}

// Commas, double quotes and blank-only names disable OK. Leading blanks are accepted and kept, as
// the getCategory check after the loop shows.
TEST(AddAnnotationCategoryDialogTest, OkFollowsTheFieldEditedLast) {
  AddAnnotationCategoryDialog d;
  struct Case {
    QString name;
    bool ok;
  };
  for (const Case& c : {Case{"walk", true}, Case{"wa,lk", false}, Case{"   ", false}, Case{"wa\"lk", false},
                        Case{"  walk", true}}) {
    retype(nameOf(d), c.name);
    EXPECT_EQ(okOf(d)->isEnabled(), c.ok) << c.name.toStdString();
  }
  EXPECT_EQ(d.getCategory(), "  walk");  // untrimmed
  retype(nameOf(d), "wa,lk");
  ASSERT_FALSE(okOf(d)->isEnabled());
  // A valid layer typed afterwards enables OK again: the burst view checks both later.
  layersOf(d)->setCurrentText("behaviour");
  EXPECT_TRUE(okOf(d)->isEnabled());
  layersOf(d)->setCurrentText("a,b");
  EXPECT_FALSE(okOf(d)->isEnabled());
}

// setLayers appends without clearing, so A, B and then C gives three items, and the current item
// stays the first one added.
TEST(AddAnnotationCategoryDialogTest, LayersAreAppendedAndTheFirstBecomesCurrent) {
  AddAnnotationCategoryDialog d;
  d.setLayers({"A", "B"});
  d.setLayers({"C"});
  QComboBox* combo = layersOf(d);
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), "A");
  EXPECT_EQ(combo->itemText(2), "C");
  EXPECT_EQ(d.getLayer(), "A");
}

// Unlike the add dialog, this one starts with OK enabled. setLayer picks an existing item by its
// text (B is index 1) and also accepts a name not in the list.
TEST(EditAnnotationCategoryDialogTest, ShowsAndReturnsTheGivenPair) {
  EditAnnotationCategoryDialog d;
  EXPECT_EQ(d.objectName(), "EditAnnotationCategoryDialog");
  EXPECT_EQ(d.windowTitle(), "Edit Annotation Category");
  EXPECT_TRUE(okOf(d)->isEnabled());
  d.setLayers({"A", "B"});
  d.setLayer("B");
  d.setCategory("x");
  EXPECT_EQ(layersOf(d)->currentIndex(), 1);
  EXPECT_EQ(nameOf(d)->text(), "x");
  EXPECT_TRUE(okOf(d)->isEnabled());
  EXPECT_EQ(d.getLayer(), "B");
  EXPECT_EQ(d.getCategory(), "x");
  // The setters update OK as typing does.
  d.setCategory("x,y");
  EXPECT_FALSE(okOf(d)->isEnabled());
  d.setLayer("new layer");
  EXPECT_TRUE(okOf(d)->isEnabled());
  EXPECT_EQ(d.getLayer(), "new layer");
}

// The pick dialog's combo cannot be edited and shows each pair as "layer | category". It starts on
// the first pair, and setCategory with an unknown pair leaves the current one in place.
TEST(EditCategoryDialogTest, ReturnsTheStoredPair) {
  EditCategoryDialog d;
  EXPECT_EQ(d.objectName(), "EditCategoryDialog");
  EXPECT_EQ(d.windowTitle(), "Edit Category");
  EXPECT_EQ(d.size(), QSize(400, 72));
  d.setCategories({{"L", "a"}, {"M", "b"}});
  QComboBox* combo = d.findChild<QComboBox*>("comboBoxCategoryName");
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->isEditable());
  EXPECT_EQ(d.getCategory(), AnnotationCategory("L", "a"));
  d.setCategory({"M", "b"});
  EXPECT_EQ(combo->currentText(), "M | b");
  EXPECT_EQ(d.getCategory(), AnnotationCategory("M", "b"));
  d.setCategory({"X", "unknown"});
  EXPECT_EQ(d.getCategory(), AnnotationCategory("M", "b"));
}

// fresh checks that an unknown pair leaves the first entry current even when nothing was selected
// before. In d the two pairs show the same text, yet getCategory returns the stored pair of the
// current item, not one split back out of the text.
TEST(EditCategoryDialogTest, NamesHoldingTheSeparatorKeepTheirPair) {
  EditCategoryDialog d;
  EditCategoryDialog fresh;
  fresh.setCategories({{"L", "a"}});
  fresh.setCategory({"none", "x"});
  EXPECT_EQ(fresh.getCategory(), AnnotationCategory("L", "a"));  // first entry stays current

  // Both show "a | b | c".
  d.setCategories({{"a | b", "c"}, {"a", "b | c"}});
  EXPECT_EQ(d.getCategory(), AnnotationCategory("a | b", "c"));
  d.setCategory({"a", "b | c"});
  EXPECT_EQ(d.getCategory(), AnnotationCategory("a", "b | c"));
}

// Each dialog object is run twice, so a dialog closed once must open and close again through its
// own buttons.
TEST(CategoryDialogs, TheirOwnButtonsCloseThem) {
  AddAnnotationCategoryDialog add;
  add.setLayers({"L"});
  retype(nameOf(add), "walk");
  EXPECT_EQ(runAndPress(add, QDialogButtonBox::Ok), QDialog::Accepted);
  EXPECT_EQ(runAndPress(add, QDialogButtonBox::Cancel), QDialog::Rejected);
  EditAnnotationCategoryDialog edit;
  edit.setLayers({"A"});
  edit.setCategory("x");
  EXPECT_EQ(runAndPress(edit, QDialogButtonBox::Ok), QDialog::Accepted);
  EXPECT_EQ(runAndPress(edit, QDialogButtonBox::Cancel), QDialog::Rejected);
  EditCategoryDialog pick;
  pick.setCategories({{"L", "a"}});
  EXPECT_EQ(runAndPress(pick, QDialogButtonBox::Ok), QDialog::Accepted);
  EXPECT_EQ(runAndPress(pick, QDialogButtonBox::Cancel), QDialog::Rejected);
}

}  // namespace
