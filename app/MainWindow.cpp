/*
 * Builds the main window and wires it to the rest of the program. The constructor lays out the
 * menus and controls and connects every command, then runs FormCreate. FormCreate prepares the
 * folders, loads the engine and makes the encoder; if the engine is missing, created() stays
 * false. The batch, file list, information window and preview are handed over later through the
 * attach methods. Encoder callbacks reach the batch through the atomic batch_. Editors run modally
 * with the main window hidden, and the destructor tears things down in a fixed order.
 */
#include "app/MainWindow.h"

#include "app/Artwork.h"
#include "app/DayCount.h"
#include "app/Destination.h"
#include "app/EngineLoader.h"
#include "app/FileList.h"
#include "app/FileListView.h"
#include "app/PreviewPlayer.h"
#include "core/BatchSession.h"
#include "core/Effects.h"
#include "output/InfoForm.h"
#include "output/OutputForm.h"
#include "output/TemplateMenu.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/UserData.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QShowEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QTimer>
#include <QUrl>

namespace qv {
namespace {
// Info messages and above are on by default for this category; debug messages are off.
Q_LOGGING_CATEGORY(lcStart, "qv.start", QtInfoMsg)
}

MainWindowSetup MainWindowSetup::forProgram()
{
    MainWindowSetup setup;
    // The trailing slash lets "Data" and "Help.html" be appended directly.
    setup.programFolder = withSlash(QCoreApplication::applicationDirPath());
    setup.documentsFolder = services().folders->documents();
    setup.fallbackFolder = defaultFallbackFolder();
    setup.loadEngine = [](const QString& dataFolder, QString* error) {
        return loadEngineModule(dataFolder, error);
    };
    setup.today = [] { return QDate::currentDate(); };
    return setup;
}

// These flags give a title bar, system menu, minimise and close button but no maximise button, and
// setFixedSize blocks resizing.
TForm1::TForm1(MainWindowSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      setup_(std::move(setup))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvel"));
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    QPalette look = palette();
    // The background picture becomes the window brush; autoFillBackground makes Qt paint it behind
    // every child.
    look.setBrush(QPalette::Window, QBrush(Artwork::mainBackground()));
    setPalette(look);

    menu_.build(this);
    menu_.bar->setGeometry(0, 0, 752, 22);
    menu_.bar->setStyleSheet(QStringLiteral(
        "QMenuBar { background: transparent; color: #e8edf2; }"
        "QMenuBar::item { padding: 3px 10px; background: transparent; }"
        "QMenuBar::item:selected { background: #f08a24; color: white; border-radius: 3px; }"));
    controls_.build(this);

    // The handler stops the timer before closing, so it fires at most once per start, one second
    // after being started.
    closeTimer_ = new QTimer(this);
    closeTimer_->setObjectName(QStringLiteral("Timer_close"));
    closeTimer_->setInterval(1000);
    connect(closeTimer_, &QTimer::timeout, this, [this] {
        closeTimer_->stop();
        close();
    });

    // The commands are connected before FormCreate, so they exist even when creation stops early.
    connectCommands();
    FormCreate();
}

// The creation handler.
void TForm1::FormCreate()
{
    AppFolders& folders = appFolders();
    folders.programFolder = withSlash(setup_.programFolder);
    folders.fallbackFolder = setup_.fallbackFolder;
    folders.userDataFolder = prepareUserDataFolder(setup_.documentsFolder, folders.programFolder,
                                                   setup_.fallbackFolder);
    setAcceptDrops(true);

    QString why;
    // For a program folder "/opt/q/" the module is looked for in "/opt/q/Data". With no loader
    // set, the engine stays null.
    engine_ = setup_.loadEngine ? setup_.loadEngine(folders.programFolder + QStringLiteral("Data"), &why)
                                : nullptr;
    // Returning here leaves created_ false and encoder_ null. The caller is expected to read
    // created() and end the program.
    if (!engine_) {
        qCWarning(lcStart).noquote() << "media engine not loaded:" << why;
        prompt(this, QStringLiteral("Tips"), QStringLiteral("Can not find required files, please reinstall!"),
               ButtonOk, PromptIcon::Information);
        return;
    }
    const QString versions = QString::fromStdString(engine_->LibraryVersions()).trimmed();
    // A copy is made because replace changes its string. A value of "a\nb" is logged as "a, b".
    qCInfo(lcStart).noquote() << "media libraries:" << QString(versions).replace('\n', QStringLiteral(", "));
    // Stays null until the engine provides them; the commands that need them wait for that.
    encoder_ = engine_->CreateEncoder(batchEncoderEvents());
    if (encoder_) {
        // Each piece of encoder work is queued onto this window's thread. Because the window is
        // the context object, work still queued when the window is destroyed is not run.
        encoder_->SetDispatcher([this](std::function<void()> work) {
            QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
        });
    }
    // -1 means no layer is selected.
    layers_.SelectedLayer = -1;
    // Zero width shows an empty seek bar.
    controls_.seekFill->resize(0, controls_.seekFill->height());
    firstShowPending_ = true;
    lastOutputFile_.clear();
    readSnapshotFormat();
    created_ = true;
}

void TForm1::readSnapshotFormat()
{
    // Any stored value other than "JPEG", including an empty one, selects BMP.
    const bool jpeg = Settings().snap() == QLatin1String("JPEG");
    (jpeg ? controls_.snapJpeg : controls_.snapBmp)->setChecked(true);
}

// The encoder is made before the batch session; its events reach the session once it is handed
// over. Progress and termination come through the dispatcher (this thread), the frame hook on
// the encoder's hook threads.
TEncoderEvents TForm1::batchEncoderEvents()
{
    // Each callback reads batch_ when it is called. Before attachBatch they do nothing, and the
    // reach hook returns HookReach::rows({}).
    TEncoderEvents events;
    events.OnProgress = [this](const TProgressInfo& info) {
        if (BatchSession* batch = batch_.load()) batch->encoderProgress(info);
    };
    events.OnTerminate = [this](const TTerminateInfo& info) {
        if (BatchSession* batch = batch_.load()) batch->encoderTerminated(info);
    };
    events.OnVideoInputHook = [this](int, VideoFrame& frame) {
        if (BatchSession* batch = batch_.load()) batch->draw(frame);
    };
    events.OnVideoInputReach = [this](int, int64_t timeUs, int width, int height) {
        BatchSession* batch = batch_.load();
        return batch ? batch->reach(timeUs, width, height) : HookReach::rows({});
    };
    return events;
}

void TForm1::attachBatch(BatchSession& batch)
{
    // Stored atomically because the hook lambdas read it on other threads.
    batch_.store(&batch);
    connect(&batch, &BatchSession::started, this, [this] { lastOutputFile_.clear(); });
    // The output is recorded whatever the third (bool) argument says.
    connect(&batch, &BatchSession::fileFinished, this,
            [this](int, const QString& output, bool) { lastOutputFile_ = output; });
}

void TForm1::attachFileList(FileList& list, FileListView& view)
{
    fileList_ = &list;
    fileListView_ = &view;
    connect(&view, &FileListView::informationRequested, this, &TForm1::showFileInformation);
}

void TForm1::attachInformationWindow(TINFO_form& information)
{
    information_ = &information;
    // Also listed in windows_, so the destructor deletes it with the other windows.
    windows_.mediaInformation = &information;
}

void TForm1::attachPreview(PreviewPlayer& preview) { preview_ = &preview; }

FileList* TForm1::fileList() const { return fileList_; }

PreviewPlayer* TForm1::preview() const { return preview_; }

int TForm1::SelectedFile() const { return fileList_ ? fileList_->SelectedFile() : -1; }

void TForm1::stopPreview()
{
    if (preview_) preview_->stop(false);
}

void TForm1::showFileInformation()
{
    const TList_item* item = fileList_ ? fileList_->selectedItem() : nullptr;
    // Without a list, a selected item or an information window, nothing is shown.
    if (!item || !information_) return;
    information_->setDamagedPackets(item->DamagedPackets);
    information_->showFor(item->FileName);
}

TForm1::~TForm1()
{
    // The list's wheel hook on this window goes first, then the player stops for good (its hook
    // draws the project), then the encoder; the layers after all of them.
    if (fileListView_) fileListView_->installWheelHook(nullptr);
    if (preview_) preview_->detach();
    if (encoder_) encoder_->Stop(true);
    layers_.PreviewFrame = QImage();
    layers_.Clear();
    // The other windows go before the objects they may reach through this window; the list's
    // records go with this window's children, after the layers.
    for (QPointer<QDialog>* window :
         {&windows_.silentTrack, &windows_.snapshotTips, &windows_.update, &windows_.about,
          &windows_.options, &windows_.effects, &windows_.mediaInformation, &windows_.output,
          &windows_.shapeEditor, &windows_.gallery, &windows_.imageEditor, &windows_.textStyle,
          &windows_.textEditor})
        delete window->data();
}

void TForm1::connectCommands()
{
    MainWindowControls& c = controls_;
    MainMenu& m = menu_;
    // The pointer-to-member makes each click look up the dialog when it is clicked, so windows
    // filled into windows_ after this call are still found.
    auto editor = [this](QPointer<QDialog> ProgramWindows::*which) {
        return [this, which] { openEditor(windows_.*which); };
    };
    for (auto [trigger, action, which] :
         {std::tuple{c.addTextButton, m.addText, &ProgramWindows::textEditor},
          std::tuple{c.addImageButton, m.addImage, &ProgramWindows::imageEditor},
          std::tuple{c.addShapeButton, m.addShape, &ProgramWindows::shapeEditor}}) {
        connect(trigger, &QAbstractButton::clicked, this, editor(which));
        connect(action, &QAction::triggered, this, editor(which));
    }
    connect(c.effectsButton, &QAbstractButton::clicked, this, [this] { showCentredModal(windows_.effects); });
    auto options = [this] { showCentredModal(windows_.options); };
    connect(c.optionsButton, &QAbstractButton::clicked, this, options);
    connect(m.option, &QAction::triggered, this, options);
    connect(c.outputFolderButton, &QAbstractButton::clicked, this, &TForm1::YCLButton2Click);
    connect(c.latestVersionButton, &QAbstractButton::clicked, this,
            [] { services().shell->openUrl(QUrl(QStringLiteral(QV_LATEST_PAGE))); });
    connect(m.productInfo, &QAction::triggered, this,
            [] { services().shell->openUrl(QUrl(QStringLiteral(QV_HOME_PAGE))); });
    connect(m.support, &QAction::triggered, this, [] {
        services().shell->openUrl(QUrl(QStringLiteral("mailto:") + QStringLiteral(QV_SUPPORT_MAIL)));
    });
    connect(m.helpContent, &QAction::triggered, this,
            [] { services().shell->openPath(appFolders().programFolder + QStringLiteral("Help.html")); });
    connect(m.checkUpdate, &QAction::triggered, this, [this] {
        // The data set in MainMenu::build makes this true from the menu; firstShow sends false.
        emit updateCheckRequested(menu_.checkUpdate->data().toInt() == MainMenu::kCheckUpdateTag);
    });
    connect(m.about, &QAction::triggered, this, [this] { showCentredModal(windows_.about); });
    connect(m.fileInformation, &QAction::triggered, this, &TForm1::showFileInformation);
    connect(m.close, &QAction::triggered, this, &QWidget::close);
    // Built anew at each trigger, so the output window pointer is current. qobject_cast yields
    // null when that window is missing or not a TOutPut_form.
    auto templateParts = [this] {
        return ProgramTemplateParts{layers_, project_, qobject_cast<TOutPut_form*>(windows_.output.data())};
    };
    connect(m.saveTemplate, &QAction::triggered, this, [this, templateParts] { saveTemplateCommand(this, templateParts()); });
    // The preview goes on playing: its hook draws the snapshot loading publishes.
    connect(m.loadTemplate, &QAction::triggered, this, [this, templateParts] { loadTemplateCommand(this, templateParts()); });
    // QActionGroup::triggered fires only when an item is triggered, not on setAfterDoneChoice.
    connect(m.afterDoneGroup, &QActionGroup::triggered, this,
            [this](QAction* item) { emit afterDoneChosen(item->data().toInt()); });

    connect(c.snapshotMenuButton, &QAbstractButton::clicked, this, [this] {
        // The popup opens 28 pixels below the button's top-left corner. A button at (600, 40)
        // opens the menu at window point (600, 68), mapped to screen coordinates.
        const QPoint at(controls_.snapshotMenuButton->x(), controls_.snapshotMenuButton->y() + 28);
        controls_.snapshotMenu->popup(mapToGlobal(at));
    });
    // The format is saved as soon as it is chosen; readSnapshotFormat reads it back at creation.
    connect(c.snapJpeg, &QAction::triggered, this, [] { Settings().setSnap(QStringLiteral("JPEG")); });
    connect(c.snapBmp, &QAction::triggered, this, [] { Settings().setSnap(QStringLiteral("BMP")); });
}

void TForm1::openEditor(QDialog* editor)
{
    // After a close, or when the editor window is missing, nothing happens.
    if (closing_ || !editor) return;
    stopPreview();
    // The main window stays hidden while the modal editor runs; it is shown again only after the
    // layers are published.
    hide();
    centreOverParent(editor);
    editor->exec();
    // The editors are modal: whatever they changed is published once, when they close.
    publishLayers();
    show();
}

void TForm1::publishLayers()
{
    project_.setLayers(captureLayers(layers_));
}

SnapshotDrawer::TextureOpener TForm1::textureOpener() const
{
    IEngine* engine = engine_;
    // The engine pointer is captured by value. With no engine, openTexture is never called and the
    // opener returns false.
    return [engine](VideoEffects& effects) {
        return engine && effects.openTexture(engine->CreateDecoder(), defaultOldFilmTexturePath());
    };
}

void TForm1::showCentredModal(QDialog* window)
{
    if (!window) return;
    centreOverParent(window);
    window->exec();
}

void TForm1::YCLButton2Click()
{
    // The last output may be empty before any batch has finished a file.
    openDestination(Settings(), lastOutputFile_, *services().shell);
}

void TForm1::bringToFront()
{
    if (isVisible()) {
        forceToFront(this);
        return;
    }
    // Hidden behind an editor, or still behind the splash: that window comes forward.
    if (QWidget* modal = QApplication::activeModalWidget()) forceToFront(modal);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The system's own show events (a restore from the task bar) are no showing by the program.
    if (event->spontaneous()) return;
    // Runs on every show made by the program, including the show after each editor, so the window
    // is re-centred each time.
    centreOnScreen(this);
    if (firstShowPending_) {
        firstShowPending_ = false;
        firstShow();
    }
}

void TForm1::firstShow()
{
    const Settings settings;
    const QDate today = setup_.today ? setup_.today() : QDate::currentDate();
    // The update setting is read only when countStartDay returns true; the check is then sent as
    // not asked by the user.
    if (countStartDay(settings, today) && settings.updata()) emit updateCheckRequested(false);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // Without URLs or an attached list the drag is refused, so dropEvent never gets such a drop.
    if (event->mimeData()->hasUrls() && fileList_) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    if (!fileList_ || !event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    fileList_->addDropped(event->mimeData()->urls());
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // While files are being added the close waits: the add stops after its current file and
    // closes the window then.
    if (fileList_ && fileList_->busy()) {
        fileList_->deferClose(this);
        event->ignore();
        return;
    }
    // From here on the list paints nothing and openEditor returns at once.
    if (fileListView_) fileListView_->setClosing(true);
    closing_ = true;
    event->accept();
}

}  // namespace qv
