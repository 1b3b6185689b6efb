// Puts the media file list into the main window: its records, the painted list in place of
// the window's list area, the commands that add, remove and clear, dropped files, the
// information window and the list's part in closing.
#pragma once

class QString;

namespace qv {

class FileList;
class FileListView;
class TForm1;
class TINFO_form;

struct FileListParts {
    FileList* list = nullptr;
    FileListView* view = nullptr;
    TINFO_form* information = nullptr;
};

// Called once, at the media information window's place in the creation order.
FileListParts attachFileList(TForm1& form);

// The list of a main window the list was attached to; nullptr before that.
FileList* fileListOf(const TForm1& form);

}  // namespace qv
