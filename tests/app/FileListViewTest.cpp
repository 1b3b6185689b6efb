/*
 * Tests FileListView's drawing and input against a FileList fed from a FakeLibrary. The fixture
 * places the view in an 837×520 window at (1, 81), hands the list five real buttons, and adds
 * records whose thumbnails are flat grey frames. The tests check the scroll bar range, wheel
 * steps, the rendered image (where rows start, shading by listShadingPicture, the hint shown while
 * the list is empty), the cursor and click areas of each row, selection by press, and the
 * right-click menu that follows the buttons. Every row is 81 pixels tall, so row i starts at i ×
 * 81 minus the scroll position.
 */
#include "app/FileListView.h"

#include "common/FileListTestFakes.h"
#include "app/FileList.h"
#include "app/FileListViewPictures.h"
#include "platform/PromptService.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include "common/WaitUntil.h"

namespace qv {
namespace {

class FileListViewTest : public ::testing::Test {
protected:
    // The list gets its controls before the window is shown, so the view and the buttons are in
    // place before any test adds records.
    FileListViewTest()
        : library(std::make_shared<test::FakeLibrary>()), list(test::fakeFactory(library)),
          view(list, &window)
    {
        window.resize(837, 520);
        view.move(1, 81);
        FileListControls c;
        c.Play_Button = &play;
        c.ADD_TEXT_BUTTON = &text;
        c.ADD_IMAGE_BUTTON = &image;
        c.ADD_SIGN_BUTTON = &sign;
        c.RUN_Button = &run;
        list.setControls(c);
        // Parenting the buttons to the window makes them real, showable widgets; the right-click
        // test depends on play being hidden and image being disabled.
        for (QPushButton* b : {&play, &text, &image, &sign, &run}) b->setParent(&window);
        window.show();
    }

    // Record i is "/v/i.mp4" with grey 20 + 20 i, so record 3 is grey 80. The tests add at most
    // ten records, so the highest grey is 200, still inside uint8_t.
    void addRecords(int n)
    {
        QStringList names;
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("/v/%1.mp4").arg(i);
            test::FakeMedia m = test::plainMedia(name.toStdString());
            m.frameWidth = 100;  // the thumbnail is the whole frame, in the record's colour
            m.frameHeight = 80;
            m.grey = uint8_t(20 + 20 * i);
            library->add(name, m);
            names << name;
        }
        list.addFiles(names);
        // The rows come in after the add has returned.
        ASSERT_TRUE(test::waitUntil([&] { return !list.busy(); }));
    }

    // Builds a purely vertical wheel event at local point (10, 10) with the given angle delta (120
    // per notch). sendEvent delivers it at once, so the test can read the scroll position on the
    // next line.
    void wheel(QWidget* target, int delta)
    {
        QWheelEvent e(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }

    FakePromptService prompts;
    std::shared_ptr<test::FakeLibrary> library;
    QWidget window;
    FileList list;
    FileListView view;
    // Declared after window, so these are destroyed before it, and the window's teardown does not
    // delete them a second time.
    QPushButton play, text, image, sign, run;
};

TEST_F(FileListViewTest, ScrollBarOnlyWhenTheRowsPassTheHeight)
{
    // Five rows fill 405 of the 408 visible pixels, so the bar stays hidden.
    addRecords(5);  // 405 pixels
    EXPECT_TRUE(view.scrollBar()->isHidden());
    addRecords(6);  // the same five and one more: 486 pixels
    ASSERT_EQ(list.count(), 6);
    EXPECT_FALSE(view.scrollBar()->isHidden());
    // Six rows give 486 − 408 = 78, the largest scroll position.
    EXPECT_EQ(view.scrollBar()->maximum(), 6 * 81 - 408);
    list.remove();
    // Once the list is emptied, the bar hides again and the position returns to the top.
    EXPECT_TRUE(view.scrollBar()->isHidden());
    EXPECT_EQ(view.scrollPosition(), 0);
}

// Only the sign of the delta counts, so each event moves 30 pixels: 240 and 120 both go up by 30,
// and −120 and −240 both go down by 30.
TEST_F(FileListViewTest, WheelMovesThirtyPixelsByTheSignOfTheDelta)
{
    addRecords(10);
    view.scrollBar()->setValue(200);
    wheel(&view, 240);  // two notches up at once
    EXPECT_EQ(view.scrollPosition(), 170);
    wheel(&view, 120);
    EXPECT_EQ(view.scrollPosition(), 140);
    wheel(&view, -120);
    EXPECT_EQ(view.scrollPosition(), 170);
    wheel(&view, -240);
    EXPECT_EQ(view.scrollPosition(), 200);
    wheel(view.scrollBar(), 120);  // on the bar itself: the same step, not the bar's own
    EXPECT_EQ(view.scrollPosition(), 170);
}

TEST_F(FileListViewTest, WheelOverTheMainWindowScrollsTheList)
{
    addRecords(10);
    // After the hook is installed, wheel events on the window reach the list: −120 from 100 gives
    // 130.
    view.installWheelHook(&window);
    view.scrollBar()->setValue(100);
    wheel(&window, -120);
    EXPECT_EQ(view.scrollPosition(), 130);
}

TEST_F(FileListViewTest, RowsStartAtTheScrollPositionAndAreShaded)
{
    addRecords(10);
    view.scrollBar()->setValue(100);  // row 1 first, 19 pixels of it above the top
    const QImage shown = view.renderList();
    const QImage shade = listShadingPicture();
    ASSERT_EQ(shown.size(), QSize(435, 408));
    // Record i's thumbnail is grey 20 + 20 i; the shading multiplies it.
    for (int row = 1; row <= 5; ++row) {
        // Row r's top is at (r − 1) × 81 − 19 on screen, and the sample point is 42 pixels below
        // it. For row 1 that is y = 23, and for row 5 it is y = 347.
        const int y = -19 + (row - 1) * 81 + 2 + 40;
        // The thumbnail grey times the shade's red channel, divided by 256 and rounded down.
        const int expected = ((20 + 20 * row) * qRed(shade.pixel(52, y))) / 256;
        EXPECT_EQ(qRed(shown.pixel(52, y)), expected) << row;
    }
}

TEST_F(FileListViewTest, EmptyListShowsTheBackgroundUnshaded)
{
    QImage background(837, 520, QImage::Format_RGB32);
    background.fill(QColor(200, 100, 50));
    view.setWindowBackground(background);
    const QImage shown = view.renderList();
    // With no rows, the background shows exactly as given.
    EXPECT_EQ(shown.pixelColor(200, 200), QColor(200, 100, 50));
    addRecords(1);
    // With one record, a point at y = 300, far below its only row, no longer matches the
    // background.
    EXPECT_NE(view.renderList().pixelColor(200, 300), QColor(200, 100, 50));
}

// The hint for the empty list goes once a file is listed: rows would be drawn over it.
TEST_F(FileListViewTest, AddFilesHintOnlyWhileTheListIsEmpty)
{
    QImage background(837, 520, QImage::Format_RGB32);
    background.fill(QColor(200, 100, 50));
    view.setWindowBackground(background);
    const QRect hintArea(0, 395 - 82, 435, 70);  // where the main window's picture places it
    // Counts the pixels in the hint area that differ from the colour that `plain` gives for the
    // same point.
    auto differing = [&](const QImage& shown, const std::function<QColor(int x, int y)>& plain) {
        int count = 0;
        for (int y = hintArea.top(); y <= hintArea.bottom(); ++y)
            for (int x = hintArea.left(); x <= hintArea.right(); ++x)
                count += shown.pixelColor(x, y) != plain(x, y);
        return count;
    };
    // More than 200 changed pixels means the hint is drawn over the bare background.
    EXPECT_GT(differing(view.renderList(), [](int, int) { return QColor(200, 100, 50); }), 200);
    addRecords(1);
    const QImage shade = listShadingPicture();
    // No pixel differs from the background multiplied channel by channel by the shade, so the hint
    // is gone and only shading is left.
    EXPECT_EQ(differing(view.renderList(),
                        [&](int x, int y) {
                            const QRgb s = shade.pixel(x, y);
                            return QColor(200 * qRed(s) / 256, 100 * qGreen(s) / 256, 50 * qBlue(s) / 256);
                        }),
              0);
}

TEST(FileListShadingTest, MultipliesByteByByteRoundingDown)
{
    QImage work(2, 1, QImage::Format_RGB888);
    QImage shade(2, 1, QImage::Format_RGB888);
    work.setPixelColor(0, 0, QColor(200, 255, 1));
    work.setPixelColor(1, 0, QColor(0, 128, 255));
    shade.setPixelColor(0, 0, QColor(100, 255, 255));
    shade.setPixelColor(1, 0, QColor(255, 2, 128));
    // Each channel becomes work × shade / 256 rounded down: 200 × 100 / 256 = 78.1 gives 78, 255 ×
    // 255 / 256 gives 254, 1 × 255 / 256 gives 0, and 255 × 128 / 256 = 127.5 gives 127.
    multiplyShading(work, shade);
    EXPECT_EQ(work.pixelColor(0, 0), QColor(78, 254, 0));
    EXPECT_EQ(work.pixelColor(1, 0), QColor(0, 1, 127));
}

TEST_F(FileListViewTest, HandCursorOnlyOverMoreAndItsClickAsksForInformation)
{
    addRecords(2);
    // The hand shows only inside x 351–389 and y 57–70 of a row. The same spot in row 1 (y + 81)
    // counts, but row 2 (y + 162) does not, because only two records exist.
    const struct {
        QPoint at;
        bool hand;
    } cases[] = {{{360, 60}, true},  {{351, 57}, true},   {{389, 70}, true},   {{350, 60}, false},
                 {{390, 60}, false}, {{360, 56}, false},  {{360, 71}, false},  {{360, 81 + 60}, true},
                 {{360, 162 + 60}, false}};
    for (const auto& c : cases) {
        QTest::mouseMove(&view, c.at);
        EXPECT_EQ(view.cursor().shape() == Qt::PointingHandCursor, c.hand) << c.at.x() << "," << c.at.y();
    }
    QSignalSpy info(&view, &FileListView::informationRequested);
    QTest::mouseMove(&view, QPoint(360, 60));
    // Clicking the hand area selects that row and emits informationRequested once; a click
    // elsewhere in the row emits nothing more.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(360, 60));
    EXPECT_EQ(list.SelectedFile(), 0);
    EXPECT_EQ(info.count(), 1);
    QTest::mouseMove(&view, QPoint(200, 60));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 60));
    EXPECT_EQ(info.count(), 1);
}

TEST_F(FileListViewTest, PressSelectsTheRowUnderTheMouseButNotPastTheEnd)
{
    addRecords(3);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 81 + 5));
    EXPECT_EQ(list.SelectedFile(), 1);
    // A press below the third and last row leaves the selection at row 1.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 3 * 81 + 5));
    EXPECT_EQ(list.SelectedFile(), 1);
}

TEST_F(FileListViewTest, RightClickMenuFollowsTheButtons)
{
    addRecords(1);
    play.hide();
    image.setEnabled(false);
    // A right-click on a row opens the list menu. The menu is checked only once it is visible,
    // because it may appear after the click returns.
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, QPoint(200, 40));
    QMenu* menu = view.listMenu();
    ASSERT_TRUE(qv::test::waitUntil([&] { return menu->isVisible(); }));
    QStringList texts;
    QStringList enabled;
    for (QAction* a : menu->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->isEnabled() && !a->isSeparator()) enabled << a->text();
    }
    // Hiding play turns Preview off, and disabling image turns Add Image off; the items stay
    // listed either way.
    EXPECT_EQ(texts, QStringList({"Preview", "-", "Add Text", "Add Image", "Add Shape", "Convert to..."}));
    EXPECT_EQ(enabled, QStringList({"Add Text", "Add Shape", "Convert to..."}));
    QSignalSpy clicked(&text, &QPushButton::clicked);
    // Index 2 counts the separator, so this is "Add Text", and triggering it clicks the text
    // button.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(clicked.count(), 1);
    menu->hide();

    // Below the last row there is no menu.
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, QPoint(200, 300));
    EXPECT_FALSE(menu->isVisible());
}

}  // namespace
}  // namespace qv
