// The program's start: one running copy, the windows in their fixed order, the splash, the
// main window and the message loop.
#pragma once

namespace qv {

class TForm1;

// Creates the windows that follow the main window, in the fixed order: text editor, text
// style dialog, image editor, gallery, shape editor, output window, media information window,
// effects window, options window, About window, (splash: shown by runProgram), update window,
// snapshot tips window, silent-track window.
void createProgramWindows(TForm1& form);

// The whole life of the program; returns its exit status.
int runProgram(int argc, char** argv);

}  // namespace qv
