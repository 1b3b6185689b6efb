// The text editor and its style dialog, made one after the other in the creation order and set
// in ProgramWindows; the editor takes new layers' style from the dialog and shows the selected
// layer's style in it.
#pragma once

namespace qv {

class TForm1;

// The form must have been created (its engine loaded).
void attachTextEditor(TForm1& form);

}  // namespace qv
