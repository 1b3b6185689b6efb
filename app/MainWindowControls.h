// Every control of the main window, placed at its position on the 837 x 520 client area and in
// its initial state. Each widget carries the object name the program has always given it (tests
// and style sheets find it by that name, noted beside each member); the member says what it is.
#pragma once

#include "app/PaintBox.h"
#include "app/PictureButton.h"

class QAction;
class QActionGroup;
class QMenu;
class QScrollArea;
class QWidget;

namespace qv {

struct MainWindowControls {
    // The list side.
    PictureButton* addButton = nullptr;     // ADD_Button
    PictureButton* removeButton = nullptr;  // DELETE_Button
    PictureButton* clearButton = nullptr;   // clear_button
    // The list's area; the painted list (FileListView) takes its place and these are hidden.
    QScrollArea* listArea = nullptr;        // ScrollBox1
    PaintBox* listPaintBox = nullptr;       // PaintBox1

    // The preview side.
    QWidget* display = nullptr;                  // Display: the preview picture
    PictureButton* playButton = nullptr;         // Play_Button
    PictureButton* pauseButton = nullptr;        // Pause_Button, in the play button's place
    PictureButton* stopButton = nullptr;         // Stop_Button
    BarFill* seekFill = nullptr;                 // JD_WIDTH: the played part of the seek bar
    PictureButton* seekKnob = nullptr;           // JD_Button
    PictureButton* muteButton = nullptr;         // SOUND_button ("Mute"), shown while sound plays
    PictureButton* soundOnButton = nullptr;      // Mute_button ("Sound on"), shown while muted
    BarFill* volumeFill = nullptr;               // AUDIO_WIDTH
    PictureButton* volumeKnob = nullptr;         // AUDIO_JD
    PictureButton* snapshotButton = nullptr;     // snap_button
    PictureButton* snapshotMenuButton = nullptr; // snot_button: format and folder
    PictureButton* addTextButton = nullptr;      // ADD_TEXT_BUTTON
    PictureButton* addImageButton = nullptr;     // ADD_IMAGE_BUTTON
    PictureButton* addShapeButton = nullptr;     // ADD_SIGN_BUTTON
    PictureButton* effectsButton = nullptr;      // EFFECT_BUTTON
    PictureButton* startButton = nullptr;        // RUN_Button

    // In the menu bar's row.
    PictureButton* outputFolderButton = nullptr;   // YCLButton2
    PictureButton* latestVersionButton = nullptr;  // YCLButton3: the latest version on the web
    PictureButton* optionsButton = nullptr;        // YCLButton1

    // The snapshot menu opened by snapshotMenuButton (snap_menu).
    QMenu* snapshotMenu = nullptr;
    QActionGroup* snapFormatGroup = nullptr;
    QAction* snapJpeg = nullptr;
    QAction* snapBmp = nullptr;
    QAction* snapSelectFolder = nullptr;
    QAction* snapOpenFolder = nullptr;

    void build(QWidget* form);
};

}  // namespace qv
