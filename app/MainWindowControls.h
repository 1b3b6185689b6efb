// Every control of the main window, by the name the rest of the program knows it by, placed at
// its position on the 837 x 520 client area and in its initial state.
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
    PictureButton* ADD_Button = nullptr;
    PictureButton* DELETE_Button = nullptr;
    PictureButton* clear_button = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    PaintBox* PaintBox1 = nullptr;
    QWidget* Display = nullptr;
    PictureButton* Play_Button = nullptr;
    PictureButton* Pause_Button = nullptr;
    PictureButton* Stop_Button = nullptr;
    BarFill* JD_WIDTH = nullptr;
    PictureButton* JD_Button = nullptr;
    PictureButton* Mute_button = nullptr;
    PictureButton* SOUND_button = nullptr;
    BarFill* AUDIO_WIDTH = nullptr;
    PictureButton* AUDIO_JD = nullptr;
    PictureButton* snap_button = nullptr;
    PictureButton* snot_button = nullptr;
    PictureButton* ADD_TEXT_BUTTON = nullptr;
    PictureButton* ADD_IMAGE_BUTTON = nullptr;
    PictureButton* ADD_SIGN_BUTTON = nullptr;
    PictureButton* EFFECT_BUTTON = nullptr;
    PictureButton* RUN_Button = nullptr;
    PictureButton* YCLButton2 = nullptr;  // output folder
    PictureButton* YCLButton3 = nullptr;  // latest version on the web
    PictureButton* YCLButton1 = nullptr;  // options

    // Snapshot format menu opened by snot_button.
    QMenu* snap_menu = nullptr;
    QActionGroup* snapFormatGroup = nullptr;
    QAction* snapJpeg = nullptr;
    QAction* snapBmp = nullptr;
    QAction* snapSelectFolder = nullptr;
    QAction* snapOpenFolder = nullptr;

    void build(QWidget* form);
};

}  // namespace qv
