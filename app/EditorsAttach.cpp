/*
 * Builds an editor's context from the main window. The selection callbacks find the attached file
 * list through fileListOf each time they run, so they follow the list as it is when called.
 */
#include "app/EditorsAttach.h"

#include "app/FileList.h"
#include "app/FileListAttach.h"
#include "app/MainWindow.h"

namespace qv {

namespace {

const TList_item* selectedRecord(const TForm1& form)
{
    const FileList* list = fileListOf(form);
    return list ? list->selectedItem() : nullptr;
}

}  // namespace

EditorContext editorContextOf(TForm1& form, EditorZoom* zoom)
{
    Q_ASSERT(form.engine());
    EditorContext context{form.layers(), *form.engine()};
    // The form is captured by reference, so the context must not outlive the main window.
    context.selectedFile = [&form] {
        const TList_item* item = selectedRecord(form);
        return item ? item->FileName : QString();
    };
    context.selectedDuration = [&form] {
        const TList_item* item = selectedRecord(form);
        return item ? item->Duration : int64_t(0);
    };
    context.closing = [&form] { return form.closing(); };
    context.zoom = zoom;
    return context;
}

}  // namespace qv
