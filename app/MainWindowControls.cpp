/*
 * Builds every control of the main window as a child of the form, each at a fixed pixel rectangle
 * and in its starting enabled or visible state. Two local helpers make a positioned PictureButton
 * and a named menu action. Controls that swap with one another (play and pause, mute and sound on)
 * are given the same rectangle, and one of each pair starts hidden. The seek and volume knobs
 * start at the left and right ends of their grooves. The snapshot menu is built last: two format
 * choices in an action group, then the two folder items.
 */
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
    // The button is parented to the form, so the form owns and deletes it.
    auto* b = new PictureButton(QString::fromLatin1(name), glyph, QString::fromLatin1(caption), face, form);
    b->setGeometry(place);
    // Callers pass false for controls that need a loaded file or a selection; the rest default to
    // enabled.
    b->setEnabled(enabled);
    return b;
}

QAction* snapItem(QMenu* menu, const char* name, const char* caption)
{
    // addAction parents the action to the menu, and the object name is set afterwards so it can be
    // looked up like the widgets.
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

}  // namespace

void MainWindowControls::build(QWidget* form)
{
    // The list side.
    addButton = button(form, "ADD_Button", Glyph::Add, "Add Video", Face::Tool, {10, 28, 92, 47});
    // Remove and Clear start disabled because the list starts empty.
    removeButton = button(form, "DELETE_Button", Glyph::Remove, "Remove", Face::Tool, {108, 28, 92, 47}, false);
    clearButton = button(form, "clear_button", Glyph::Clear, "Clear", Face::Tool, {206, 28, 92, 47}, false);

    listArea = new QScrollArea(form);
    // The object names set throughout are the ones the header lists beside each member.
    listArea->setObjectName(QStringLiteral("ScrollBox1"));
    listArea->setFrameStyle(QFrame::NoFrame);
    listArea->setLineWidth(0);
    listArea->setContentsMargins(0, 0, 0, 0);
    listArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The box sits just under the tool buttons (28 + 47 = 75), and the scroll area never scrolls
    // sideways.
    listArea->setGeometry(1, 81, 434, 408);
    listPaintBox = new PaintBox(QStringLiteral("PaintBox1"), listArea);
    // The box paints the main background from this point, so its empty area matches the window
    // behind it.
    listPaintBox->setBackgroundOrigin(QPoint(0, 82));
    listPaintBox->resize(434, 408);
    listArea->setWidget(listPaintBox);

    // The preview side.
    display = new QWidget(form);
    display->setObjectName(QStringLiteral("Display"));
    display->setGeometry(436, 47, 400, 300);
    // Without auto-fill the palette's Window colour would not be painted, and the display would
    // not show black before the first picture.
    display->setAutoFillBackground(true);
    QPalette black = display->palette();
    black.setColor(QPalette::Window, Qt::black);
    display->setPalette(black);

    seekFill = new BarFill(QStringLiteral("JD_WIDTH"), form);
    // The seek fill starts with zero width, one pixel right of the seek knob's left edge (445), as
    // moveSeekKnob keeps it.
    seekFill->setGeometry(446, 353, 0, 6);
    seekKnob = button(form, "JD_Button", Glyph::None, "", Face::Knob, {445, 349, 13, 14});
    // The caption is empty, but the tooltip is cleared explicitly so the knob shows none.
    seekKnob->setToolTip(QString());

    playButton = button(form, "Play_Button", Glyph::Play, "Play", Face::Round, {446, 368, 40, 28}, false);
    // Pause shares Play's rectangle and starts hidden; the preview swaps the two as the playing
    // state changes.
    pauseButton = button(form, "Pause_Button", Glyph::Pause, "Pause", Face::Round, {446, 368, 40, 28});
    pauseButton->setVisible(false);
    stopButton = button(form, "Stop_Button", Glyph::Stop, "Stop", Face::Round, {492, 368, 40, 28}, false);
    snapshotButton = button(form, "snap_button", Glyph::Camera, "Snapshot", Face::Round, {546, 368, 40, 28}, false);
    snapshotMenuButton = button(form, "snot_button", Glyph::DropArrow, "Snapshot format and folder", Face::Flat,
                         {588, 368, 16, 28});

    muteButton = button(form, "SOUND_button", Glyph::Speaker, "Mute", Face::Flat, {742, 372, 24, 22});
    // Sound on sits on top of Mute and starts hidden; only one of the pair is visible at a time.
    soundOnButton = button(form, "Mute_button", Glyph::Mute, "Sound on", Face::Flat, {742, 372, 24, 22});
    soundOnButton->setVisible(false);
    volumeFill = new BarFill(QStringLiteral("AUDIO_WIDTH"), form);
    volumeFill->setGeometry(772, 381, 45, 5);
    // The volume knob starts at the right end of its groove (812), which is full volume.
    volumeKnob = button(form, "AUDIO_JD", Glyph::None, "", Face::Knob, {812, 376, 8, 15});
    volumeKnob->setToolTip(QString());

    addTextButton = button(form, "ADD_TEXT_BUTTON", Glyph::Text, "Add Text", Face::Tool, {448, 412, 72, 96}, false);
    addImageButton = button(form, "ADD_IMAGE_BUTTON", Glyph::Image, "Add Image", Face::Tool, {525, 412, 72, 96}, false);
    addShapeButton = button(form, "ADD_SIGN_BUTTON", Glyph::Shape, "Add Shape", Face::Tool, {602, 412, 72, 96}, false);
    effectsButton = button(form, "EFFECT_BUTTON", Glyph::Effects, "Effects", Face::Tool, {679, 412, 72, 96}, false);
    // The Accent face marks Start as the main action; it starts disabled like the other editing
    // tools.
    startButton = button(form, "RUN_Button", Glyph::Run, "Start", Face::Accent, {756, 412, 72, 96}, false);

    // In the menu bar's row, at its right end.
    outputFolderButton = button(form, "YCLButton2", Glyph::Folder, "Open output folder", Face::Flat, {757, 1, 24, 20});
    latestVersionButton = button(form, "YCLButton3", Glyph::Globe, "Latest version", Face::Flat, {784, 1, 24, 20});
    optionsButton = button(form, "YCLButton1", Glyph::Options, "Options", Face::Flat, {811, 1, 24, 20});

    snapshotMenu = new QMenu(form);
    snapshotMenu->setObjectName(QStringLiteral("snap_menu"));
    snapJpeg = snapItem(snapshotMenu, "JPEG1", "JPEG");
    snapBmp = snapItem(snapshotMenu, "BMP1", "BMP");
    // The group is parented to the menu, and is exclusive by default, so checking one format
    // unchecks the other.
    snapFormatGroup = new QActionGroup(snapshotMenu);
    for (QAction* a : {snapJpeg, snapBmp}) {
        a->setCheckable(true);
        snapFormatGroup->addAction(a);
    }
    // JPEG is the starting format; Snapshot reads this check to choose the file type.
    snapJpeg->setChecked(true);
    // The separator divides the format choices from the folder actions.
    snapshotMenu->addSeparator();
    snapSelectFolder = snapItem(snapshotMenu, "SelectOutputFolder1", "Select output folder");
    snapOpenFolder = snapItem(snapshotMenu, "OpenOutputFolder1", "Open output folder");
}

}  // namespace qv
