/*
 * Creates the text editor and its style dialog as children of the main window, records both in the
 * form's window set, and links the editor to the dialog.
 */
#include "app/TextEditorAttach.h"

#include "app/EditorsAttach.h"
#include "app/MainWindow.h"
#include "editors/TextEditor.h"
#include "editors/TextStyleDialog.h"

namespace qv {

void attachTextEditor(TForm1& form)
{
    auto* editor = new TADD_TEXT_Form(editorContextOf(form), &form);
    form.windows().textEditor = editor;
    auto* style = new TTEXT_setup_Form(&form);
    form.windows().textStyle = style;
    editor->setStyleDialog(style);
}

}  // namespace qv
