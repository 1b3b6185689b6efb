/*
 * Creates the effects window when the engine is loaded. A filter on the window gives it the file
 * selected in the main window's list each time it is shown.
 */
#include "app/EffectsAttach.h"

#include "app/FileList.h"
#include "app/FileListAttach.h"
#include "app/MainWindow.h"
#include "core/Effects.h"
#include "output/EffectForm.h"

#include <QEvent>

namespace qv {
namespace {

// Hands the window the selected file just before it shows.
class PreviewFileOnShow : public QObject {
public:
    PreviewFileOnShow(TForm1& form, Teffect_form& window) : QObject(&window), form_(form), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show) {
            // The list is looked up through the form on every Show, so the filter reads whatever
            // list is attached at that moment.
            const FileList* list = fileListOf(form_);
            const TList_item* item = list ? list->selectedItem() : nullptr;
            if (item) window_.setPreviewFile(item->FileName);
        }
        // Returning false lets the window handle the Show event normally.
        return false;
    }

private:
    TForm1& form_;
    Teffect_form& window_;
};

}  // namespace

void attachEffects(TForm1& form)
{
    // Without an engine no window is made, and the effects slot is left as it was.
    if (!form.engine()) return;
    auto* window = new Teffect_form(*form.engine(), form.project(), &form);
    window->installEventFilter(new PreviewFileOnShow(form, *window));
    form.windows().effects = window;
}

}  // namespace qv
