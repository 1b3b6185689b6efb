// The main window's picture buttons, drawn in code: a glyph, optionally a caption, and a face
// that follows hover, press and the disabled state.
#pragma once

#include "app/Artwork.h"

#include <QAbstractButton>

namespace qv {

class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Face {
        Tool,   // large face, glyph over caption
        Round,  // round transport button
        Flat,   // glyph only, no face until hovered
        Knob,   // slider knob
        Accent, // the run button
    };

    PictureButton(const QString& name, Glyph glyph, const QString& caption, Face face,
                  QWidget* parent);
    Glyph glyph() const { return glyph_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    Glyph glyph_;
    Face face_;
    bool hovered_ = false;
};

// A bar filled with the accent colour: the played part of the seek groove and the volume.
class BarFill : public QWidget {
public:
    BarFill(const QString& name, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace qv
