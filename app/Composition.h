// The one place that makes the program's parts, at start, after the main window: the windows in
// their fixed order and the objects between them, each handed what it works with when it is made.
// Every connection between two parts is made here; the parts themselves know only what their
// constructors were given.
#pragma once

#include "editors/EditorContext.h"
#include "update/UpdateDownloads.h"

namespace qv {

class FileList;
class FileListView;
class PreviewPlayer;
class RunEvents;
class TForm1;
class TINFO_form;
class Toption_form;
class UpdateChecker;

// The parts that are no window of ProgramWindows, for whoever holds the main window.
struct ProgramParts {
    EditorZoom* editorZoom = nullptr;  // the one zoom of the three editors
    FileList* fileList = nullptr;
    FileListView* fileListView = nullptr;
    RunEvents* runEvents = nullptr;    // with the batch session and the tray
    UpdateChecker* updates = nullptr;
    PreviewPlayer* preview = nullptr;
};

// Creates the windows that follow the main window, in the fixed order: text editor, text
// style dialog, image editor, gallery, shape editor, output window, media information window,
// effects window, options window, About window, (splash: shown by runProgram), update window,
// snapshot tips window, silent-track window. The media list comes first: the editors, the batch,
// the effects window and the preview read its selection. The form must have been created (its
// engine loaded).
ProgramParts createProgramWindows(TForm1& form);

// The parts one at a time, as createProgramWindows makes them, for tests that need only some.
// Each hands the main window what it takes (TForm1::attach...).

// The media list with its painted view in place of the window's list area, and the add, remove
// and clear commands.
struct FileListParts {
    FileList* list = nullptr;
    FileListView* view = nullptr;
};
FileListParts makeFileList(TForm1& form);
// The media information window the main window opens for the selected file.
TINFO_form* makeInformationWindow(TForm1& form);

// The batch session, the output, options and silent-track windows, the tray and the engine log;
// the start command, and the After Done menu and the options window following each other.
RunEvents* makeRunEvents(TForm1& form, FileList* list);

// The effects window; each showing previews the file selected in the list.
void makeEffectsWindow(TForm1& form, FileList* list);

// The info file's address and the maker's public key, as this build was configured.
UpdateEndpoint updateEndpointOfBuild();
// The update window and the check: the main window's requests and "Check now" of the options
// window run it, "Check now" is disabled while it runs, and a finished download ends the program.
UpdateChecker* makeUpdate(TForm1& form, Toption_form* options, const UpdateEndpoint& endpoint = updateEndpointOfBuild());

// The preview player over the controls of the main window, and the snapshot tips window.
PreviewPlayer* makePreview(TForm1& form, FileList* list);

// What an editor is made with: the main window's layers and engine, the selected file of list,
// the window's closing, and zoom (nullptr: the editor makes its own).
EditorContext editorContextOf(TForm1& form, FileList* list, EditorZoom* zoom = nullptr);

}  // namespace qv
