// The main window's preview: plays the selected file in Display with the layers and effects
// drawn on every picture, the seek and volume knobs, sound and mute, snapshots and keys.
#pragma once

#include "core/Project.h"
#include "engine/EngineApi.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <memory>
#include <mutex>
#include <optional>

class QDialog;
class QWidget;

namespace qv {

class FileList;
struct MainWindowControls;

class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kSeekStart = 445;   // knob left at the start of the file
    static constexpr int kSeekRange = 370;   // knob pixels for the whole duration
    static constexpr int kVolumeLeft = 772;  // knob left at volume 0
    static constexpr int kVolumeRight = 812; // knob left at volume 240

    // What the preview works with: the main window (parent, messages, the space key) and its
    // controls, the engine it takes its player from, the project whose snapshots it draws, the
    // selected file's list and the tips window shown after a snapshot. The main window stops it
    // and detaches it.
    struct Parts {
        QWidget& window;
        MainWindowControls& controls;
        IEngine* engine = nullptr;
        Project& project;
        SnapshotDrawer::TextureOpener openTexture;
        std::function<FileList*()> list;
        QPointer<QDialog> snapshotTips;
    };
    explicit PreviewPlayer(Parts parts);
    ~PreviewPlayer() override;

    TFFPlayer* player() const { return player_.get(); }
    int64_t MediaDuration = 0;
    bool Dragging = false;

    void Play();       // Play_Button, list menu "Preview"
    void Snapshot();   // snap_button
    void selectSnapshotFolder();
    void openSnapshotFolder();
    void stop(bool wait);
    // The main window's destruction: the player stopped before the layers go, the controls'
    // events no longer looked at.
    void detach();

    // The picture Display shows (a copy); null before the first one.
    QImage shownPicture() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPlayerEvents playerEvents();
    void OnState(TPlayState state);
    void OnPosition(int64_t timeUs);
    void seekDragStep(int mouseX);
    void seekDragEnd();
    void volumeDragStep(int mouseX);
    void volumeDragEnd();
    void moveSeekKnob(int left);
    void moveVolumeKnob(int left);
    void setMuted(bool muted);
    bool listEmpty() const;
    void seekBy(int64_t deltaUs);
    void paintDisplay();
    bool keyPressed(QObject* watched, int key);

    QWidget& window_;
    MainWindowControls& controls_;
    Project& project_;
    std::function<FileList*()> list_;
    QPointer<QDialog> snapshotTips_;
    SnapshotDrawing drawing_;  // before the player: its hook draws with it until Stop returns
    std::unique_ptr<TFFPlayer> player_;
    mutable std::mutex pictureMutex_;
    QImage picture_;  // written by the player's thread, painted by Display
    int lastMouseX_ = 0;
    bool ResumeAfterDrag = false;
    int64_t lastPositionUs_ = 0;
    bool detached_ = false;
};

}  // namespace qv
