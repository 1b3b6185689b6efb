#include "app/MainWindowControls.h"

#include <QActionGroup>
#include <QMenu>
#include <QScrollArea>

namespace qv {
namespace {

using Face = PictureButton::Face;

PictureButton* button(QWidget* form, const char* name, Glyph glyph, const char* caption, Face face,
                      const QRect& place, bool enabled = true)
{
    auto* b = new PictureButton(QString::fromLatin1(name), glyph, QString::fromLatin1(caption), face, form);
    b->setGeometry(place);
    b->setEnabled(enabled);
    return b;
}

QAction* snapItem(QMenu* menu, const char* name, const char* caption)
{
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

}  // namespace

void MainWindowControls::build(QWidget* form)
{
    // The list side.
    ADD_Button = button(form, "ADD_Button", Glyph::Add, "Add Video", Face::Tool, {10, 28, 92, 47});
    DELETE_Button = button(form, "DELETE_Button", Glyph::Remove, "Remove", Face::Tool, {108, 28, 92, 47}, false);
    clear_button = button(form, "clear_button", Glyph::Clear, "Clear", Face::Tool, {206, 28, 92, 47}, false);

    ScrollBox1 = new QScrollArea(form);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameStyle(QFrame::NoFrame);
    ScrollBox1->setLineWidth(0);
    ScrollBox1->setContentsMargins(0, 0, 0, 0);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox1->setGeometry(1, 81, 434, 408);
    PaintBox1 = new PaintBox(QStringLiteral("PaintBox1"), ScrollBox1);
    PaintBox1->setBackgroundOrigin(QPoint(0, 82));
    PaintBox1->resize(434, 408);
    ScrollBox1->setWidget(PaintBox1);

    // The preview side.
    Display = new QWidget(form);
    Display->setObjectName(QStringLiteral("Display"));
    Display->setGeometry(436, 47, 400, 300);
    Display->setAutoFillBackground(true);
    QPalette black = Display->palette();
    black.setColor(QPalette::Window, Qt::black);
    Display->setPalette(black);

    JD_WIDTH = new BarFill(QStringLiteral("JD_WIDTH"), form);
    JD_WIDTH->setGeometry(446, 353, 0, 6);
    JD_Button = button(form, "JD_Button", Glyph::None, "", Face::Knob, {445, 349, 13, 14});
    JD_Button->setToolTip(QString());

    Play_Button = button(form, "Play_Button", Glyph::Play, "Play", Face::Round, {446, 368, 40, 28}, false);
    Pause_Button = button(form, "Pause_Button", Glyph::Pause, "Pause", Face::Round, {446, 368, 40, 28});
    Pause_Button->setVisible(false);
    Stop_Button = button(form, "Stop_Button", Glyph::Stop, "Stop", Face::Round, {492, 368, 40, 28}, false);
    snap_button = button(form, "snap_button", Glyph::Camera, "Snapshot", Face::Round, {546, 368, 40, 28}, false);
    snot_button = button(form, "snot_button", Glyph::DropArrow, "Snapshot format and folder", Face::Flat,
                         {588, 368, 16, 28});

    SOUND_button = button(form, "SOUND_button", Glyph::Speaker, "Mute", Face::Flat, {742, 372, 24, 22});
    Mute_button = button(form, "Mute_button", Glyph::Mute, "Sound on", Face::Flat, {742, 372, 24, 22});
    Mute_button->setVisible(false);
    AUDIO_WIDTH = new BarFill(QStringLiteral("AUDIO_WIDTH"), form);
    AUDIO_WIDTH->setGeometry(772, 381, 45, 5);
    AUDIO_JD = button(form, "AUDIO_JD", Glyph::None, "", Face::Knob, {812, 376, 8, 15});
    AUDIO_JD->setToolTip(QString());

    ADD_TEXT_BUTTON = button(form, "ADD_TEXT_BUTTON", Glyph::Text, "Add Text", Face::Tool, {448, 412, 72, 96}, false);
    ADD_IMAGE_BUTTON = button(form, "ADD_IMAGE_BUTTON", Glyph::Image, "Add Image", Face::Tool, {525, 412, 72, 96}, false);
    ADD_SIGN_BUTTON = button(form, "ADD_SIGN_BUTTON", Glyph::Shape, "Add Shape", Face::Tool, {602, 412, 72, 96}, false);
    EFFECT_BUTTON = button(form, "EFFECT_BUTTON", Glyph::Effects, "Effects", Face::Tool, {679, 412, 72, 96}, false);
    RUN_Button = button(form, "RUN_Button", Glyph::Run, "Start", Face::Accent, {756, 412, 72, 96}, false);

    // In the menu bar's row, at its right end.
    YCLButton2 = button(form, "YCLButton2", Glyph::Folder, "Open output folder", Face::Flat, {757, 1, 24, 20});
    YCLButton3 = button(form, "YCLButton3", Glyph::Globe, "Latest version", Face::Flat, {784, 1, 24, 20});
    YCLButton1 = button(form, "YCLButton1", Glyph::Options, "Options", Face::Flat, {811, 1, 24, 20});

    snap_menu = new QMenu(form);
    snap_menu->setObjectName(QStringLiteral("snap_menu"));
    snapJpeg = snapItem(snap_menu, "JPEG1", "JPEG");
    snapBmp = snapItem(snap_menu, "BMP1", "BMP");
    snapFormatGroup = new QActionGroup(snap_menu);
    for (QAction* a : {snapJpeg, snapBmp}) {
        a->setCheckable(true);
        snapFormatGroup->addAction(a);
    }
    snapJpeg->setChecked(true);
    snap_menu->addSeparator();
    snapSelectFolder = snapItem(snap_menu, "SelectOutputFolder1", "Select output folder");
    snapOpenFolder = snapItem(snap_menu, "OpenOutputFolder1", "Open output folder");
}

}  // namespace qv
