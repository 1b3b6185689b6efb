// The program's start: one running copy, the windows in their fixed order (app/Composition.h),
// the splash, the main window and the message loop.
#pragma once

namespace qv {

// The whole life of the program; returns its exit status.
int runProgram(int argc, char** argv);

}  // namespace qv
