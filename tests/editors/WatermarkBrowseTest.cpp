// The gallery window on small category folders made by each test, driven through its real
// widgets offscreen.
#include "editors/WatermarkBrowse.h"

#include "common/TestPictures.h"
#include "common/WaitUntil.h"
#include "editors/GalleryFiles.h"
#include "editors/GalleryThumbnails.h"
#include "platform/PromptService.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv {
namespace {

// Fixture giving each test a fresh temporary root whose Example folder holds one empty folder per
// gallery category except User, so a test can make User itself, fill it, or put a file in its
// place. The fake prompt service records every question the window asks and hands back the queued
// answers in order.
class GalleryWindow : public ::testing::Test {
protected:
    // The fatal assert stops the test when the temporary folder could not be made, before any path
    // under it is used.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // User is left out on purpose: the tests on adding pictures check where User ends up,
        // including when a plain file already blocks it.
        for (const QString& name : galleryCategories())
            if (name != "User") QDir().mkpath(example() + "/" + name);
    }
    QString example() const { return root.filePath("Example"); }
    QString category(const QString& name) const { return example() + "/" + name; }
    // The program's Example folder first and the user's data folder second; the last test shows
    // User moving to data/Example/User when the first cannot hold it.
    GalleryFolders folders() const { return {example(), root.filePath("data/")}; }

    // Writes a single-colour picture; the format argument lets a JPEG be saved under a name the
    // gallery is expected to skip, such as photo.jif.
    static void picture(const QString& path, QColor colour, QSize size = {30, 20}, const char* format = "PNG")
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        // A fatal assert inside a void helper only returns from the helper, so the calling test
        // carries on after the failure is recorded.
        ASSERT_TRUE(image.save(path, format));
    }
    // Writes five bytes of text, which gives a name ending in .png whose contents are no picture
    // at all.
    static void text(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    // Shows the window as each opening does and waits until every thumbnail is in.
    static void open(Twatermark_browse& window)
    {
        window.show();
        // The thumbnails load after show returns, so every check on cells or the file list has to
        // wait here first.
        ASSERT_TRUE(test::waitUntil([&] { return window.stripComplete(); }));
    }
    // Cells are located in the strip's own coordinates: x = CellPitch × cell + CellLeft + 20 and y
    // = 30, so cell 1 sits one pitch to the right of cell 0 whatever the scroll position is. A
    // double click is sent after a single one, as a real double click starts with a press and
    // release.
    static void click(Twatermark_browse& window, int cell, bool twice = false)
    {
        const QPoint at(CellPitch * cell + CellLeft + 20, 30);
        QTest::mouseClick(window.paintbox1, Qt::LeftButton, {}, at);
        if (twice) QTest::mouseDClick(window.paintbox1, Qt::LeftButton, {}, at);
    }
    // Reduces full paths to sorted file names, so the comparison holds whatever order the folder
    // scan returned them in.
    static QStringList names(const QStringList& paths)
    {
        QStringList out;
        for (const QString& p : paths) out << QFileInfo(p).fileName();
        out.sort();
        return out;
    }

    // Removed together with everything written under it when the fixture is destroyed.
    QTemporaryDir root;
    FakePromptService prompts;
};

// Of the seven entries in Protection only 01.png, 02.png and no-extension are expected: a text
// file, text named .png, a JPEG named .jif and a named pipe named .png all stay out, and the pipe
// must not hold up the scan.
TEST_F(GalleryWindow, EachOpeningStartsOnProtectionWithTheReadablePicturesOnly)
{
    picture(category("Protection") + "/01.png", Qt::red);
    picture(category("Protection") + "/02.png", Qt::green);
    text(category("Protection") + "/readme.txt");
    text(category("Protection") + "/broken.png");
    picture(category("Protection") + "/photo.jif", Qt::blue, {30, 20}, "JPEG");
    picture(category("Protection") + "/no-extension", Qt::yellow);
    // A named pipe readable and writable only by its owner; nothing ever writes into it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(category("Protection") + "/pipe.png").constData(), 0600), 0);
    picture(category("Business") + "/01.png", Qt::blue);

    Twatermark_browse window(folders());
    // Size and title are fixed at construction, before the window is shown for the first time.
    EXPECT_EQ(window.size(), QSize(656, 188));
    EXPECT_EQ(window.windowTitle(), "Browse");
    open(window);
    EXPECT_EQ(window.CategoryFolder, category("Protection"));
    EXPECT_EQ(names(window.PictureFiles), QStringList({"01.png", "02.png", "no-extension"}));
    EXPECT_EQ(window.paintbox1->count(), 3);
    EXPECT_EQ(window.SelectedPicture, 0);
    // With fewer than eight pictures the strip is as wide as the 656-pixel window rather than as
    // the cells need.
    EXPECT_EQ(window.paintbox1->width(), 656) << "fewer than eight: the whole row";
    // The button of the current category, Protection at index 0, is the only disabled one.
    for (size_t i = 0; i < window.categoryButtons.size(); ++i)
        EXPECT_EQ(window.categoryButtons[i]->isEnabled(), i != 0) << i;
    // Index 9 carries the Animated label even though its object name does not follow the order of
    // the others.
    EXPECT_EQ(window.categoryButtons[9]->objectName(), "YCLButton0");
    EXPECT_EQ(window.categoryButtons[9]->text(), "Animated");

    // Switching category reloads the strip, so its completion is waited for again before the new
    // folder is checked.
    window.categoryButtons[1]->click();
    ASSERT_TRUE(test::waitUntil([&] { return window.stripComplete(); }));
    EXPECT_EQ(window.CategoryFolder, category("Business"));
    EXPECT_FALSE(window.categoryButtons[1]->isEnabled());
    EXPECT_TRUE(window.categoryButtons[0]->isEnabled());

    // Reopening after a hide goes back to Protection and the first picture, not to the last
    // category viewed.
    window.hide();
    open(window);
    EXPECT_EQ(window.CategoryFolder, category("Protection"));
    EXPECT_EQ(window.SelectedPicture, 0);
}

TEST_F(GalleryWindow, OkAndDoubleClickChooseCancelLeavesThePath)
{
    picture(category("Protection") + "/01.png", Qt::red);
    picture(category("Protection") + "/02.png", Qt::green);
    Twatermark_browse window(folders());
    window.PicturePath = "/before.png";
    open(window);
    click(window, 1);
    EXPECT_EQ(window.SelectedPicture, 1);
    // Cell 5 lies beyond the two pictures, so the selection stays on cell 1.
    click(window, 5);  // past the last picture: nothing
    EXPECT_EQ(window.SelectedPicture, 1);
    // Cancel rejects and leaves the path that was set before opening.
    window.cancel_button->click();
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(window.PicturePath, "/before.png");

    open(window);
    click(window, 1);
    // OK takes the selected cell's full path from PictureFiles.
    window.ok_BUTTON->click();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.PicturePath, window.PictureFiles[1]);

    open(window);
    // A double click both selects cell 0 and closes the window as OK would.
    click(window, 0, true);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.PicturePath, window.PictureFiles[0]);
}

TEST_F(GalleryWindow, KeysSelectChooseCancelAndDelete)
{
    // Three pictures, 01.png to 03.png, in darkening shades of red.
    for (int i = 1; i <= 3; ++i) picture(category("Protection") + QStringLiteral("/0%1.png").arg(i), QColor(i * 60, 0, 0));
    Twatermark_browse window(folders());
    window.PicturePath = "/before.png";
    open(window);
    QWidget* keys = window.paintbox1;
    // Three Right presses from picture 0 end on picture 2, the last, so movement stops at the end
    // instead of wrapping round.
    QTest::keyClick(keys, Qt::Key_Right);
    QTest::keyClick(keys, Qt::Key_Right);
    QTest::keyClick(keys, Qt::Key_Right);
    EXPECT_EQ(window.SelectedPicture, 2);
    QTest::keyClick(keys, Qt::Key_Left);
    EXPECT_EQ(window.SelectedPicture, 1);
    // Escape closes like Cancel, leaving the earlier path.
    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.PicturePath, "/before.png");

    open(window);
    QTest::keyClick(keys, Qt::Key_Right);
    const QString second = window.PictureFiles[1];
    // The answers are used in order: No on the first Delete keeps the file, Yes on the second
    // removes it.
    prompts.answers = {ButtonNo, ButtonYes};
    QTest::keyClick(keys, Qt::Key_Delete);
    EXPECT_TRUE(QFile::exists(second));
    QTest::keyClick(keys, Qt::Key_Delete);
    EXPECT_FALSE(QFile::exists(second));
    ASSERT_EQ(prompts.shown.size(), 2u);
    // Both presses asked the same Yes/No question, checked here on the first.
    EXPECT_EQ(prompts.shown[0].caption, "Tips");
    EXPECT_EQ(prompts.shown[0].text, "Are you sure delete the image watermark?");
    EXPECT_EQ(prompts.shown[0].buttons, ButtonYes | ButtonNo);
    // After the deletion the strip reloads with the two pictures left, and the window has stayed
    // on Protection although the question box took the focus away and gave it back.
    ASSERT_TRUE(test::waitUntil([&] { return window.stripComplete(); }));
    EXPECT_EQ(window.PictureFiles.size(), 2);
    EXPECT_EQ(window.CategoryFolder, category("Protection")) << "the question does not start over";

    // Return chooses like OK, here picture 0.
    QTest::keyClick(keys, Qt::Key_Return);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.PicturePath, window.PictureFiles[0]);
}

TEST_F(GalleryWindow, DeletingKeepsTheRowWhereItWas)
{
    const QString user = example() + "/User";
    QDir().mkpath(user);
    // Twenty pictures named 01.png to 20.png, zero padded so they sort in number order.
    for (int i = 1; i <= 20; ++i) picture(user + QStringLiteral("/%1.png").arg(i, 2, 10, QLatin1Char('0')), QColor(i * 10, 100, 0));
    Twatermark_browse window(folders());
    open(window);
    // Index 10 is the User category, where these twenty were written.
    window.categoryButtons[10]->click();
    ASSERT_TRUE(test::waitUntil([&] { return window.stripComplete(); }));
    ASSERT_EQ(window.PictureFiles.size(), 20);
    // Twenty cells make the strip wider than the window, which gives the scroll bar room to move.
    EXPECT_EQ(window.paintbox1->width(), StripWidthFor(20));
    QScrollBar* bar = window.ScrollBox1->horizontalScrollBar();
    // The scroll is set first so the check below can show that deleting leaves it where it was.
    bar->setValue(500);
    click(window, 12);
    const QString doomed = window.PictureFiles[12];
    // The Delete button removes the selected picture, cell 12, and the strip drops it from
    // PictureFiles.
    window.del_button->click();
    EXPECT_FALSE(QFile::exists(doomed));
    EXPECT_EQ(window.PictureFiles.size(), 19);
    EXPECT_FALSE(window.PictureFiles.contains(doomed));
    EXPECT_EQ(bar->value(), 500);
    EXPECT_EQ(window.CategoryFolder, user);
}

TEST_F(GalleryWindow, AddingCopiesReadablePicturesIntoUserUnderTheNextNumber)
{
    QTemporaryDir elsewhere;
    picture(elsewhere.filePath("logo.PNG"), Qt::red);
    picture(elsewhere.filePath("second.png"), Qt::green);
    picture(elsewhere.filePath("photo.jif"), Qt::blue, {30, 20}, "JPEG");
    text(elsewhere.filePath("broken.png"));
    const QString user = example() + "/User";
    QDir().mkpath(user);
    // Nine pictures a1.png to a9.png already sit in User.
    for (int i = 1; i <= 9; ++i) picture(user + QStringLiteral("/a%1.png").arg(i), QColor(i * 20, 0, 0));

    Twatermark_browse window(folders());
    QString choice;
    // Stands in for the file dialog; an empty string counts as a cancelled dialog.
    window.chooseFile = [&choice](QWidget*) { return choice; };
    open(window);
    // The current category is changed first so the test can see that only a real choice switches
    // it to User.
    window.categoryButtons[9]->click();  // Animated
    window.browse_button->click();       // the dialog cancelled: nothing changes
    EXPECT_EQ(window.CategoryFolder, category("Animated"));

    // With nine files in User the copy is named 10, keeping the source's extension as written,
    // upper case included; the window then shows User scrolled fully right.
    choice = elsewhere.filePath("logo.PNG");
    window.browse_button->click();
    EXPECT_EQ(window.CategoryFolder, user);
    EXPECT_TRUE(QFile::exists(user + "/10.PNG"));
    EXPECT_TRUE(window.PictureFiles.contains(user + "/10.PNG"));
    QScrollBar* bar = window.ScrollBox1->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the new picture in view";

    picture(user + "/11.png", Qt::gray);  // 11 files now: 12 is next, and it is free
    picture(user + "/12.png", Qt::gray);  // ... no longer: 13
    choice = elsewhere.filePath("second.png");
    window.browse_button->click();
    EXPECT_TRUE(QFile::exists(user + "/13.png"));

    // A JPEG named .jif and text named .png are both refused, leaving User with its thirteen
    // files: a1 to a9 plus 10 to 13.
    for (const char* refused : {"photo.jif", "broken.png"}) {
        choice = elsewhere.filePath(refused);
        window.browse_button->click();
    }
    EXPECT_EQ(QDir(user).entryList(QDir::Files).size(), 13) << "nothing the row cannot show is copied";
    // The two files written straight to disk count too, so the list is read again from the folder
    // rather than added to.
    ASSERT_TRUE(test::waitUntil([&] { return window.stripComplete(); }));
    EXPECT_EQ(window.PictureFiles.size(), 13);
}

TEST_F(GalleryWindow, AWindowClosingOverItDoesNotStartOver)
{
    Twatermark_browse window(folders());
    open(window);
    // Animated is chosen, then a child dialog is shown and hidden and the gallery activated again;
    // the category must stay Animated, since only an opening goes back to Protection.
    window.categoryButtons[9]->click();
    {
        QDialog question(&window);  // as the open dialog or the delete question
        question.show();
        question.activateWindow();
        QCoreApplication::processEvents();
        question.hide();
    }
    window.activateWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.CategoryFolder, category("Animated"));
}

TEST_F(GalleryWindow, UserLivesWithTheUsersDataWhenTheProgramsOneCannotBeWritten)
{
    // The copy then goes to the user's data folder, and the first number there is written with two
    // digits as 01.
    text(example() + "/User");  // cannot become a folder, as under a read-only install
    QTemporaryDir elsewhere;
    picture(elsewhere.filePath("logo.png"), Qt::red);
    Twatermark_browse window(folders());
    window.chooseFile = [&](QWidget*) { return elsewhere.filePath("logo.png"); };
    open(window);
    window.browse_button->click();
    EXPECT_EQ(window.CategoryFolder, root.filePath("data/Example/User"));
    EXPECT_TRUE(QFile::exists(root.filePath("data/Example/User/01.png")));
}

// A two-frame GIF 20 × 10: red on the left, then blue on the right with the left clear.
TEST_F(GalleryWindow, TheSelectedGifPlaysStretchedAndClearsWhereItsFramesSaySo)
{
    // For each disposal mode written into the GIF, the colour the left half should have in the
    // second frame: Background clears it to white, None keeps the first frame's red.
    struct Case {
        const char* disposal;
        QRgb leftInSecondFrame;
    };
    const Case cases[] = {{"Background", qRgb(255, 255, 255)}, {"None", qRgb(255, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposal);
        // Protection is emptied each round, so the GIF is the only picture and the one selected.
        QDir(category("Protection")).removeRecursively();
        QDir().mkpath(category("Protection"));
        ASSERT_FALSE(test::makeGif(category("Protection") + "/01.gif", c.disposal).isEmpty());
        Twatermark_browse window(folders());
        open(window);
        ASSERT_EQ(window.PictureFiles.size(), 1);
        // A selected GIF starts a 100 ms timer that steps through its frames.
        EXPECT_TRUE(window.Timer_gif->isActive());
        EXPECT_EQ(window.Timer_gif->interval(), 100);
        // Samples the left middle, right middle and top-left of cell 0; the top sample matches the
        // left one only when the frame is stretched over the whole cell.
        auto shows = [&](QRgb left, QRgb right, QRgb top) {
            const QImage cell = window.paintbox1->cell(0);
            return !cell.isNull() && cell.pixel(8, 33) == left && cell.pixel(58, 33) == right && cell.pixel(8, 3) == top;
        };
        // Stretched to the whole cell while it plays: red reaches the top rows.
        ASSERT_TRUE(test::waitUntil([&] { return shows(qRgb(255, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0)); }));
        // The second frame has blue on the right, while the left and the top show what the
        // disposal mode left behind.
        ASSERT_TRUE(test::waitUntil([&] { return shows(c.leftInSecondFrame, qRgb(0, 0, 255), c.leftInSecondFrame); }));
        // Closing the window stops the frame timer.
        window.reject();
        EXPECT_FALSE(window.Timer_gif->isActive());
    }
}

TEST_F(GalleryWindow, AStillThumbnailIsFittedAndAnEmptyCategoryIsAWhiteRow)
{
    // A 60 × 30 picture is fitted keeping its shape, so the cell's top rows stay white while its
    // middle is red.
    picture(category("Protection") + "/wide.png", Qt::red, {60, 30});
    Twatermark_browse window(folders());
    open(window);
    EXPECT_FALSE(window.Timer_gif->isActive()) << "a still picture is not played";
    const QImage cell = window.paintbox1->cell(0);
    EXPECT_EQ(cell.pixel(8, 3), qRgb(255, 255, 255));
    EXPECT_EQ(cell.pixel(8, 33), qRgb(255, 0, 0));
    // The shown cell adds the selection highlight at its edge and leaves the fitted picture in its
    // middle as it was.
    const QImage shown = window.paintbox1->shownCell(0);
    EXPECT_NE(shown.pixel(0, 33), qRgb(255, 255, 255)) << "the highlight on the selected cell";
    EXPECT_EQ(shown.pixel(33, 33), qRgb(255, 0, 0)) << "its middle untouched";

    // Festival holds no pictures: nothing is selected, there are no cells, and the strip only
    // fills the visible width.
    window.categoryButtons[3]->click();  // Festival: empty
    EXPECT_EQ(window.SelectedPicture, -1);
    EXPECT_EQ(window.paintbox1->count(), 0);
    EXPECT_EQ(window.paintbox1->width(), window.ScrollBox1->viewport()->width());
    window.PicturePath = "/kept.png";
    // OK with nothing selected keeps the path that was already set.
    window.ok_BUTTON->click();
    EXPECT_EQ(window.PicturePath, "/kept.png");
    // The empty row is painted white.
    const QImage row = window.paintbox1->grab().toImage();
    EXPECT_EQ(row.pixel(40, 40), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace qv
