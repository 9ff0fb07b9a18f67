/*
 * Builds the fixed-size about window entirely in code. The form class creates the picture, a
 * translucent panel of white labels placed at absolute coordinates, and a white strip holding a
 * second logo beneath them. setupUi ends by filling the labels with placeholder texts. The
 * dialog's constructor then overwrites the version, build date and link texts, and fills in the
 * contact block and the notice. Every form pointer starts null, so setupUi must run before any
 * label is used.
 */
#include "app/about_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QUrl>
#include <QVariant>

#include "app/buildconstants.h"
#include "app/lifecycleclient.h"
#include "ozkwidgets/ImageWidget.h"

namespace {
// The maker's contact block.
const char* const kContactEmail = "support@pendrova.org";
const char* const kContactWeb = "https://www.pendrova.org";
const char* const kNotice = "Copyright \u00a9 the Pendrova developers. All rights reserved.";

// Builds the style shared by every label: transparent background, white text, and the given size
// and family. For example, a size of "12pt" yields the line font: 12pt "family".
QString labelStyle(const char* size, const char* family) {
  return QStringLiteral("background-color: rgba(255, 255, 255, 0);\nfont: %1 \"%2\";\ncolor: rgb(255, 255, 255);")
      .arg(QLatin1String(size), QLatin1String(family));
}
}  // namespace

// The dialog's form, laid out by hand in absolute positions over the picture.
class Ui_about_dialog {
 public:
  ImageWidget* pendrovaLogo = nullptr;
  QWidget* widget = nullptr;
  QLabel* version = nullptr;
  QLabel* build = nullptr;
  QLabel* poweredBy = nullptr;
  QLabel* contact = nullptr;
  QLabel* contactEmail = nullptr;
  QLabel* contactWeb = nullptr;
  QLabel* notice = nullptr;
  QWidget* widget_2 = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  ImageWidget* ozkLogo = nullptr;

  void setupUi(QDialog* dialog) {
    dialog->setObjectName(QStringLiteral("about_dialog"));
    // ApplicationModal blocks input to every other window of the program while the dialog is open.
    dialog->setWindowModality(Qt::ApplicationModal);
    // Setting the size, the minimum and the maximum to the same 512 by 348 keeps the window from
    // being resized.
    dialog->resize(512, 348);
    dialog->setMinimumSize(512, 348);
    dialog->setMaximumSize(512, 348);
    dialog->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));

    pendrovaLogo = new ImageWidget(dialog);
    pendrovaLogo->setObjectName(QStringLiteral("pendrovaLogo"));
    pendrovaLogo->setEnabled(true);
    pendrovaLogo->setGeometry(0, 0, 512, 293);
    pendrovaLogo->setFixedSize(512, 293);
    pendrovaLogo->setProperty("pixmap", QPixmap(QStringLiteral(":/images/images/splash_noozklogo.png")));

    widget = new QWidget(dialog);
    widget->setObjectName(QStringLiteral("widget"));
    // The panel starts at y 62 and is 230 high, so it ends at 292, inside the 293-pixel picture it
    // veils.
    widget->setGeometry(0, 62, 511, 230);
    widget->setFixedSize(511, 230);
    // A faint white veil over the picture.
    widget->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 40);"));

    const QString heavy = labelStyle("12pt", "exljbris - MuseoSans-500");
    const QString light = labelStyle("12pt", "exljbris - MuseoSans-300");
    // makeLabel parents each label to the panel, so these rectangles are relative to it. For
    // example, version at (177, 14) shows at (177, 76) in the dialog.
    version = makeLabel("version", QRect(177, 14, 331, 21), heavy);
    build = makeLabel("build", QRect(177, 34, 331, 21), light);
    poweredBy = makeLabel("poweredBy", QRect(177, 114, 331, 21), light);
    poweredBy->setOpenExternalLinks(true);
    contact = makeLabel("contact", QRect(177, 151, 71, 21), light);
    contactEmail = makeLabel("contactEmail", QRect(244, 151, 261, 21), light);
    contactWeb = makeLabel("contactWeb", QRect(244, 171, 261, 21), light);
    notice = makeLabel("notice", QRect(10, 209, 501, 20), labelStyle("9pt", "exljbris - MuseoSans-300"));

    widget_2 = new QWidget(dialog);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    // The strip runs from y 290 to 345. It overlaps the picture's last three rows and leaves 3
    // pixels at the bottom of the 348-high window.
    widget_2->setGeometry(0, 290, 512, 55);
    widget_2->setFixedSize(512, 55);
    widget_2->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    horizontalLayout = new QHBoxLayout(widget_2);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ozkLogo = new ImageWidget(widget_2);
    ozkLogo->setObjectName(QStringLiteral("ozkLogo"));
    ozkLogo->setProperty("pixmap", QPixmap(QStringLiteral(":/images/images/ozk-logo-600dpi.png")));
    horizontalLayout->addWidget(ozkLogo);

    // These are placeholder texts only. The constructor replaces version, build and poweredBy
    // afterwards, so only the title and the contact caption remain as set here.
    retranslateUi(dialog);
  }

  void retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QCoreApplication::translate("about_dialog", "About Pendrova"));
    version->setText(QCoreApplication::translate("about_dialog", "Pendrova Version"));
    build->setText(QCoreApplication::translate("about_dialog", "Built on Date"));
    poweredBy->setText(QCoreApplication::translate("about_dialog", "Powered By open-source-software-link"));
    contact->setText(QCoreApplication::translate("about_dialog", "contact:"));
  }

 private:
  // The label is parented to widget, so this may be called only after widget has been created in
  // setupUi.
  QLabel* makeLabel(const char* name, const QRect& geometry, const QString& style) {
    auto* label = new QLabel(widget);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setStyleSheet(style);
    return label;
  }
};

about_dialog::about_dialog(const AppState& appState, QWidget* parent)
    : QDialog(parent), ui_(new Ui_about_dialog), appState_(appState) {
  ui_->setupUi(this);

  setVersionText(QStringLiteral(PENDROVA_VERSION_TEXT));
  ui_->build->setText(tr("Built on ") + QStringLiteral(PENDROVA_BUILD_DATE));

  // The address is built as a proper file URL and escaped for the attribute,
  // so unusual characters in the installation path cannot break the markup.
  ui_->poweredBy->setText(tr("Powered by <a style=\"color:white\" href=\"%1\">open-source-software</a>")
                              .arg(licenseUrl().toHtmlEscaped()));
  // Rich text is set explicitly, so the anchor is shown as a link rather than left to automatic
  // detection.
  ui_->poweredBy->setTextFormat(Qt::RichText);
  ui_->poweredBy->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                          Qt::LinksAccessibleByKeyboard);
  // With external links enabled, a click hands the file address to the desktop to open, with no
  // handler needed here.
  ui_->poweredBy->setOpenExternalLinks(true);

  ui_->contactEmail->setText(QString::fromUtf8(kContactEmail));
  ui_->contactWeb->setText(QString::fromUtf8(kContactWeb));
  ui_->notice->setText(QString::fromUtf8(kNotice));
}

about_dialog::~about_dialog() { delete ui_; }

void about_dialog::setVersionText(const QString& versionText) {
  const LifeCycleClient::Version v = LifeCycleClient::Version::parse(versionText);
  ui_->version->setText(QStringLiteral("Pendrova ") + v.toString());
  const QString shortForm = QStringLiteral("v%1.%2.%3").arg(v.major_).arg(v.minor_).arg(v.patch_);
  // An empty tool tip clears it. If the text was exactly "v1.2.3" and parses to 1, 2 and 3, the
  // short form matches it and no tool tip is shown. Any text that differs, such as one with a
  // suffix, becomes the tool tip.
  ui_->version->setToolTip(shortForm != versionText ? versionText : QString());
}

QString about_dialog::licenseUrl() {
  // cleanPath collapses the "..". For example, an application folder of /opt/app/bin gives
  // /opt/app/license.
  const QString path = QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(
      QStringLiteral("../license")));
  // FullyEncoded percent-encodes characters such as spaces, so a space in the installation path
  // becomes %20 in the link.
  return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
