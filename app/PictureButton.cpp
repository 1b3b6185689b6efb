/*
 * Draws the main window's buttons and fill bars in code, with no images. A PictureButton keeps its
 * glyph, its face style and a hover flag. Enter and leave events set the hover flag and repaint.
 * paintEvent chooses colours from the enabled, hovered and pressed states and then draws one of
 * five face styles. BarFill paints a rounded accent-coloured bar that fills its whole rectangle,
 * and mouse events pass through it.
 */
#include "app/PictureButton.h"

#include <QLinearGradient>
#include <QPainter>

namespace qv {

PictureButton::PictureButton(const QString& name, Glyph glyph, const QString& caption, Face face,
                             QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), face_(face)
{
    setObjectName(name);
    setText(caption);
    // The caption doubles as the tooltip; NoFocus keeps clicks from taking keyboard focus away
    // from other widgets.
    setToolTip(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void PictureButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    // Repainting on enter and leave is what makes the hover look appear and disappear.
    update();
    QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool down = isDown();
    // Hover lighting applies only while enabled, so a disabled button never lights up.
    const bool lit = enabled && hovered_;
    // Everything painted afterwards in a disabled button is drawn at 38% opacity.
    if (!enabled) p.setOpacity(0.38);
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so borders stay sharp and inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink = Artwork::kInk;

    switch (face_) {
    case Face::Tool:
    case Face::Accent: {
        QLinearGradient g(0, 0, 0, height());
        QColor top = face_ == Face::Accent ? Artwork::kAccent : QColor(0x3b, 0x4b, 0x5f);
        QColor bottom = face_ == Face::Accent ? Artwork::kAccent.darker(135) : QColor(0x2a, 0x36, 0x45);
        // Hovering lightens both gradient stops by 15%.
        if (lit) { top = top.lighter(115); bottom = bottom.lighter(115); }
        // Swapping the stops inverts the gradient while pressed, which gives a sunken look.
        if (down) std::swap(top, bottom);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(QPen(face_ == Face::Accent ? Artwork::kAccent.darker(160) : QColor(0x4a, 0x5b, 0x70), 1));
        p.setBrush(g);
        p.drawRoundedRect(r, 7, 7);
        if (face_ == Face::Tool && lit) ink = Artwork::kAccent.lighter(120);
        const bool captioned = !text().isEmpty();
        // With a caption, the glyph takes 0.42 of the smaller side. For a 72×96 tool button that
        // is min(30.24, 40.32) = 30.24 px, drawn from 15.36 px down, which leaves about 47.6 to 92
        // px for the caption.
        const qreal glyphSize = qMin(width() * 0.42, height() * (captioned ? 0.42 : 0.6));
        const qreal glyphTop = captioned ? height() * 0.16 : (height() - glyphSize) / 2;
        Artwork::drawGlyph(p, glyph_, QRectF((width() - glyphSize) / 2, glyphTop, glyphSize, glyphSize),
                           face_ == Face::Accent ? Qt::white : ink);
        if (captioned) {
            QFont font(QStringLiteral("Liberation Sans"));
            // Tall tool buttons (over 60 px) get a 12 px font; shorter ones get 11 px.
            font.setPixelSize(height() > 60 ? 12 : 11);
            font.setBold(true);
            p.setFont(font);
            p.setPen(face_ == Face::Accent ? Qt::white : ink);
            p.drawText(QRectF(2, glyphTop + glyphSize + 2, width() - 4, height() - glyphTop - glyphSize - 4),
                       Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text());
        }
        break;
    }
    case Face::Round: {
        QColor face = lit ? QColor(0x45, 0x57, 0x6d) : QColor(0x32, 0x40, 0x51);
        if (down) face = face.darker(120);
        p.setPen(QPen(QColor(0x4d, 0x5f, 0x75), 1));
        p.setBrush(face);
        // A corner radius of half the height turns the rectangle into a pill.
        p.drawRoundedRect(r, height() / 2.0, height() / 2.0);
        const qreal s = height() * 0.58;
        Artwork::drawGlyph(p, glyph_, QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                           lit ? Artwork::kAccent.lighter(120) : ink);
        break;
    }
    case Face::Flat: {
        if (lit || down) {
            p.setPen(Qt::NoPen);
            // Flat buttons show a faint white wash only when hovered (alpha 24) or pressed (alpha
            // 40).
            p.setBrush(QColor(255, 255, 255, down ? 40 : 24));
            p.drawRoundedRect(r, 4, 4);
        }
        const qreal s = qMin(width(), height()) * 0.8;
        Artwork::drawGlyph(p, glyph_, QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                           lit ? Artwork::kAccent.lighter(120) : ink);
        break;
    }
    case Face::Knob: {
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0xf4, 0xf6, 0xf8));
        g.setColorAt(1, QColor(0xb9, 0xc3, 0xcd));
        p.setPen(QPen(QColor(0x10, 0x16, 0x1d), 1));
        p.setBrush(g);
        p.drawRoundedRect(r, 3, 3);
        p.setPen(QPen(Artwork::kAccent, 1.5));
        // The accent line runs down the knob's centre, inset 3.5 px at each end.
        p.drawLine(QPointF(width() / 2.0, 3.5), QPointF(width() / 2.0, height() - 3.5));
        break;
    }
    }
}

BarFill::BarFill(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    // Mouse events pass through the bar to whatever lies beneath it, such as the knob.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BarFill::paintEvent(QPaintEvent*)
{
    // A zero-width fill (knob at the start) paints nothing.
    if (width() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Artwork::kAccent);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

}  // namespace qv
