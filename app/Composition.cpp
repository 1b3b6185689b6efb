/*
 * Builds the program's windows and helper objects after the main window, and wires them to each
 * other and to the main window. createProgramWindows makes the file list first, because the
 * editors, the batch run, the effects window and the preview all read its selection. It then makes
 * the shared editor zoom, the editors, the run machinery with the output and options windows, the
 * information, effects and About windows, the update checker and the preview. Each part is given
 * callbacks that look up the current selection, engine or project when called, so they read live
 * state rather than a copy. The ProgramWindows slots of the main window collect the windows, and
 * ProgramParts returns the rest.
 */
#include "app/Composition.h"

#include "app/Artwork.h"
#include "app/FileList.h"
#include "app/FileListView.h"
#include "app/MainWindow.h"
#include "app/PreviewPlayer.h"
#include "app/RunEvents.h"
#include "app/SnapshotTips.h"
#include "core/BatchSession.h"
#include "editors/ImageEditor.h"
#include "editors/ShapeEditor.h"
#include "editors/TextEditor.h"
#include "editors/TextStyleDialog.h"
#include "editors/WatermarkBrowse.h"
#include "output/AboutForm.h"
#include "output/EffectForm.h"
#include "output/InfoForm.h"
#include "output/OptionForm.h"
#include "output/OutputForm.h"
#include "output/TemplateMenu.h"
#include "output/UpdataForm.h"
#include "output/UpdateChecker.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/UserData.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace qv {
namespace {

QString fileText(const QString& path)
{
    QFile file(path);
    // Returns an empty string when the file cannot be opened; the contents are read as UTF-8.
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

AboutSettings aboutSettings(TForm1& form)
{
    AboutSettings s{QStringLiteral(QV_SUPPORT_MAIL), QStringLiteral(QV_HOME_PAGE), QStringLiteral("Brindlewick")};
    // The splash picture scaled to 300 px wide is reused as the About window's logo.
    s.logo = QPixmap::fromImage(Artwork::splashPicture()).scaledToWidth(300, Qt::SmoothTransformation);
    s.licence = fileText(appFolders().programFolder + QStringLiteral("License.txt"));
    // Library versions are listed only when the engine is loaded; the Qt version line is always
    // appended.
    if (IEngine* engine = form.engine()) s.libraries = QString::fromStdString(engine->LibraryVersions());
    s.libraries += QStringLiteral("Qt %1\n").arg(QLatin1String(qVersion()));
    return s;
}

// The three editors over the main window's layers, sharing one zoom; the text editor gives new
// layers the style of its dialog, and the image editor chooses through the gallery.
void makeEditors(TForm1& form, FileList* list, EditorZoom* zoom)
{
    ProgramWindows& windows = form.windows();
    auto* textEditor = new TADD_TEXT_Form(editorContextOf(form, list, zoom), &form);
    windows.textEditor = textEditor;
    auto* textStyle = new TTEXT_setup_Form(&form);
    windows.textStyle = textStyle;
    textEditor->setStyleDialog(textStyle);
    // The gallery comes after the image editor in the creation order.
    windows.imageEditor = new TADD_IMAGE_FORM(
        editorContextOf(form, list, zoom),
        [&windows] { return qobject_cast<Twatermark_browse*>(windows.gallery.data()); }, Settings(), &form);
    windows.gallery = new Twatermark_browse(GalleryFolders::forProgram(), &form);
    windows.shapeEditor = new TADD_SIGN_FORM(editorContextOf(form, list, zoom), &form);
}

// The main window's controls that the list switches on and off as it fills and empties.
FileListControls listControlsOf(TForm1& form)
{
    MainWindowControls& c = form.controls();
    MainMenu& m = form.menu();
    FileListControls l;
    l.DELETE_Button = c.removeButton;
    l.clear_button = c.clearButton;
    l.Play_Button = c.playButton;
    l.Pause_Button = c.pauseButton;
    l.Stop_Button = c.stopButton;
    l.EFFECT_BUTTON = c.effectsButton;
    l.ADD_TEXT_BUTTON = c.addTextButton;
    l.ADD_IMAGE_BUTTON = c.addImageButton;
    l.ADD_SIGN_BUTTON = c.addShapeButton;
    l.RUN_Button = c.startButton;
    l.Display = c.display;
    l.Remove = m.remove;
    l.Clear = m.clear;
    l.FileInformation = m.fileInformation;
    l.StartWatermarking = m.startWatermarking;
    l.AddText = m.addText;
    l.AddImage = m.addImage;
    l.AddShape = m.addShape;
    // Captures the form by reference, so the controls must not outlive the main window.
    l.stopPlayer = [&form] { form.stopPreview(); };
    return l;
}

// The painted list takes the place of the window's list area.
void placeListView(TForm1& form, FileListView* view)
{
    MainWindowControls& c = form.controls();
    // This default area is used only when the window has no list area control. Otherwise that
    // control's geometry is taken, and the control is hidden and renamed, along with its paint
    // box, so a search by the former names no longer finds them.
    QRect area(1, 81, 434, 408);
    if (c.listArea) {
        area = c.listArea->geometry();
        c.listArea->hide();
        c.listArea->setObjectName(QStringLiteral("ScrollBox1_unused"));
        if (c.listPaintBox) c.listPaintBox->setObjectName(QStringLiteral("PaintBox1_unused"));
    }
    view->move(area.topLeft());
    // The view paints its background from the window picture starting at (0, 82), the part the
    // list covers.
    view->setWindowBackground(Artwork::mainBackground(), QPoint(0, 82));
    view->installWheelHook(&form);
    view->show();
}

void connectListCommands(TForm1& form, FileList* list)
{
    MainWindowControls& c = form.controls();
    MainMenu& m = form.menu();
    // Buttons and menu actions share the same slots. The list is the receiver, so every connection
    // is dropped when the list is destroyed.
    QObject::connect(c.addButton, &QAbstractButton::clicked, list, &FileList::addFromDialog);
    QObject::connect(m.addFiles, &QAction::triggered, list, &FileList::addFromDialog);
    QObject::connect(m.addFolder, &QAction::triggered, list, &FileList::addFolderFromBrowser);
    QObject::connect(c.removeButton, &QAbstractButton::clicked, list, &FileList::remove);
    QObject::connect(m.remove, &QAction::triggered, list, &FileList::remove);
    QObject::connect(c.clearButton, &QAbstractButton::clicked, list, &FileList::clear);
    QObject::connect(m.clear, &QAction::triggered, list, &FileList::clear);
}

// Hands the effects window the selected file just before it shows.
class PreviewFileOnShow : public QObject {
public:
    // The window becomes the filter's parent and deletes it. list_ is a QPointer, so it reads null
    // once the list is gone.
    PreviewFileOnShow(FileList* list, Teffect_form& window) : QObject(&window), list_(list), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show) {
            const TList_item* item = list_ ? list_->selectedItem() : nullptr;
            if (item) window_.setPreviewFile(item->FileName);
        }
        // Returning false lets the Show event continue to the window as usual.
        return false;
    }

private:
    QPointer<FileList> list_;
    Teffect_form& window_;
};

// The project's files are the list's records, in list order, after every change of the list
// (rows added, removed or cleared, the selection, a record's damaged packets).
void followFileList(FileList& list, Project& project)
{
    // Every change copies all the records again, in row order, and replaces the project's files as
    // a whole.
    auto follow = [&list, &project] {
        std::vector<TList_item> records;
        records.reserve(size_t(list.count()));
        for (int i = 0; i < list.count(); ++i) records.push_back(list.at(i));
        project.setFiles(std::move(records));
    };
    QObject::connect(&list, &FileList::changed, &project, follow);
    // Run once now, so the project matches the list before its first change.
    follow();
}

// A decoder of the engine for each probe of the list and of the information window.
DecoderFactory decodersOf(TForm1& form)
{
    IEngine* engine = form.engine();
    // The engine pointer is read once, when the factory is made. Every call then creates a fresh
    // decoder, or returns null when no engine was loaded.
    return [engine]() -> std::unique_ptr<TFFDecoder> { return engine ? engine->CreateDecoder() : nullptr; };
}

}  // namespace

FileListParts makeFileList(TForm1& form)
{
    FileListParts parts;
    parts.list = new FileList(decodersOf(form), &form, &form);
    // The controls are handed over before the view is made and placed. The main window receives
    // the list and view last, once they are wired up.
    parts.list->setControls(listControlsOf(form));
    parts.view = new FileListView(*parts.list, &form);
    placeListView(form, parts.view);
    connectListCommands(form, parts.list);
    followFileList(*parts.list, form.project());
    form.attachFileList(*parts.list, *parts.view);
    return parts;
}

TINFO_form* makeInformationWindow(TForm1& form)
{
    auto* window = new TINFO_form(decodersOf(form), &form);
    form.attachInformationWindow(*window);
    return window;
}

RunEvents* makeRunEvents(TForm1& form, FileList* list)
{
    // The session comes first because the output window is constructed with it.
    auto* session = new BatchSession(form.textureOpener(), &form);
    form.attachBatch(*session);
    auto* output = new TOutPut_form(Settings(), session, &form);
    form.windows().output = output;
    followOutputSettings(*output, form.project());
    auto* options = new Toption_form(Settings(), &form);
    form.windows().options = options;
    // Two connections keep the After Done choice in step both ways: the main window's menu updates
    // the options window, and the options window updates the main window.
    QObject::connect(&form, &TForm1::afterDoneChosen, options, &Toption_form::setAfterDone);
    QObject::connect(options, &Toption_form::afterDoneChanged, &form, &TForm1::setAfterDoneChoice);

    if (form.engine()) form.windows().silentTrack = new TForm_WAVEFILE(&form);
    auto* events = new RunEvents(form, *session, list, output, options);
    RunHost host;
    // Reads the project's files at call time; followFileList keeps them in list order.
    host.files = [&project = form.project()] { return project.files(); };
    host.clearLog = [events] { events->engineLog()->clear(); };
    host.minimiseToTray = [events] { events->minimiseToTray(); };
    host.restoreFromTray = [events] { events->restoreFromTray(); };
    host.afterDoneChoice = [options] { return options->afterDone(); };
    output->setRunHost(std::move(host));
    return events;
}

void makeEffectsWindow(TForm1& form, FileList* list)
{
    // Without a loaded engine no effects window is made, and the slot stays empty.
    if (!form.engine()) return;
    auto* window = new Teffect_form(*form.engine(), form.project(), &form);
    window->installEventFilter(new PreviewFileOnShow(list, *window));
    form.windows().effects = window;
}

UpdateEndpoint updateEndpointOfBuild()
{
    return UpdateEndpoint{QUrl(QStringLiteral(QV_UPDATE_URL)),
                          publicKeyFromText(QStringLiteral(QV_UPDATE_PUBLIC_KEY))};
}

UpdateChecker* makeUpdate(TForm1& form, Toption_form* options, const UpdateEndpoint& endpoint)
{
    const AppFolders& folders = appFolders();
    UpdateWindowHost windowHost;
    windowHost.processes = services().processes;
    // The update program waits for this program's single-copy lock, given up as it ends. The
    // check may have started from the options window, whose modal loop must end too.
    windowHost.endProgram = [&form] {
        // The quit is deferred by a zero-delay timer, so the caller returns into the event loop
        // first. Then all windows close, including a modal options window, and the application
        // leaves its loop.
        QTimer::singleShot(0, &form, [] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
    };
    auto* window = new TUpdata_form(endpoint, UpdatePlace{folders.programFolder, folders.userDataFolder},
                                    Settings(folders), windowHost, &form);
    form.windows().update = window;

    UpdateCheckHost checkHost;
    // The About window is copied from the slot now, so it must already exist when makeUpdate runs;
    // createProgramWindows makes it just before.
    QPointer<QDialog> about = form.windows().about;
    checkHost.currentVersion = [about] {
        auto* aboutForm = qobject_cast<TABOUT_Form*>(about.data());
        // The current version is read from the About window's label, or an empty string if that
        // window is missing or deleted.
        return aboutForm ? aboutForm->versionLabel->text() : QString();
    };
    checkHost.download = [&form, window](const UpdateInfo& info) {
        // The update window is prepared with the found update's details before it is shown
        // modally, centred on the main window.
        window->prepare(info);
        form.showCentredModal(window);
    };
    checkHost.shell = services().shell;
    checkHost.window = &form;
    auto* checker = new UpdateChecker(endpoint, checkHost, &form);
    QObject::connect(&form, &TForm1::updateCheckRequested, checker, &UpdateChecker::check);
    if (options) {
        QObject::connect(options, &Toption_form::checkNowRequested, checker, [checker] { checker->check(true); });
        // The button stays disabled from when a check starts until runningChanged reports false.
        QObject::connect(checker, &UpdateChecker::runningChanged, options->Button_now,
                         [button = options->Button_now](bool running) { button->setEnabled(!running); });
    }
    return checker;
}

PreviewPlayer* makePreview(TForm1& form, FileList* list)
{
    auto* tips = new TForm15(&form);
    form.windows().snapshotTips = tips;
    // The preview gets a getter over a QPointer, which returns null once the list is deleted.
    QPointer<FileList> files = list;
    auto* preview = new PreviewPlayer({form, form.controls(), form.engine(), form.project(), form.textureOpener(),
                                       [files] { return files.data(); }, tips});
    form.attachPreview(*preview);
    return preview;
}

EditorContext editorContextOf(TForm1& form, FileList* list, EditorZoom* zoom)
{
    // The engine must be loaded, since it is dereferenced below.
    Q_ASSERT(form.engine());
    QPointer<FileList> files = list;
    // Yields null when the list is gone or nothing is selected. The callbacks below then give an
    // empty file name and a duration of 0.
    const auto selected = [files]() -> const TList_item* { return files ? files->selectedItem() : nullptr; };
    EditorContext context{form.layers(), *form.engine()};
    context.selectedFile = [selected] {
        const TList_item* item = selected();
        return item ? item->FileName : QString();
    };
    context.selectedDuration = [selected] {
        const TList_item* item = selected();
        return item ? item->Duration : int64_t(0);
    };
    context.closing = [&form] { return form.closing(); };
    context.zoom = zoom;
    return context;
}

ProgramParts createProgramWindows(TForm1& form)
{
    ProgramParts parts;
    const FileListParts list = makeFileList(form);
    parts.fileList = list.list;
    parts.fileListView = list.view;
    // The zoom is made before the editors, because all three are handed the same pointer.
    parts.editorZoom = new EditorZoom(&form);
    makeEditors(form, list.list, parts.editorZoom);
    parts.runEvents = makeRunEvents(form, list.list);  // output, options and silent-track windows
    makeInformationWindow(form);
    makeEffectsWindow(form, list.list);
    form.windows().about = new TABOUT_Form(*services().shell, aboutSettings(form), &form);
    // The options window comes from makeRunEvents, so the update check is created after it.
    parts.updates = makeUpdate(form, parts.runEvents->options());
    parts.preview = makePreview(form, list.list);  // the player, the snapshot tips window, the preview controls
    return parts;
}

}  // namespace qv
