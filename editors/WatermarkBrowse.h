// The gallery Twatermark_browse: the supplied and the user's own watermark pictures of one
// category as a row of thumbnails; OK or a double click hands the chosen file back in
// PicturePath. The file rules live in GalleryFiles, the pictures in GalleryThumbnails.
#pragma once

#include "layers/ImagePictureFrames.h"

#include <QDialog>
#include <QImage>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QScrollArea;
class QTimer;
class QToolButton;

namespace qv {

// The row of thumbnails (the paint box inside the scroll box). Only the cells in view are
// drawn, so a folder of thousands of pictures costs no giant bitmap.
class GalleryStrip : public QWidget {
    Q_OBJECT
public:
    explicit GalleryStrip(QWidget* parent = nullptr);

    void reset(int count, int minimumWidth);  // count white cells, nothing selected
    void setCell(int index, const QImage& cell);
    void removeCell(int index);
    void setSelected(int index);
    int count() const { return int(cells_.size()); }
    const QImage& cell(int index) const { return cells_[size_t(index)]; }
    // What the row shows at a cell, highlight included (for tests and screenshots).
    QImage shownCell(int index) const;

signals:
    void cellPressed(int index);
    void doubleClicked();
    void stepRequested(int delta);
    void chooseRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void resizeToCells();

    std::vector<QImage> cells_;  // null until the picture is read: shown white
    int selected_ = -1;
    int minimumWidth_ = 0;
};

// Where the gallery finds its folders.
struct GalleryFolders {
    QString exampleFolder;   // the program's "Example" folder
    QString userDataFolder;  // holds "Example/User" when the program's one is not writable

    static GalleryFolders forProgram();  // from appFolders()
};

// Qt's own picture dialog, titled "Load Watermark.", its patterns matching whatever the case.
QFileDialog* makePictureFileDialog(QWidget* parent);

class Twatermark_browse : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 656;
    static constexpr int kClientHeight = 188;
    static constexpr int kGifIntervalMs = 100;

    explicit Twatermark_browse(GalleryFolders folders, QWidget* parent = nullptr);
    ~Twatermark_browse() override;

    // Set by OK or a double click to the chosen file; Cancel leaves it as it was.
    QString PicturePath;
    // Asks for a picture to add to "User"; empty when cancelled. Qt's dialog unless replaced.
    std::function<QString(QWidget* parent)> chooseFile;

    QStringList PictureFiles;
    int SelectedPicture = -1;
    QString CategoryFolder;

    void selectCategory(int index);  // index into galleryCategories()
    int category() const { return category_; }
    bool thumbnailsPending() const { return pending_ > 0; }
    // Every cell read (or dropped) since the category was loaded.
    bool stripComplete() const { return pending_ == 0; }

    std::vector<QToolButton*> categoryButtons;  // in galleryCategories() order
    QScrollArea* ScrollBox1 = nullptr;
    GalleryStrip* paintbox1 = nullptr;
    QToolButton* browse_button = nullptr;
    QToolButton* del_button = nullptr;
    QToolButton* ok_BUTTON = nullptr;
    QToolButton* cancel_button = nullptr;
    QTimer* Timer_gif = nullptr;

    void browse_buttonClick();
    void del_buttonClick();
    void ok_BUTTONClick();
    void cancel_buttonClick();

signals:
    void thumbnailsFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildControls();
    // Reads the category's files again; the thumbnails from firstInView on come first (counted
    // from the end when negative).
    void loadCategory(int firstInView = 0);
    void startThumbnails(int firstInView);
    void stopThumbnails();
    void thumbnailRead(int generation, int original, const std::optional<QImage>& cell);
    void selectPicture(int index);
    void stepSelection(int delta);
    void Timer_gifTimer();
    void chooseSelected();
    int horizontalScroll() const;
    void setHorizontalScroll(int value);

    GalleryFolders folders_;
    int category_ = 0;
    std::vector<int> originalRow_;  // for each entry of PictureFiles, its place in the listing
    int pending_ = 0;
    int generation_ = 0;
    std::shared_ptr<std::atomic<bool>> cancel_;
    QThreadPool pool_;
    PictureFrameSource gifSource_;
    int gifFrame_ = 0;
};

}  // namespace qv
