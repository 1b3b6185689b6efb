/*
 * Gives the whole application the Fusion style and one dark palette, built from fixed colours plus
 * the artwork accent, so every window shares the main window's colours.
 */
#include "app/ProgramLook.h"

#include "app/Artwork.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace qv {
namespace {

QPalette darkPalette()
{
    const QColor window(0x26, 0x32, 0x41), base(0x1b, 0x24, 0x30), text(0xe8, 0xed, 0xf2);
    const QColor disabledText(0x7a, 0x88, 0x98);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x33, 0x42, 0x55));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Highlight, Artwork::kAccent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, Artwork::kAccent.lighter(125));
    // setColor without a group sets every group at once, so this second pass overrides only the
    // Disabled group, greying the three text roles while the other disabled roles keep the colours
    // set above.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

}  // namespace

void applyProgramLook(QApplication& app)
{
    // If the Fusion style cannot be created, the current platform style stays and only the palette
    // changes.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(darkPalette());
}

}  // namespace qv
