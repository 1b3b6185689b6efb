#include "app/EditorsAttach.h"

#include "app/FileList.h"
#include "app/FileListAttach.h"
#include "app/MainWindow.h"

namespace qv {

namespace {

// One zoom for the three editors, kept by the main window.
EditorZoom* sharedZoom(TForm1& form)
{
    static const QString name = QStringLiteral("EditorZoom");
    if (auto* zoom = form.findChild<EditorZoom*>(name, Qt::FindDirectChildrenOnly)) return zoom;
    auto* zoom = new EditorZoom(&form);
    zoom->setObjectName(name);
    return zoom;
}

const TList_item* selectedRecord(const TForm1& form)
{
    const FileList* list = fileListOf(form);
    return list ? list->selectedItem() : nullptr;
}

}  // namespace

EditorContext editorContextOf(TForm1& form)
{
    Q_ASSERT(form.engine());
    EditorContext context{form.layers(), *form.engine()};
    context.selectedFile = [&form] {
        const TList_item* item = selectedRecord(form);
        return item ? item->FileName : QString();
    };
    context.selectedDuration = [&form] {
        const TList_item* item = selectedRecord(form);
        return item ? item->Duration : int64_t(0);
    };
    context.closing = [&form] { return form.Closing; };
    context.zoom = sharedZoom(form);
    return context;
}

}  // namespace qv
