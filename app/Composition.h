// The one place that makes the program's parts, at start, after the main window: the windows in
// their fixed order and the objects between them, each handed what it works with when it is made.
#pragma once

namespace qv {

class EditorZoom;
class TForm1;

// The parts that are no window of ProgramWindows, for whoever holds the main window.
struct ProgramParts {
    EditorZoom* editorZoom = nullptr;  // the one zoom of the three editors
};

// Creates the windows that follow the main window, in the fixed order: text editor, text
// style dialog, image editor, gallery, shape editor, output window, media information window,
// effects window, options window, About window, (splash: shown by runProgram), update window,
// snapshot tips window, silent-track window. The form must have been created (its engine loaded).
ProgramParts createProgramWindows(TForm1& form);

}  // namespace qv
