// What the watermark editors are made with: the main window's layers and engine, its selected
// file and closing, and the zoom the three editors share (app/Composition.cpp makes it).
#pragma once

#include "editors/EditorContext.h"

namespace qv {

class TForm1;

// The form must have been created (its engine loaded). zoom: nullptr gives the editor one of
// its own.
EditorContext editorContextOf(TForm1& form, EditorZoom* zoom = nullptr);

}  // namespace qv
