/*
 * Runs the preview: it takes a player from the engine, wires the transport, snapshot, mute and
 * folder controls to it, and filters the display's and the two knobs' events. The player reports
 * back through callbacks. Work meant for the GUI thread is queued onto this object, each picture
 * is copied under a mutex, and the display paints that copy. Knob positions and media time are
 * converted both ways through kSeekStart and kSeekRange. Volume is (knob left − 772) × 6, which
 * runs from 0 to 240. Code owning the preview calls stop and detach before the window and the
 * project go away.
 */
#include "app/PreviewPlayer.h"

#include "app/FileList.h"
#include "app/MainWindowControls.h"
#include "app/Snapshot.h"
#include "core/FileClaim.h"
#include "core/Project.h"
#include "platform/ChooserService.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/WindowPlacement.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <cmath>

namespace qv {
namespace {

// The left and right arrows on the seek knob jump by 5 seconds, counted in microseconds.
constexpr int64_t kKeySeekUs = 5'000'000;
constexpr int kSeekEnd = PreviewPlayer::kSeekStart + PreviewPlayer::kSeekRange;  // 815

}  // namespace

PreviewPlayer::PreviewPlayer(Parts parts)
    : QObject(&parts.window), window_(parts.window), controls_(parts.controls), project_(parts.project),
      list_(std::move(parts.list)), snapshotTips_(parts.snapshotTips), drawing_(std::move(parts.openTexture))
{
    // Without an engine, player_ stays null, and every later call checks it.
    if (parts.engine) player_ = parts.engine->CreatePlayer(playerEvents());
    MainWindowControls& c = controls_;
    connect(c.playButton, &QAbstractButton::clicked, this, &PreviewPlayer::Play);
    connect(c.pauseButton, &QAbstractButton::clicked, this, [this] {
        if (player_) player_->Pause();
    });
    connect(c.stopButton, &QAbstractButton::clicked, this, [this] { stop(false); });
    connect(c.snapshotButton, &QAbstractButton::clicked, this, &PreviewPlayer::Snapshot);
    connect(c.snapSelectFolder, &QAction::triggered, this, &PreviewPlayer::selectSnapshotFolder);
    connect(c.snapOpenFolder, &QAction::triggered, this, &PreviewPlayer::openSnapshotFolder);
    connect(c.muteButton, &QAbstractButton::clicked, this, [this] { setMuted(true); });
    connect(c.soundOnButton, &QAbstractButton::clicked, this, [this] { setMuted(false); });
    for (QWidget* w : {static_cast<QWidget*>(c.seekKnob), static_cast<QWidget*>(c.volumeKnob)}) {
        // Strong focus lets the knobs take keyboard focus, so the arrow keys reach this filter.
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(this);
    }
    c.display->installEventFilter(this);
    // A shortcut, so that a text field that takes the space keeps it.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), &window_);
    space->setObjectName(QStringLiteral("PlayPauseShortcut"));
    connect(space, &QShortcut::activated, this, [this] {
        if (player_ && !player_->Paused()) player_->Pause();
        else Play();
    });
}

PreviewPlayer::~PreviewPlayer() { stop(true); }

TPlayerEvents PreviewPlayer::playerEvents()
{
    TPlayerEvents e;
    e.dispatcher = [this](std::function<void()> work) {
        // Queued invocation runs the work later on this object's thread, whichever thread called
        // the dispatcher.
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };
    e.OnFileOpen = [this](int64_t duration, int, int, int, int) { MediaDuration = duration; };
    e.OnPosition = [this](int64_t timeUs) { OnPosition(timeUs); };
    e.OnState = [this](TPlayState state) { OnState(state); };
    // The player's thread: the batch's drawing of the newest snapshot, so an edit shows in the
    // next picture; the layers and effect state drawn are the player's own.
    Project* project = &project_;
    SnapshotDrawing* drawing = &drawing_;
    // Only the project and drawing pointers are captured, not this, because the hook runs on the
    // player's thread. The frame's time is set first so that drawing sees the current time.
    e.OnVideoHook = [project, drawing](VideoFrame& frame, int64_t timeUs, bool&) {
        frame.pts = timeUs;
        drawing->draw(project->snapshot(), frame);
    };
    e.OnPresent = [this](const VideoFrame& picture) {
        // The wrapping QImage does not own the player's buffer, so copy() takes a deep copy before
        // the frame can be reused.
        QImage copy = QImage(picture.data, picture.width, picture.height, picture.stride, QImage::Format_RGB32).copy();
        {
            std::lock_guard lock(pictureMutex_);
            picture_ = std::move(copy);
        }
        // Only the repaint is queued to the GUI thread; the picture itself is passed through
        // picture_ under the mutex.
        QMetaObject::invokeMethod(this, [this] { controls_.display->update(); }, Qt::QueuedConnection);
    };
    return e;
}

void PreviewPlayer::stop(bool wait)
{
    if (player_) player_->Stop(wait);
}

QImage PreviewPlayer::shownPicture() const
{
    std::lock_guard lock(pictureMutex_);
    return picture_;
}

bool PreviewPlayer::listEmpty() const
{
    const FileList* list = list_ ? list_() : nullptr;
    return !list || list->count() == 0;
}

void PreviewPlayer::Play()
{
    const FileList* list = list_ ? list_() : nullptr;
    const TList_item* item = list ? list->selectedItem() : nullptr;
    // Nothing happens without a selected item or a player.
    if (!item || !player_) return;
    const std::string name = item->FileName.toStdString();
    // If the same file is already open with a video or audio stream, playback resumes from where
    // it stopped. Otherwise the file is reopened from its start.
    if (player_->FileName() == name && (player_->VideoStreamIndex() != -1 || player_->AudioStreamIndex() != -1)) {
        player_->Resume();
    } else {
        // Stopping with a wait, then clearing the stored picture, keeps the previous file's last
        // frame from showing while the new one opens.
        player_->Stop(true);
        {
            std::lock_guard lock(pictureMutex_);
            picture_ = QImage();
        }
        player_->SetScreenSize(0, 0);
        QWidget* display = controls_.display;
        player_->SetDisplaySize(display->width(), display->height());
        // The aspect ratio is width over height, for example 1920/1080 ≈ 1.78; a zero height sends
        // 0.
        player_->SetAspectRatio(item->Height != 0 ? double(item->Width) / item->Height : 0);
        player_->Open(name, false);
    }
    // Volume comes from the knob's position: a knob at 812 gives (812 − 772) × 6 = 240.
    player_->SetAudioVolume(uint8_t((controls_.volumeKnob->x() - kVolumeLeft) * 6));
    player_->SetBitsPixel(32);
}

void PreviewPlayer::OnState(TPlayState state)
{
    MainWindowControls& c = controls_;
    switch (state) {
    case psPlay:
    case psResume:
        c.pauseButton->show();
        c.playButton->hide();
        c.stopButton->setEnabled(true);
        c.display->show();
        c.snapshotButton->setEnabled(true);
        break;
    case psPause:
    case psStep:
    // Pause, step and end only swap Pause back to Play; the display and the stop and snapshot
    // buttons stay as they are.
    case psEnd:  // the last picture stays; Play starts the file again from its beginning
        c.pauseButton->hide();
        c.playButton->show();
        break;
    case psStop:
        c.display->hide();
        c.playButton->setEnabled(true);
        c.playButton->show();
        c.pauseButton->hide();
        c.stopButton->setEnabled(false);
        c.snapshotButton->setEnabled(false);
        // A stop puts the seek knob back at its start and empties the fill.
        moveSeekKnob(kSeekStart);
        break;
    }
}

void PreviewPlayer::OnPosition(int64_t timeUs)
{
    lastPositionUs_ = timeUs;
    // While a knob is dragged, the position is still recorded but the knob is left under the
    // mouse.
    if (Dragging) return;
    // Example: with a 10 s duration and 5 s played, the knob goes to 445 + 370 × 5,000,000 /
    // 10,000,000 = 630. With no known duration it stays at 445.
    const int64_t left = MediaDuration > 0 ? kSeekStart + (kSeekRange * timeUs) / MediaDuration : kSeekStart;
    moveSeekKnob(int(std::clamp<int64_t>(left, kSeekStart, kSeekEnd)));
}

void PreviewPlayer::moveSeekKnob(int left)
{
    MainWindowControls& c = controls_;
    c.seekKnob->move(left, c.seekKnob->y());
    // The fill runs from 446 to the knob's left edge; at 445 its width is max(0, −1) = 0.
    c.seekFill->setGeometry(kSeekStart + 1, c.seekFill->y(), std::max(0, left - (kSeekStart + 1)), c.seekFill->height());
}

void PreviewPlayer::moveVolumeKnob(int left)
{
    MainWindowControls& c = controls_;
    c.volumeKnob->move(left, c.volumeKnob->y());
    c.volumeFill->setGeometry(kVolumeLeft, c.volumeFill->y(), left - kVolumeLeft, c.volumeFill->height());
    // The same × 6 scale as Play turns the knob's offset into a volume of 0 to 240.
    if (player_) player_->SetAudioVolume((left - kVolumeLeft) * 6);
}

void PreviewPlayer::seekDragStep(int mouseX)
{
    QWidget* knob = controls_.seekKnob;
    // The knob moves by how far the mouse moved since the last event, in global coordinates, so
    // the knob's own movement does not shift the reference point.
    const int candidate = knob->x() + (mouseX - lastMouseX_);
    // Only lefts from 445 to 814 are accepted; a step past either end leaves the knob where it is.
    if (candidate > kSeekStart - 1 && candidate < kSeekEnd) moveSeekKnob(candidate);
    lastMouseX_ = mouseX;
    if (!player_) return;
    // The target is knob pixels times microseconds per pixel, rounded. For example, 37 s gives
    // 100,000 µs per pixel, so a knob at 630 seeks to 18,500,000 µs.
    const int64_t target = int64_t(knob->x() - kSeekStart) * int64_t(std::nearbyint(double(MediaDuration) / kSeekRange));
    if (!player_->Paused()) {
        player_->Pause();
        // The drag pauses playback and remembers to resume it on release.
        ResumeAfterDrag = true;
    }
    // No message pumping here: the player keeps only the newest target waiting.
    player_->Seek(SeekAccurate, target);
    lastPositionUs_ = target;
}

void PreviewPlayer::seekDragEnd()
{
    Dragging = false;
    if (!player_) return;
    if (ResumeAfterDrag) {
        player_->Resume();
        ResumeAfterDrag = false;
    }
    // If no stream is open, the knob returns to the start after the drag.
    if (player_->VideoStreamIndex() == -1 && player_->AudioStreamIndex() == -1) moveSeekKnob(kSeekStart);
}

void PreviewPlayer::volumeDragStep(int mouseX)
{
    QWidget* knob = controls_.volumeKnob;
    const int candidate = knob->x() + (mouseX - lastMouseX_);
    lastMouseX_ = mouseX;
    // The volume knob accepts lefts from 772 to 811 while dragged.
    if (candidate > kVolumeLeft - 1 && candidate < kVolumeRight) moveVolumeKnob(candidate);
}

void PreviewPlayer::volumeDragEnd()
{
    Dragging = false;
    // The knob and volume are put back to full (knob at 812, volume 240) only when the file list
    // is empty; otherwise the dragged level stays.
    if (!listEmpty()) return;
    MainWindowControls& c = controls_;
    c.volumeKnob->move(kVolumeRight, c.volumeKnob->y());
    c.volumeFill->setGeometry(kVolumeLeft, c.volumeFill->y(), 45, c.volumeFill->height());
    if (player_) player_->SetAudioVolume(240);
}

void PreviewPlayer::setMuted(bool muted)
{
    // Mute changes are ignored while the list is empty.
    if (listEmpty()) return;
    MainWindowControls& c = controls_;
    c.muteButton->setVisible(!muted);
    c.soundOnButton->setVisible(muted);
    // While muted, the volume knob and fill are hidden as well.
    c.volumeKnob->setVisible(!muted);
    c.volumeFill->setVisible(!muted);
    if (player_) player_->SetMute(muted);
}

void PreviewPlayer::seekBy(int64_t deltaUs)
{
    if (!player_ || (player_->VideoStreamIndex() == -1 && player_->AudioStreamIndex() == -1)) return;
    // The new time is clamped to [0, duration]. For example, at 3 s a left arrow asks for −2 s and
    // seeks to 0.
    const int64_t target = std::clamp<int64_t>(lastPositionUs_ + deltaUs, 0, std::max<int64_t>(MediaDuration, 0));
    player_->Seek(SeekAccurate, target);
    lastPositionUs_ = target;
    if (MediaDuration > 0) moveSeekKnob(int(kSeekStart + (kSeekRange * target) / MediaDuration));
}

bool PreviewPlayer::keyPressed(QObject* watched, int key)
{
    if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
    const int sign = key == Qt::Key_Left ? -1 : 1;
    MainWindowControls& c = controls_;
    if (watched == c.seekKnob) {
        seekBy(sign * kKeySeekUs);
    } else {
        // Keys on the volume knob move it one pixel, which is 6 volume units, kept between 772 and
        // 812.
        moveVolumeKnob(std::clamp(c.volumeKnob->x() + sign, kVolumeLeft, kVolumeRight));
    }
    // Returning true consumes the arrow key, so the knob does nothing else with it.
    return true;
}

void PreviewPlayer::paintDisplay()
{
    QWidget* display = controls_.display;
    QPainter painter(display);
    // Black fills the whole display, and the picture is drawn centred on it at its own size.
    painter.fillRect(display->rect(), Qt::black);
    const QImage picture = shownPicture();
    if (picture.isNull()) return;
    painter.drawImage(QPoint((display->width() - picture.width()) / 2, (display->height() - picture.height()) / 2),
                      picture);
}

void PreviewPlayer::detach()
{
    stop(true);
    detached_ = true;
    MainWindowControls& c = controls_;
    // After detach, the filter also checks detached_, so events already on their way are ignored.
    for (QWidget* w : {static_cast<QWidget*>(c.seekKnob), static_cast<QWidget*>(c.volumeKnob), c.display})
        if (w) w->removeEventFilter(this);
}

bool PreviewPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (detached_) return false;  // the main window is going
    MainWindowControls& c = controls_;
    if (watched == c.display) {
        if (event->type() == QEvent::Paint) {
            paintDisplay();
            // Returning true means the display's own paint is skipped; this filter does all of its
            // painting.
            return true;
        }
        if (event->type() == QEvent::Resize && player_)
            player_->SetDisplaySize(c.display->width(), c.display->height());
        return false;
    }
    const bool seekKnob = watched == c.seekKnob;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        Dragging = true;
        lastMouseX_ = int(static_cast<QMouseEvent*>(event)->globalPosition().x());
        // Mouse events return false so the knob buttons still get their press, move and release.
        return false;
    }
    case QEvent::MouseMove:
        if (!Dragging) return false;
        if (seekKnob) seekDragStep(int(static_cast<QMouseEvent*>(event)->globalPosition().x()));
        else volumeDragStep(int(static_cast<QMouseEvent*>(event)->globalPosition().x()));
        return false;
    case QEvent::MouseButtonRelease:
        if (seekKnob) seekDragEnd();
        else volumeDragEnd();
        return false;
    case QEvent::KeyPress:
        return keyPressed(watched, static_cast<QKeyEvent*>(event)->key());
    default:
        return false;
    }
}

void PreviewPlayer::Snapshot()
{
    if (!player_) return;
    const FrameBuffer picture = player_->CurrentFrame();
    // A frame with no width means nothing is shown, so no file is written.
    if (picture.width <= 0) return;  // nothing shown: nothing to save
    const Settings settings;
    const FileList* list = list_ ? list_() : nullptr;
    const TList_item* item = list ? list->selectedItem() : nullptr;
    // The name comes from the selected item, or the player's file name when nothing is selected.
    const QString displayName = item ? item->DisplayName : QString::fromStdString(player_->FileName());
    const bool jpeg = controls_.snapJpeg->isChecked();
    const QString file = snapshotFileName(snapshotFolder(settings), displayName, QDateTime::currentDateTime(), jpeg,
                                          nameInUse);
    if (!saveSnapshot(picture, file, jpeg)) {
        prompt(&window_, QStringLiteral("Tips"), QStringLiteral("Error, picture has not been saved."), ButtonOk);
        return;
    }
    QDialog* tips = snapshotTips_.data();
    // The tips dialog shows only when the setting asks for it and the dialog still exists; the
    // QPointer turns null once it is deleted.
    if (settings.snapTips() && tips) {
        centreOverParent(tips);
        tips->exec();
    }
}

void PreviewPlayer::selectSnapshotFolder()
{
    const Settings settings;
    QString folder = settings.snapDir();
    const QString chosen = ChooserService::instance().chooseFolder(&window_, QStringLiteral("Select output folder"), folder);
    if (!chosen.isEmpty()) folder = chosen;
    // Writing back on cancel stores the same folder it read.
    settings.setSnapDir(folder);  // also when cancelled
}

void PreviewPlayer::openSnapshotFolder()
{
    services().shell->openPath(snapshotFolder(Settings()));
}

}  // namespace qv
