/*
 * Builds the About dialog from AboutSettings and makes two of its labels act as links. The
 * constructor stacks an optional logo, the bold name, a grid of version, support and home page,
 * the maker line, optional read-only boxes for libraries and licence, and OK. The support and home
 * page labels get this dialog as their event filter, so eventFilter turns a left click on either
 * into a DesktopShell::openUrl call.
 */
#include "output/AboutForm.h"

#include "platform/DesktopShell.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace qv {
namespace {

// Only gives the label a link's look: underlined, in the palette's Link colour, with a
// pointing-hand cursor. The click itself is caught by TABOUT_Form::eventFilter, not by the label.
QLabel* linkLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

TABOUT_Form::TABOUT_Form(DesktopShell& shell, AboutSettings settings, QWidget* parent)
    : QDialog(parent), shell_(shell)
{
    setObjectName(QStringLiteral("TABOUT_Form"));
    setWindowTitle(QStringLiteral("About"));

    versionLabel = new QLabel(QStringLiteral("5.1"), this);
    versionLabel->setObjectName(QStringLiteral("ver"));
    supportLabel = linkLabel(settings.supportAddress, "supportLabel", this);
    homePageLabel = linkLabel(settings.homePage, "homePageLabel", this);
    supportLabel->installEventFilter(this);
    homePageLabel->installEventFilter(this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Version: "), this), 0, 0);
    grid->addWidget(versionLabel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Support:"), this), 1, 0);
    grid->addWidget(supportLabel, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("HomePage:"), this), 2, 0);
    grid->addWidget(homePageLabel, 2, 1);
    auto* maker = new QLabel(settings.maker, this);
    maker->setObjectName(QStringLiteral("makerLabel"));

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("ok_BUTTON"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    // A null pixmap adds no widget at all, so the name label then heads the window.
    if (!settings.logo.isNull()) {
        auto* logo = new QLabel(this);
        logo->setObjectName(QStringLiteral("logoLabel"));
        logo->setPixmap(settings.logo);
        layout->addWidget(logo, 0, Qt::AlignHCenter);
    }
    auto* name = new QLabel(QStringLiteral("Quorvel"), this);
    name->setObjectName(QStringLiteral("nameLabel"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addLayout(grid);
    layout->addWidget(maker);
    // Text that is empty after trimming adds neither caption nor box, so no blank area is left.
    // Each box is a fixed 460 by 110 pixels and scrolls longer text.
    auto addTextBox = [&](const char* objectName, const QString& caption, const QString& text) {
        if (text.isEmpty()) return;
        auto* box = new QPlainTextEdit(text, this);
        box->setObjectName(QLatin1String(objectName));
        box->setReadOnly(true);
        box->setFixedSize(460, 110);
        layout->addWidget(new QLabel(caption, this));
        layout->addWidget(box);
    };
    addTextBox("librariesBox", QStringLiteral("Libraries:"), settings.libraries.trimmed());
    addTextBox("licenceBox", QStringLiteral("Licence:"), settings.licence.trimmed());
    layout->addWidget(okButton, 0, Qt::AlignRight);
    // The dialog takes its layout's size hint and cannot be resized by the user; its height
    // follows which optional parts were added.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TABOUT_Form::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release counts; a press, or a release of any other button, falls through
    // to QDialog's handling.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == supportLabel) {
            // The label holds the bare address, so mailto: is put in front to make the desktop
            // treat it as a mail link.
            shell_.openUrl(QUrl(QStringLiteral("mailto:") + supportLabel->text()));
            // Returning true consumes the release, so it gets no further handling.
            return true;
        }
        if (watched == homePageLabel) {
            shell_.openUrl(QUrl(homePageLabel->text()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qv
