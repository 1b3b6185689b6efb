// The media file list: the records of the files to be watermarked, the selection, the three
// ways of adding files, removing and clearing, and the main window's controls that follow the
// list's state.
#pragma once

#include "core/FileListProbe.h"
#include "core/FileListText.h"
#include "core/SourceRecord.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QAction;
class QFileDialog;
class QWidget;

namespace qv {

// The main window's controls that adding, removing, clearing and selecting switch on and off.
// Any of them may be missing (nullptr).
struct FileListControls {
    QAbstractButton* DELETE_Button = nullptr;
    QAbstractButton* clear_button = nullptr;
    QAbstractButton* Play_Button = nullptr;
    QAbstractButton* Pause_Button = nullptr;
    QAbstractButton* Stop_Button = nullptr;
    QAbstractButton* EFFECT_BUTTON = nullptr;
    QAbstractButton* ADD_TEXT_BUTTON = nullptr;
    QAbstractButton* ADD_IMAGE_BUTTON = nullptr;
    QAbstractButton* ADD_SIGN_BUTTON = nullptr;
    QAbstractButton* RUN_Button = nullptr;
    QWidget* Display = nullptr;  // the preview area
    QAction* Remove = nullptr;
    QAction* Clear = nullptr;
    QAction* FileInformation = nullptr;
    QAction* StartWatermarking = nullptr;
    QAction* AddText = nullptr;
    QAction* AddImage = nullptr;
    QAction* AddShape = nullptr;
    std::function<void()> stopPlayer;  // Stop(false) of the preview player
};

class FileList : public QObject {
    Q_OBJECT
public:
    explicit FileList(DecoderFactory decoders, QWidget* window = nullptr, QObject* parent = nullptr);
    ~FileList() override;

    int count() const { return int(items_.size()); }
    const TList_item& at(int index) const { return *items_[size_t(index)]; }
    int SelectedFile() const { return selected_; }
    const TList_item* selectedItem() const;
    bool contains(const QString& fileName) const;
    // What the conversion of the record at index skipped, for its information window.
    void setDamagedPackets(int index, int64_t packets);

    void setControls(const FileListControls& controls) { controls_ = controls; }
    const FileListControls& controls() const { return controls_; }

    // An add returns at once: the files are probed on the probe pool and their rows come in
    // the order given, each as soon as the files before it are in. Until the add has finished
    // (addingFinished), Remove, Clear and further adds are ignored, drops wait their turn, and
    // a close waits for the file being probed (deferClose).
    bool busy() const { return busy_; }

    // The open dialog, then every chosen file in dialog order.
    void addFromDialog();
    // The folder browser, then every file of that folder (not its sub-folders).
    void addFolderFromBrowser();
    // The three sources without their dialogs.
    void addFiles(const QStringList& fileNames);  // dialog order
    void addFolder(const QString& folder);
    void addDropped(const QList<QUrl>& urls);

    void remove();  // DELETE_Button, "Remove"
    void clear();   // clear_button, "Clear"
    // A press on a list row; a row past the end keeps the selection. True when it changed.
    bool selectRow(int row);

    // Asked to close while adding: stop after the file being probed, then close window.
    void deferClose(QWidget* window);

    // Replaceable for tests: the dialogs and the time a probe may take.
    std::function<QStringList(QWidget* parent)> chooseFiles;
    std::function<QString(QWidget* parent)> chooseFolder;
    void setProbeTimeout(int ms) { probes_->setTimeout(ms); }

signals:
    void changed();        // records or selection changed: repaint
    void addingFinished();

private:
    struct AddSession;
    struct AddEntry;
    bool beginAdding();
    void startAdding(const QStringList& fileNames, bool testExtension);
    void advance();
    void startProbes();
    void apply(AddEntry& entry);
    void takeProbe(quint64 ticket, const ProbeResult& result);
    void stopAfterCurrentFile();
    void finishAdding();
    void applyListFilled();
    void applyListEmptied(bool disablePlay);
    void stopPlayer();

    ProbeRunner* probes_;
    QPointer<QWidget> window_;
    FileListControls controls_;
    std::vector<std::unique_ptr<TList_item>> items_;
    int selected_ = -1;
    bool busy_ = false;
    std::unique_ptr<AddSession> adding_;
    bool advancing_ = false;
    bool advanceAgain_ = false;
    QPointer<QWidget> closeAfterAdding_;
    QList<QList<QUrl>> waitingDrops_;
};

// The open dialog of the list: multiple selection, the eleven filter entries (the tenth
// chosen), patterns matched regardless of case.
QFileDialog* makeMediaFileDialog(QWidget* parent);
QStringList chooseMediaFiles(QWidget* parent);
// The folder browser titled "Please Select Folder...".
QString chooseMediaFolder(QWidget* parent);
// The dialog's name filters in the form Qt reads ("description (patterns)").
QStringList dialogNameFilters();

}  // namespace qv
