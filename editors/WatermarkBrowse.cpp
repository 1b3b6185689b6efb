/*
 * Shows the watermark pictures of one category as a scrolling row of thumbnails that the user can
 * pick from, add to or delete from. Twatermark_browse lists a category folder into PictureFiles,
 * resets the GalleryStrip to that many white cells and reads thumbnails on a single pool thread;
 * each result is posted back to the window's thread tagged with a generation, so results of an
 * earlier listing are dropped. originalRow_ maps rows to listing places, so a dropped file shifts
 * later rows without misplacing their results. The strip only draws and reports clicks and keys
 * through signals; the dialog owns the selection, the GIF timer and the files.
 */
#include "editors/WatermarkBrowse.h"

#include "editors/GalleryFiles.h"
#include "editors/GalleryThumbnails.h"
#include "platform/PromptService.h"
#include "platform/UserData.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace qv {

// ---- GalleryStrip ----------------------------------------------------------------------------

GalleryStrip::GalleryStrip(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GalleryStrip::reset(int count, int minimumWidth)
{
    // A negative count gives an empty strip; every cell starts null and is left to the white
    // background.
    cells_.assign(size_t(std::max(0, count)), QImage());
    selected_ = -1;
    minimumWidth_ = minimumWidth;
    resizeToCells();
    update();
}

void GalleryStrip::resizeToCells()
{
    // Never narrower than the width given to reset, so a short row still fills the scroll box.
    const int width = cells_.empty() ? minimumWidth_ : std::max(StripWidthFor(count()), minimumWidth_);
    resize(width, StripHeight);
}

void GalleryStrip::setCell(int index, const QImage& cell)
{
    if (index < 0 || index >= count()) return;
    cells_[size_t(index)] = cell;
    // Repaints only that cell's image square: cell i starts at CellPitch × i + CellLeft.
    update(CellPitch * index + CellLeft, CellTop, CellSize, CellSize);
}

void GalleryStrip::removeCell(int index)
{
    if (index < 0 || index >= count()) return;
    cells_.erase(cells_.begin() + index);
    resizeToCells();
    update();
}

void GalleryStrip::setSelected(int index)
{
    // Takes any index; −1 clears the highlight.
    selected_ = index;
    update();
}

QImage GalleryStrip::shownCell(int index) const
{
    // Works on a copy, so the highlight blended in below never reaches the stored thumbnail.
    QImage shown = cells_[size_t(index)].isNull() ? QImage() : cells_[size_t(index)].copy();
    if (shown.isNull()) {
        // A cell not yet read becomes a white square of cell size, so the highlight still has
        // something to blend over.
        shown = QImage(CellSize, CellSize, QImage::Format_BGR888);
        shown.fill(Qt::white);
    }
    if (index == selected_) blendHighlight(shown, highlightPicture(), highlightMask());
    return shown;
}

void GalleryStrip::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, Qt::white);
    // The highlight stays hidden while nothing is selected, as the row stays empty.
    const int first = std::max(0, (area.left() - CellLeft - CellSize) / CellPitch);
    const int last = std::min(count() - 1, (area.right() - CellLeft) / CellPitch);
    for (int i = first; i <= last; ++i) {
        const QPoint at(CellPitch * i + CellLeft, CellTop);
        // The selected cell goes through shownCell, so it carries the highlight even before its
        // thumbnail is read; other cells are drawn only once read.
        if (i == selected_)
            painter.drawImage(at, shownCell(i));
        else if (!cells_[size_t(i)].isNull())
            painter.drawImage(at, cells_[size_t(i)]);
    }
}

void GalleryStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) return;
    // The index comes from x alone and can be count or more when the strip is wider than its
    // cells; the dialog's handler checks the range.
    emit cellPressed(int(event->position().x()) / CellPitch);
}

void GalleryStrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) return;
    emit doubleClicked();
}

void GalleryStrip::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: emit stepRequested(-1); break;
    case Qt::Key_Right: emit stepRequested(1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: emit chooseRequested(); break;
    case Qt::Key_Delete: emit deleteRequested(); break;
    default: event->ignore(); return;  // Escape reaches the window
    }
    event->accept();
}

// ---- folders and dialog ----------------------------------------------------------------------

GalleryFolders GalleryFolders::forProgram()
{
    const AppFolders& folders = currentAppFolders();
    // Joined by plain string concatenation, not by a path join.
    return {folders.programFolder + QStringLiteral("Example"), folders.userDataFolder};
}

QFileDialog* makePictureFileDialog(QWidget* parent)
{
    // The caller owns the returned dialog; the dialog's constructor wraps it in a unique_ptr.
    auto* dialog = new QFileDialog(parent, QStringLiteral("Load Watermark."));
    // Qt's own dialog matches the patterns whatever the case of a name.
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(pictureDialogNameFilters());
    return dialog;
}

// ---- Twatermark_browse -----------------------------------------------------------------------

Twatermark_browse::Twatermark_browse(GalleryFolders folders, QWidget* parent)
    : QDialog(parent), folders_(std::move(folders))
{
    setObjectName(QStringLiteral("watermark_browse"));
    setWindowTitle(QStringLiteral("Browse"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kClientWidth, kClientHeight);
    // One thread, so files are read strictly in the order startThumbnails walks them, and a new
    // listing's job waits behind the old job until its loop sees the cancel flag.
    pool_.setMaxThreadCount(1);
    // The default runs the Qt dialog modally and returns its first selected file, or an empty
    // string when cancelled or nothing was chosen.
    chooseFile = [](QWidget* parent) {
        std::unique_ptr<QFileDialog> dialog(makePictureFileDialog(parent));
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return QString();
        return dialog->selectedFiles().first();
    };
    buildControls();
}

Twatermark_browse::~Twatermark_browse()
{
    // The reading thread posts to this window: it must be done before the window goes.
    stopThumbnails();
    // The cancel flag only stops the loop before its next file; waitForDone blocks until the read
    // in progress finishes.
    pool_.waitForDone();
}

void Twatermark_browse::buildControls()
{
    // Object names for up to eleven category buttons; galleryCategories() must hold no more names
    // than this table.
    static const char* const buttonNames[] = {"YCLButton1", "YCLButton2", "YCLButton3", "YCLButton4",
                                              "YCLButton5", "YCLButton6", "YCLButton7", "YCLButton8",
                                              "YCLButton9", "YCLButton0", "YCLButton10"};
    const QStringList& names = galleryCategories();
    for (int i = 0; i < names.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(buttonNames[i]));
        button->setText(names[i]);
        button->setToolTip(names[i]);
        button->setFocusPolicy(Qt::NoFocus);
        // Buttons sit 59 pixels apart and are 57 wide: button 3 starts at x = 3 + 3 × 59 = 180.
        button->setGeometry(3 + i * 59, 4, 57, 28);
        QFont font = button->font();
        font.setPixelSize(11);
        button->setFont(font);
        // Each connection captures its own index, so a click selects that category.
        connect(button, &QToolButton::clicked, this, [this, i] { selectCategory(i); });
        categoryButtons.push_back(button);
    }

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The box is as tall as the strip plus the always-on scroll bar, so the bar sits below the
    // thumbnails.
    const int bar = ScrollBox1->horizontalScrollBar()->sizeHint().height();
    ScrollBox1->setGeometry(0, 36, kClientWidth, StripHeight + bar);
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    paintbox1 = new GalleryStrip;
    paintbox1->setObjectName(QStringLiteral("paintbox1"));
    ScrollBox1->setWidget(paintbox1);
    // An empty strip as wide as the window until a category is loaded.
    paintbox1->reset(0, kClientWidth);

    auto makeButton = [this](const char* name, const QString& text, int x) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(x, 148, 92, 30);
        return button;
    };
    browse_button = makeButton("browse_button", QStringLiteral("Add..."), 8);
    del_button = makeButton("del_button", QStringLiteral("Delete"), 106);
    ok_BUTTON = makeButton("ok_BUTTON", QStringLiteral("OK"), 458);
    cancel_button = makeButton("cancel_button", QStringLiteral("Cancel"), 556);
    connect(browse_button, &QToolButton::clicked, this, &Twatermark_browse::browse_buttonClick);
    connect(del_button, &QToolButton::clicked, this, &Twatermark_browse::del_buttonClick);
    connect(ok_BUTTON, &QToolButton::clicked, this, &Twatermark_browse::ok_BUTTONClick);
    connect(cancel_button, &QToolButton::clicked, this, &Twatermark_browse::cancel_buttonClick);

    Timer_gif = new QTimer(this);
    Timer_gif->setObjectName(QStringLiteral("Timer_gif"));
    Timer_gif->setInterval(kGifIntervalMs);
    connect(Timer_gif, &QTimer::timeout, this, &Twatermark_browse::Timer_gifTimer);

    connect(paintbox1, &GalleryStrip::cellPressed, this, [this](int index) {
        // Presses past the last cell are ignored.
        if (index >= 0 && index < PictureFiles.size()) selectPicture(index);
    });
    connect(paintbox1, &GalleryStrip::doubleClicked, this, &Twatermark_browse::chooseSelected);
    connect(paintbox1, &GalleryStrip::stepRequested, this, &Twatermark_browse::stepSelection);
    connect(paintbox1, &GalleryStrip::chooseRequested, this, &Twatermark_browse::ok_BUTTONClick);
    connect(paintbox1, &GalleryStrip::deleteRequested, this, &Twatermark_browse::del_buttonClick);
}

void Twatermark_browse::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each opening starts on the first category; a dialog of ours closing over the window
    // does not count as one.
    if (!event->spontaneous()) {
        selectCategory(0);
        paintbox1->setFocus();
    }
}

void Twatermark_browse::done(int result)
{
    // Stops the animation and the reading however the dialog ends: OK, Cancel, a double click or
    // Escape; results still queued then fail the generation test.
    Timer_gif->stop();
    stopThumbnails();
    QDialog::done(result);
}

void Twatermark_browse::selectCategory(int index)
{
    const QStringList& names = galleryCategories();
    if (index < 0 || index >= names.size()) return;
    category_ = index;
    // The "User" folder may lie under the user data folder, chosen by whether the example folder
    // is writable; it is created so it can be listed and copied into.
    if (names[index] == QLatin1String("User")) {
        CategoryFolder = userCategoryFolder(folders_.exampleFolder, folders_.userDataFolder,
                                            exampleUserWritable(folders_.exampleFolder));
        QDir().mkpath(CategoryFolder);
    } else {
        CategoryFolder = QDir(folders_.exampleFolder).filePath(names[index]);
    }
    // Every category button except the current one is enabled, so the current category cannot be
    // clicked again.
    for (int i = 0; i < int(categoryButtons.size()); ++i) categoryButtons[size_t(i)]->setEnabled(i != index);
    loadCategory();
}

void Twatermark_browse::loadCategory(int firstInView)
{
    // The scroll goes back to 0; browse and delete set their own position after the reload.
    setHorizontalScroll(0);
    Timer_gif->stop();
    // Stopping bumps the generation, so results still queued from the old listing are dropped in
    // thumbnailRead.
    stopThumbnails();
    PictureFiles = listPictureFiles(CategoryFolder);
    // originalRow_ starts as the identity: row i is listing place i until a file is dropped.
    originalRow_.resize(size_t(PictureFiles.size()));
    for (int i = 0; i < PictureFiles.size(); ++i) originalRow_[size_t(i)] = i;
    paintbox1->reset(int(PictureFiles.size()), ScrollBox1->viewport()->width());
    SelectedPicture = -1;
    if (PictureFiles.isEmpty()) {
        emit thumbnailsFinished();
        return;
    }
    const int count = int(PictureFiles.size());
    // A negative firstInView counts from the end: 12 files and −4 start the reading at file 8; the
    // clamp keeps it within 0 to 11.
    startThumbnails(std::clamp(firstInView < 0 ? count + firstInView : firstInView, 0, count - 1));
    // Each load selects the first picture, wherever the reading starts.
    selectPicture(0);
}

// The thumbnails are read one after the other on a thread of the window's own, from the first
// cell in view to the end and then the cells before it; each one comes back to the window's
// thread, which puts it in its cell or drops the file.
void Twatermark_browse::startThumbnails(int firstInView)
{
    // A new flag for each run: the old job keeps its own flag, already set by stopThumbnails, so
    // replacing this member cannot restart it.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    pending_ = int(PictureFiles.size());
    const int generation = ++generation_;
    // The job reads from its own copy of the list, since PictureFiles shrinks on the window's
    // thread as unreadable files are dropped.
    const QStringList paths = PictureFiles;
    pool_.start([this, paths, generation, firstInView, cancel = cancel_] {
        for (int k = 0; k < paths.size(); ++k) {
            // Example: 10 files starting at 7 are read as 7, 8, 9, then 0 to 6.
            const int i = int((firstInView + k) % paths.size());
            // The flag is checked before each read, so at most one read runs on after a stop.
            if (cancel->load()) return;
            std::optional<QImage> cell = readThumbnail(paths[i]);
            // Each result is queued to the window's thread with the generation and listing place
            // it was started with; the window's members are touched only there.
            QMetaObject::invokeMethod(
                this, [this, generation, i, cell = std::move(cell)] { thumbnailRead(generation, i, cell); },
                Qt::QueuedConnection);
        }
    });
}

void Twatermark_browse::stopThumbnails()
{
    if (cancel_) cancel_->store(true);
    ++generation_;
    pending_ = 0;
}

void Twatermark_browse::thumbnailRead(int generation, int original, const std::optional<QImage>& cell)
{
    // Results of an earlier listing or of a stopped run end here.
    if (generation != generation_) return;
    // originalRow_ stays ascending because entries are only erased, so a binary search finds the
    // row now holding this listing place.
    const auto at = std::lower_bound(originalRow_.begin(), originalRow_.end(), original);
    if (at == originalRow_.end() || *at != original) return;
    const int row = int(at - originalRow_.begin());
    if (cell) {
        paintbox1->setCell(row, *cell);
    } else {
        // An unreadable file leaves the row; the selection stays on the same picture.
        PictureFiles.removeAt(row);
        originalRow_.erase(at);
        paintbox1->removeCell(row);
        if (PictureFiles.isEmpty()) {
            Timer_gif->stop();
            SelectedPicture = -1;
            paintbox1->setSelected(-1);
        } else if (row < SelectedPicture) {
            SelectedPicture -= 1;
            paintbox1->setSelected(SelectedPicture);
        } else if (row == SelectedPicture) {
            // When the selected file itself is dropped, the selection moves to the picture that
            // took its row, or to the new last one, restarting or stopping the animation.
            selectPicture(std::min(SelectedPicture, int(PictureFiles.size()) - 1));
        }
    }
    // pending_ counts read and dropped files alike; at zero the strip is complete and
    // thumbnailsFinished is emitted.
    if (--pending_ == 0) emit thumbnailsFinished();
}

void Twatermark_browse::selectPicture(int index)
{
    SelectedPicture = index;
    paintbox1->setSelected(index);
    gifFrame_ = 0;
    // An animated picture is played in its cell; a still one costs only a look at its header.
    if (isAnimatedPicture(PictureFiles[index])) {
        Timer_gif->start(kGifIntervalMs);
        // The first frame is shown at once instead of after the first 100 ms interval.
        Timer_gifTimer();
    } else {
        Timer_gif->stop();
    }
}

void Twatermark_browse::Timer_gifTimer()
{
    if (SelectedPicture < 0 || SelectedPicture >= PictureFiles.size()) {
        Timer_gif->stop();
        return;
    }
    const PictureFrame* frame = gifSource_.frame(PictureFiles[SelectedPicture], gifFrame_);
    // A missing frame restarts the count, so the next tick asks for frame 0 again.
    if (!frame) {
        gifFrame_ = 0;
        return;
    }
    // Wraps at the source's frame count; the max with 1 keeps a count of 0 from dividing by zero.
    gifFrame_ = (gifFrame_ + 1) % std::max(1, gifSource_.frameCount());
    // The frame is stretched to the cell and written over the selected cell's image.
    paintbox1->setCell(SelectedPicture, stretchedCell(frame->picture));
}

void Twatermark_browse::stepSelection(int delta)
{
    const int index = SelectedPicture + delta;
    // Nothing moves without a selection or past either end of the row.
    if (SelectedPicture < 0 || index < 0 || index >= PictureFiles.size()) return;
    selectPicture(index);
    // Keeps the cell's centre at least one cell width from either edge of the view, so the whole
    // cell shows.
    ScrollBox1->ensureVisible(CellPitch * index + CellLeft + CellSize / 2, StripHeight / 2, CellSize, 0);
}

void Twatermark_browse::chooseSelected()
{
    // Without a selection a double click does nothing, while OK below still closes the dialog and
    // leaves PicturePath as it was.
    if (SelectedPicture < 0 || SelectedPicture >= PictureFiles.size()) return;
    PicturePath = PictureFiles[SelectedPicture];
    accept();
}

void Twatermark_browse::ok_BUTTONClick()
{
    if (SelectedPicture >= 0 && SelectedPicture < PictureFiles.size()) PicturePath = PictureFiles[SelectedPicture];
    accept();
}

void Twatermark_browse::cancel_buttonClick() { reject(); }

void Twatermark_browse::browse_buttonClick()
{
    const QString chosen = chooseFile ? chooseFile(this) : QString();
    if (chosen.isEmpty()) return;
    // Switching to User lists that category before the copy; the reload after the copy brings the
    // new file in.
    selectCategory(int(galleryCategories().indexOf(QStringLiteral("User"))));
    QDir().mkpath(CategoryFolder);
    const QDir folder(CategoryFolder);
    // The number of files already there, hidden ones included, is passed to userPictureName
    // together with a test for names the folder already holds.
    const int count = int(folder.entryList(QDir::Files | QDir::Hidden).size());
    const QString name = userPictureName(count, fileExtension(chosen),
                                         [&folder](const QString& n) { return QFileInfo::exists(folder.filePath(n)); });
    // A file the row would never show is not copied, like one that cannot be read.
    if (!passesPictureTest(chosen) || !readsAsPicture(chosen)) return;
    // A failed copy leaves the listing unchanged.
    if (!QFile::copy(chosen, folder.filePath(name))) return;
    // Example: a viewport that fits 6 whole cells passes −7, so reading starts seven files from
    // the end, where the view is about to be scrolled.
    loadCategory(-(ScrollBox1->viewport()->width() / CellPitch + 1));  // the last screenful first
    // loadCategory reset the scroll to 0 and the strip has its new width, so the maximum now
    // reaches the last cells.
    setHorizontalScroll(ScrollBox1->horizontalScrollBar()->maximum());
}

void Twatermark_browse::del_buttonClick()
{
    if (SelectedPicture < 0 || SelectedPicture >= PictureFiles.size()) return;
    if (prompt(this, QStringLiteral("Tips"), QStringLiteral("Are you sure delete the image watermark?"),
               ButtonYes | ButtonNo, PromptIcon::Question) != ButtonYes)
        return;
    // The scroll is saved because loadCategory resets it; the reading then starts at the first
    // cell in view, and the same position is set again afterwards.
    const int scroll = horizontalScroll();
    // A file that cannot be deleted (a read-only install) comes back with the reload.
    QFile::remove(PictureFiles[SelectedPicture]);
    loadCategory(scroll / CellPitch);
    setHorizontalScroll(scroll);
}

int Twatermark_browse::horizontalScroll() const { return ScrollBox1->horizontalScrollBar()->value(); }

void Twatermark_browse::setHorizontalScroll(int value) { ScrollBox1->horizontalScrollBar()->setValue(value); }

}  // namespace qv
