/*
 * Turns a record's colour value into a QColor. A non-negative value holds red in the low byte,
 * then green, then blue. A negative value picks a palette colour by its low byte. Alpha is clamped
 * to 0..255.
 */
#include "layers/LayerColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

namespace qv {

namespace {

QColor systemColor(int index)
{
    // The palette needs a running QGuiApplication; without one, black is used.
    if (!qGuiApp) return Qt::black;
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case 5: return palette.color(QPalette::Base);              // window
    case 8: return palette.color(QPalette::Text);              // window text
    case 13: return palette.color(QPalette::Highlight);        // highlight
    case 14: return palette.color(QPalette::HighlightedText);  // highlight text
    case 15: return palette.color(QPalette::Button);           // button face
    case 16: return palette.color(QPalette::Mid);              // button shadow
    case 17: return palette.color(QPalette::PlaceholderText);  // grey text
    case 18: return palette.color(QPalette::ButtonText);       // button text
    case 20: return palette.color(QPalette::Light);            // button highlight
    case 23: return palette.color(QPalette::ToolTipText);      // info text
    case 24: return palette.color(QPalette::ToolTipBase);      // info background
    default: return Qt::black;                                 // no such colour
    }
}

}  // namespace

QColor layerColor(int32_t value, int alpha)
{
    // For example, 0x00336699 gives red 0x99, green 0x66, blue 0x33, while 0x80000008 is negative
    // and picks index 8, the window text colour.
    QColor c = value < 0 ? systemColor(value & 0xFF)
                         : QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

}  // namespace qv
