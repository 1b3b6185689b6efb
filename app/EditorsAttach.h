// What the watermark editors are made with: the main window's layers and engine, its selected
// file and closing flag, and the one zoom the three editors share. The editors' parts call it
// at their places in the creation order and set their windows in ProgramWindows.
#pragma once

#include "editors/EditorContext.h"

namespace qv {

class TForm1;

// The form must have been created (its engine loaded).
EditorContext editorContextOf(TForm1& form);

}  // namespace qv
