/*
 * Creates the FileList, its painted FileListView and the information window for the main window,
 * and wires them in. Controls and a player-stop callback are copied from the form, and buttons and
 * menu actions are connected to list commands. Drops and information requests go through the
 * form's hooks, and an event filter on the form holds a close back while an add runs. All of these
 * objects are parented to the form.
 */
#include "app/FileListAttach.h"

#include "app/Artwork.h"
#include "app/FileList.h"
#include "app/FileListView.h"
#include "app/MainWindow.h"
#include "output/InfoForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QScrollArea>

namespace qv {
namespace {

// Holds a close of the main window back while files are being added: the add stops after
// its current file and closes the window then.
class CloseGuard : public QObject {
public:
    CloseGuard(TForm1& form, FileList& list, FileListView& view)
        : QObject(&form), form_(form), list_(list), view_(view)
    {
        form.installEventFilter(this);
    }

protected:
    // Returning true with the event ignored keeps the window open, and FileList closes it after
    // the add. Otherwise the view stops painting, and the close goes on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &form_ || event->type() != QEvent::Close) return false;
        if (list_.busy()) {
            list_.deferClose(&form_);
            event->ignore();
            return true;
        }
        view_.setClosing(true);
        return false;
    }

private:
    TForm1& form_;
    FileList& list_;
    FileListView& view_;
};

// Missing controls pass through as nullptr. stopPlayer looks up the form's stopPreview hook at
// call time and does nothing when none is set.
FileListControls controlsOf(TForm1& form)
{
    MainWindowControls& c = form.controls();
    MainMenu& m = form.menu();
    FileListControls l;
    l.DELETE_Button = c.DELETE_Button;
    l.clear_button = c.clear_button;
    l.Play_Button = c.Play_Button;
    l.Pause_Button = c.Pause_Button;
    l.Stop_Button = c.Stop_Button;
    l.EFFECT_BUTTON = c.EFFECT_BUTTON;
    l.ADD_TEXT_BUTTON = c.ADD_TEXT_BUTTON;
    l.ADD_IMAGE_BUTTON = c.ADD_IMAGE_BUTTON;
    l.ADD_SIGN_BUTTON = c.ADD_SIGN_BUTTON;
    l.RUN_Button = c.RUN_Button;
    l.Display = c.Display;
    l.Remove = m.remove;
    l.Clear = m.clear;
    l.FileInformation = m.fileInformation;
    l.StartWatermarking = m.startWatermarking;
    l.AddText = m.addText;
    l.AddImage = m.addImage;
    l.AddShape = m.addShape;
    l.stopPlayer = [&form] {
        if (form.hooks().stopPreview) form.hooks().stopPreview(false);
    };
    return l;
}

// The painted list takes the place of the window's list area.
void placeView(TForm1& form, FileListView* view)
{
    MainWindowControls& c = form.controls();
    // This fallback area is used when the window has no ScrollBox1. The old list widgets are
    // hidden and renamed, so lookups by the names PaintBox1 and ScrollBox1 now find the view and
    // its scroll bar.
    QRect area(1, 81, 434, 408);
    if (c.ScrollBox1) {
        area = c.ScrollBox1->geometry();
        c.ScrollBox1->hide();
        c.ScrollBox1->setObjectName(QStringLiteral("ScrollBox1_unused"));
        if (c.PaintBox1) c.PaintBox1->setObjectName(QStringLiteral("PaintBox1_unused"));
    }
    view->move(area.topLeft());
    view->setWindowBackground(Artwork::mainBackground(), QPoint(0, 82));
    view->installWheelHook(&form);
    view->show();
}

void connectCommands(TForm1& form, FileList* list)
{
    MainWindowControls& c = form.controls();
    MainMenu& m = form.menu();
    QObject::connect(c.ADD_Button, &QAbstractButton::clicked, list, &FileList::addFromDialog);
    QObject::connect(m.addFiles, &QAction::triggered, list, &FileList::addFromDialog);
    QObject::connect(m.addFolder, &QAction::triggered, list, &FileList::addFolderFromBrowser);
    QObject::connect(c.DELETE_Button, &QAbstractButton::clicked, list, &FileList::remove);
    QObject::connect(m.remove, &QAction::triggered, list, &FileList::remove);
    QObject::connect(c.clear_button, &QAbstractButton::clicked, list, &FileList::clear);
    QObject::connect(m.clear, &QAction::triggered, list, &FileList::clear);
    // Keeps form.SelectedFile in step with every change of records or selection.
    QObject::connect(list, &FileList::changed, &form, [&form, list] { form.SelectedFile = list->SelectedFile(); });
    form.hooks().filesDropped = [list](const QList<QUrl>& urls) { list->addDropped(urls); };
}

}  // namespace

FileListParts attachFileList(TForm1& form)
{
    FileListParts parts;
    IEngine* engine = form.engine();
    // The engine pointer is taken once, at attach time; with no engine, every decoder requested is
    // nullptr.
    parts.list = new FileList([engine]() -> std::unique_ptr<TFFDecoder> {
        return engine ? engine->CreateDecoder() : nullptr;
    }, &form, &form);
    parts.list->setObjectName(QStringLiteral("FileList"));
    parts.list->setControls(controlsOf(form));

    parts.view = new FileListView(*parts.list, &form);
    placeView(form, parts.view);
    connectCommands(form, parts.list);

    parts.information = new TINFO_form(&form);
    form.windows().mediaInformation = parts.information;
    FileList* list = parts.list;
    TINFO_form* information = parts.information;
    // Does nothing without a selected record or a prober. The record's damaged-packet count is
    // passed in before the window opens for its file.
    form.hooks().showFileInformation = [&form, list, information] {
        const TList_item* item = list->selectedItem();
        if (!item || !form.prober()) return;
        information->setProber(form.prober());
        information->setDamagedPackets(item->DamagedPackets);
        information->execFor(item->FileName);
    };
    QObject::connect(parts.view, &FileListView::informationRequested, &form, [&form] {
        if (form.hooks().showFileInformation) form.hooks().showFileInformation();
    });
    FileListView* view = parts.view;
    // Detaches the view's wheel filter from the form.
    form.hooks().removeListHooks = [view] { view->installWheelHook(nullptr); };
    // The guard is owned by the form through its QObject parent.
    new CloseGuard(form, *parts.list, *parts.view);
    return parts;
}

FileList* fileListOf(const TForm1& form)
{
    // Searches only the form's direct children by object name, so it finds the list that
    // attachFileList created.
    return form.findChild<FileList*>(QStringLiteral("FileList"), Qt::FindDirectChildrenOnly);
}

}  // namespace qv
