// Entry of the desktop program.
#include "app/StartUp.h"

int main(int argc, char* argv[]) { return qv::runProgram(argc, argv); }
