// The main window TForm1: owns the engine components, the file list (attached by its own
// part), the layer list with PreviewFrame, the menus and controls; opens the other windows.
#pragma once

#include "app/MainMenu.h"
#include "app/MainWindowControls.h"
#include "core/Project.h"
#include "engine/EngineApi.h"
#include "layers/LayerList.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace qv {

class BatchSession;
class FileList;
class FileListView;
class PreviewPlayer;
class TINFO_form;

// What the creation handler needs from outside; the program passes the real ones, tests their
// own folders, engine and clock.
struct MainWindowSetup {
    QString programFolder;    // ends with "/"; "Data" inside holds the engine module
    QString documentsFolder;
    QString fallbackFolder;   // used when neither documents nor the program folder will do
    std::function<IEngine*(const QString& dataFolder, QString* error)> loadEngine;
    std::function<QDate()> today;

    static MainWindowSetup forProgram();  // the running program's folders, module and clock
};

// The windows created at start after the main window, in this order; app/Composition.cpp fills
// the pointers in. A command whose window is missing does nothing.
struct ProgramWindows {
    QPointer<QDialog> textEditor;   // TADD_TEXT_Form
    QPointer<QDialog> textStyle;
    QPointer<QDialog> imageEditor;
    QPointer<QDialog> gallery;
    QPointer<QDialog> shapeEditor;
    QPointer<QDialog> output;       // TOutPut_form
    QPointer<QDialog> mediaInformation;
    QPointer<QDialog> effects;      // Teffect_form
    QPointer<QDialog> options;      // Toption_form
    QPointer<QDialog> about;        // TABOUT_Form
    QPointer<QDialog> update;
    QPointer<QDialog> snapshotTips; // TForm15
    QPointer<QDialog> silentTrack;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 837;
    static constexpr int kClientHeight = 520;

    explicit TForm1(MainWindowSetup setup, QWidget* parent = nullptr);
    ~TForm1() override;

    // False when the creation handler could not load the engine: the message has been shown
    // and the program must end.
    bool created() const { return created_; }

    MainWindowControls& controls() { return controls_; }
    MainMenu& menu() { return menu_; }
    ProgramWindows& windows() { return windows_; }
    // The parts app/Composition.cpp makes after the creation are handed over once each (a test
    // hands over only those it makes).
    // The batch: the encoder's events go to it; its started and finished files set LastOutputFile.
    void attachBatch(BatchSession& batch);
    // The media list: SelectedFile, dropped files, and a close that waits while files are being
    // added; the information window the information command opens for its selected file.
    void attachFileList(FileList& list, FileListView& view);
    void attachInformationWindow(TINFO_form& information);
    // The preview: stopped before an editor or a batch, and for good before the layers are freed.
    void attachPreview(PreviewPlayer& preview);
    FileList* fileList() const;
    PreviewPlayer* preview() const;

    IEngine* engine() const { return engine_; }
    TFFEncoder* encoder() const { return encoder_.get(); }
    // The layers the user edits (the editors' list, with its selection and preview frame).
    // Drawing threads never read it: after every change of it, publishLayers() hands a copy
    // to the project, whose snapshots the batch and the preview draw.
    LayerList& layers() { return layers_; }
    Project& project() { return project_; }
    void publishLayers();
    // Opens the old-film texture for a drawing thread's effects.
    SnapshotDrawer::TextureOpener textureOpener() const;
    QTimer* timerClose() const { return closeTimer_; }

    int afterDoneChoice() const { return menu_.afterDoneChoice(); }
    void setAfterDoneChoice(int choice) { menu_.setAfterDoneChoice(choice); }

    // The row selected in the media list; -1 with none (or no list).
    int SelectedFile() const;
    // The output of the batch's last finished file; cleared when a batch starts.
    const QString& LastOutputFile() const { return lastOutputFile_; }
    // True from the window's close on: the editors stay shut and their previews still.
    bool closing() const { return closing_; }
    // Stop(false) of the preview player, if there is one: before an editor or a batch.
    void stopPreview();
    // The information window for the selected file.
    void showFileInformation();

signals:
    void updateCheckRequested(bool userAsked);  // the menu item (as the user) or the day's check
    void afterDoneChosen(int choice);           // the After Done menu; the options window follows

public slots:
    // A second copy was started: the main window (or the modal window in front of it) comes
    // to the front, restored if minimised.
    void bringToFront();
    void openEditor(QDialog* editor);  // editor buttons and their menu items
    void showCentredModal(QDialog* window);
    void YCLButton2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void firstShow();
    void connectCommands();
    void readSnapshotFormat();
    TEncoderEvents batchEncoderEvents();

    MainWindowSetup setup_;
    MainWindowControls controls_;
    MainMenu menu_;
    ProgramWindows windows_;
    // Read on the encoder's hook threads: set once, before the first batch.
    std::atomic<BatchSession*> batch_{nullptr};
    QPointer<FileList> fileList_;
    QPointer<FileListView> fileListView_;
    QPointer<TINFO_form> information_;
    QPointer<PreviewPlayer> preview_;
    QString lastOutputFile_;
    IEngine* engine_ = nullptr;
    std::unique_ptr<TFFEncoder> encoder_;
    Project project_;
    LayerList layers_;
    QTimer* closeTimer_ = nullptr;
    bool created_ = false;
    bool closing_ = false;
    bool firstShowPending_ = true;
};

}  // namespace qv
