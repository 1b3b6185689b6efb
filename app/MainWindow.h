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
#include <functional>
#include <memory>

class QTimer;

namespace qv {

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

// The windows created at start after the main window, in this order; each one's part fills its
// pointer in (see ProgramWindows.cpp). A command whose window is missing does nothing.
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

// Work that belongs to later parts of the program, called by the main window at the right
// moment. Unset hooks are skipped.
struct MainWindowHooks {
    std::function<void(bool wait)> stopPreview;         // the preview player's Stop(wait)
    std::function<void(bool userAsked)> checkForUpdates;
    std::function<void()> showFileInformation;          // for the selected file
    std::function<void(int choice)> afterDoneChosen;    // the options window follows the menu
    std::function<void(const QList<QUrl>& urls)> filesDropped;  // from the file manager
    // Destruction, in the order they are called:
    std::function<void()> removeListHooks;              // wheel and scroll wrappers of the list
    std::function<void()> detachPlayerEvents;
    std::function<void()> freeFileList;                 // every record, its thumbnail, the list
    // The batch's events: the encoder, made with the window, forwards to them. Set before the
    // first run and kept until the encoder has stopped.
    TEncoderEvents encoderEvents;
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
    MainWindowHooks& hooks() { return hooks_; }

    IEngine* engine() const { return engine_; }
    TFFDecoder* prober() const { return prober_.get(); }
    TFFEncoder* encoder() const { return encoder_.get(); }
    // The layers the user edits (the editors' list, with its selection and preview frame).
    // Drawing threads never read it: after every change of it, publishLayers() hands a copy
    // to the project, whose snapshots the batch and the preview draw.
    LayerList& layers() { return layers_; }
    Project& project() { return project_; }
    void publishLayers();
    // Opens the old-film texture for a drawing thread's effects.
    SnapshotDrawer::TextureOpener textureOpener() const;
    QTimer* timerClose() const { return Timer_close; }

    int afterDoneChoice() const { return menu_.afterDoneChoice(); }
    void setAfterDoneChoice(int choice) { menu_.setAfterDoneChoice(choice); }

    int SelectedFile = -1;
    QString LastOutputFile;
    // True from the window's close on: the editors stay shut and their previews still.
    bool closing() const { return closing_; }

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
    TEncoderEvents forwardedEncoderEvents();

    MainWindowSetup setup_;
    MainWindowControls controls_;
    MainMenu menu_;
    ProgramWindows windows_;
    MainWindowHooks hooks_;
    IEngine* engine_ = nullptr;
    std::unique_ptr<TFFDecoder> prober_;
    std::unique_ptr<TFFEncoder> encoder_;
    Project project_;
    LayerList layers_;
    QTimer* Timer_close = nullptr;
    bool created_ = false;
    bool closing_ = false;
    bool firstShowPending_ = true;
};

}  // namespace qv
