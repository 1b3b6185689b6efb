// The shared editor frame driven through its real widgets offscreen, with a small kind plugged
// in the way the text, image and shape editors plug in.
#include "core/BackwardSearch.h"
#include "editors/EditorFrameSupport.h"
#include "editors/EditorLayerList.h"
#include "editors/TimelineGeometry.h"
#include "engine/EngineApi.h"
#include "layers/ImageLayer.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qv::test {

// The engine is made and its libraries loaded once, on the first call, through the function-local
// static; every later call and every FrameWindow built over the real engine share that one
// instance.
IEngine& realEngine()
{
    static IEngine* engine = [] {
        IEngine* e = qvengine_instance();
        e->LoadLibraries({});
        return e;
    }();
    return *engine;
}

namespace {

// The cases pin the width rule: 50 px per minute in minutes mode or 50 px per second in seconds
// mode, plus 20 px of margin, and 0 for a zero or negative duration. For example, 7200 s gives
// 7200 × 50 + 20 = 360020.
TEST(TimelineGeometry, WidthsOfA90SecondFile)
{
    struct Case {
        int64_t duration;
        bool minutes;
        int width;
    } cases[] = {
        {90000000, true, 95},      // Round(1.5 × 50) + 20
        {90000000, false, 4520},   // 90 × 50 + 20
        {7200000000, false, 360020},
        {0, true, 0},              // no duration: nothing to show
        {-1, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeline::width(c.duration, c.minutes), c.width) << c.duration << " minutes " << c.minutes;
}

// The default window is a 3 s file, so the length label reads 00:00:03. Layers added through the
// frame go in at index 0 and are selected at once.
TEST(EditorFrameWindow, AKindPlugsInWithItsOwnControlInTheFreeArea)
{
    FrameWindow w;
    w.open();
    ProbeTextFrame& f = *w.frame;
    EXPECT_EQ(f.size(), QSize(896, 585));
    EXPECT_EQ(f.objectName(), "TADD_PROBE_Form");
    EXPECT_EQ(f.Display->objectName(), "PROBE_DISPLAY");
    EXPECT_EQ(f.Display->geometry(), QRect(0, 24, 481, 361));
    EXPECT_EQ(f.CloseButton->objectName(), "YCLButton10");
    // No frame control overlaps the kind's area.
    for (QWidget* child : f.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == f.xBox || child->isHidden()) continue;
        EXPECT_FALSE(child->geometry().intersects(ProbeTextFrame::kindArea())) << child->objectName().toStdString();
    }
    EXPECT_TRUE(f.opened());
    EXPECT_EQ(f.Label12->text(), "00:00:03");
    EXPECT_FALSE(f.ADD_KEY->isEnabled());  // no layer of the kind yet

    TTextLayer* text = w.addText(25, 40);
    EXPECT_EQ(w.layers.SelectedLayer, 0);
    EXPECT_EQ(f.layer_list->count(), 1);
    EXPECT_EQ(f.xBox->text(), "25");  // the kind was asked to show the new layer
    EXPECT_TRUE(f.ADD_KEY->isEnabled());
    f.ROTATE_X->setFocus();
    // Return is sent to a spin box that has the focus. The window must stay visible, so the frame
    // must not treat Enter as a default button that closes it.
    QTest::keyClick(f.ROTATE_X, Qt::Key_Return);  // Enter in a box leaves the window open
    EXPECT_TRUE(f.isVisible());
    // The cursor is still at time 0, so the key is made at 0 and becomes the selected key. The
    // kind is then asked to show values from key 0.
    f.ADD_KEY->click();
    ASSERT_EQ(text->Keys.size(), 1u);
    EXPECT_EQ(text->Settings.SelectedKey, 0);
    EXPECT_EQ(f.shownFromKey, 0);

    // The layers are drawn over the decoded picture: the white text shows in the preview.
    const QImage& shown = w.layers.PreviewFrame;
    ASSERT_EQ(shown.size(), QSize(320, 240));
    // The layer's bounds are inclusive on both sides, which is why the loops below run with <= on
    // both axes.
    const QRect bounds(QPoint(text->Settings.Bounds.Left, text->Settings.Bounds.Top),
                       QPoint(text->Settings.Bounds.Right, text->Settings.Bounds.Bottom));
    int white = 0;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y)
        for (int x = bounds.left(); x <= bounds.right(); ++x) white += shown.pixel(x, y) == 0xFFFFFFFF;
    EXPECT_GT(white, 20);
}

TEST(EditorFrameWindow, AddKeyIsOffOnAKeyAndOnOnePixelAway)
{
    FrameWindow w;
    w.open();
    ProbeTextFrame& f = *w.frame;
    w.addText();
    // Time 0 sits at timeline pixel 10 because of the 10 px lead margin. Right and Left move the
    // cursor by one pixel, from 10 to 11 and back.
    f.ADD_KEY->click();  // a key at the cursor, at 0
    EXPECT_FALSE(f.ADD_KEY->isEnabled());
    EXPECT_TRUE(f.DEL_KEY->isEnabled());
    f.TimeLine->setFocus();
    QTest::keyClick(f.TimeLine, Qt::Key_Right);
    EXPECT_EQ(f.CursorX, 11);
    EXPECT_TRUE(f.ADD_KEY->isEnabled());
    EXPECT_FALSE(f.DEL_KEY->isEnabled());
    QTest::keyClick(f.TimeLine, Qt::Key_Insert);  // the keyboard's way to add one
    EXPECT_EQ(w.selectedText()->Keys.size(), 2u);
    EXPECT_FALSE(f.ADD_KEY->isEnabled());
    QTest::keyClick(f.TimeLine, Qt::Key_Left);
    EXPECT_EQ(f.CursorX, 10);
    EXPECT_EQ(w.selectedText()->Settings.SelectedKey, 0);
    EXPECT_TRUE(f.NEXT_KEY->isEnabled());
    EXPECT_FALSE(f.PRV_KEY->isEnabled());
    // Delete removes the key under the cursor, here the key at time 0, which leaves only the key
    // added with Insert.
    QTest::keyClick(f.TimeLine, Qt::Key_Delete);
    EXPECT_EQ(w.selectedText()->Keys.size(), 1u);
}

TEST(EditorFrameWindow, NextAndPreviousKeyWalkTheKeysAlsoWhereTheirBoxesOverlap)
{
    FrameWindow w;
    w.zoom.setMinutesMode(false);  // 50 px a second
    w.open();
    ProbeTextFrame& f = *w.frame;
    TTextLayer* text = w.addText();
    // A key is drawn at timeline x = pixel + 10, with a hit box of about ±8 px in x. So keys 0 and
    // 1, at x 60 and 68, have boxes 52–68 and 60–76, which overlap between 60 and 68.
    for (int64_t t : {1000000, 1160000, 2000000}) {  // pixels 50, 58, 100
        text->Settings.KeyTime = t;
        text->AddKey();
    }
    f.refreshPreview();
    w.clickTimeline(QPoint(10, 30));  // cursor at the start: no key there
    EXPECT_FALSE(f.PRV_KEY->isEnabled());
    struct Step {
        QToolButton* button;
        int cursor, key;
    };
    // The click at x 54 lies only in key 0's box, so key 0 is selected. The walk then has to pass
    // through the overlap by key order and not by hit-testing: 60, 68, 110, then back through 68
    // to 60.
    w.clickTimeline(QPoint(54, 46));  // in the first key's box only
    EXPECT_EQ(w.selectedText()->Settings.SelectedKey, 0);
    const Step walk[] = {{f.NEXT_KEY, 68, 1}, {f.NEXT_KEY, 110, 2}, {f.PRV_KEY, 68, 1}, {f.PRV_KEY, 60, 0}};
    for (const Step& s : walk) {
        s.button->click();
        EXPECT_EQ(f.CursorX, s.cursor);
        EXPECT_EQ(w.selectedText()->Settings.SelectedKey, s.key);
    }
    // At key 0 there is no earlier key, so Previous turns off while Next stays on.
    EXPECT_FALSE(f.PRV_KEY->isEnabled());
    EXPECT_TRUE(f.NEXT_KEY->isEnabled());
}

TEST(EditorFrameWindow, TheTimeLineKeepsTheCursorInViewAndShowsWhatCanBeGrabbed)
{
    FrameWindow w(qvtest::h264Mp4(), 90000000);  // 4,520 px in seconds mode
    w.zoom.setMinutesMode(false);
    w.open();
    ProbeTextFrame& f = *w.frame;
    QScrollBar* bar = f.ScrollBox1->horizontalScrollBar();
    ASSERT_EQ(f.TimeLine->width(), 4520);
    f.TimeLine->setFocus();
    // Each Shift+Right moves the cursor 10 px, so 89 presses take it from 10 to 900.
    for (int i = 0; i < 89; ++i) QTest::keyClick(f.TimeLine, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.CursorX, 900);  // just past the right edge of the box
    const int boxWidth = f.ScrollBox1->viewport()->width();
    EXPECT_LE(bar->value(), f.CursorX);
    EXPECT_GT(bar->value() + boxWidth, f.CursorX);
    // Once the cursor leaves the view, the frame scrolls so that the cursor sits 30 px from the
    // left edge, here at a scroll value of 870.
    EXPECT_EQ(f.CursorX - bar->value(), 30);  // back in view 30 px from the left
    QTest::keyClick(f.TimeLine, Qt::Key_End);
    // The last reachable pixel is 4510, the width 4520 less the 10 px trailing margin, and the
    // view scrolls to its maximum.
    EXPECT_EQ(f.CursorX, 4510);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(f.TimeLine, Qt::Key_Home);
    EXPECT_EQ(f.CursorX, 10);
    EXPECT_EQ(bar->value(), 0);

    TTextLayer* text = w.addText();
    text->Settings.KeyTime = 2000000;  // pixel 100
    text->AddKey();
    f.refreshPreview();
    struct Hover {
        QPoint at;
        Qt::CursorShape shape;
    } hovers[] = {
        {{10, 0}, Qt::SplitHCursor}, {{15, 13}, Qt::SplitHCursor},  // the handle, edges included
        {{102, 38}, Qt::PointingHandCursor}, {{118, 54}, Qt::PointingHandCursor},  // the key's box
        {{119, 46}, Qt::ArrowCursor}, {{60, 46}, Qt::ArrowCursor}, {{16, 5}, Qt::ArrowCursor},
    };
    for (const Hover& h : hovers) {
        w.moveTimeline(h.at);
        EXPECT_EQ(f.TimeLine->cursor().shape(), h.shape) << h.at.x() << "," << h.at.y();
    }
}

TEST(EditorFrameWindow, ClickingAKeySnapsItsTimeToItsPixel)
{
    struct Case {
        bool minutes;
        int64_t keyTime;
        int pixel;         // of the key on a 3 s file
        int64_t snapped;
    } cases[] = {
        {false, 1234567, 62, 1240000},  // 150 px for 3 s: Round(61.7) = 62, × 20 ms
        {true, 1700000, 1, 1200000},    // 2 px for 3 s: Round(1.13) = 1, × 1.2 s
    };
    // Each case builds its own window so the zoom mode does not carry over. The key's X (70)
    // differs from the layer's X (33), so the xBox text tells whose values were shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes ? "minutes" : "seconds");
        FrameWindow w;
        w.zoom.setMinutesMode(c.minutes);
        w.open();
        ProbeTextFrame& f = *w.frame;
        TTextLayer* text = w.addText(33, 44);
        text->Settings.KeyTime = c.keyTime;
        text->Settings.X = 70;
        text->AddKey();
        text->Settings.X = 33;
        f.refreshPreview();
        // The 10 px lead is added to the key's pixel so that the click lands on the key. The click
        // snaps the key's time to the time of that pixel.
        w.clickTimeline(QPoint(c.pixel + 10, 46));
        w.settle();
        EXPECT_EQ(text->Keys[0]->KeyTime, c.snapped);
        EXPECT_EQ(f.CursorX, c.pixel + 10);
        EXPECT_EQ(text->Settings.SelectedKey, 0);
        EXPECT_EQ(f.shownFromKey, 0);   // the key's values, not the layer's
        EXPECT_EQ(f.xBox->text(), "70");
        // AddKey called directly on the layer adds no undo step, so the only steps are the frame's
        // addLayer and the snap made by the click.
        EXPECT_EQ(f.undoStack().count(), 2);  // the layer's adding, the snap
    }
}

TEST(EditorFrameWindow, ShiftDragCopiesTheKeyAndLeavesTheGrabbedOneInPlace)
{
    FrameWindow w;
    w.zoom.setMinutesMode(false);
    w.open();
    ProbeTextFrame& f = *w.frame;
    TTextLayer* text = w.addText();
    text->Settings.KeyTime = 1000000;  // pixel 50
    text->AddKey();
    f.refreshPreview();
    // The key at pixel 50 is drawn at x 60. With Shift held, the drag to x 80 makes a copy at
    // pixel 70, and the original stays at 1 s.
    w.pressTimeline(QPoint(60, 46), Qt::ShiftModifier);
    for (int x = 62; x <= 80; x += 2) w.moveTimeline(QPoint(x, 46));
    w.releaseTimeline(QPoint(80, 46));
    w.settle();
    ASSERT_EQ(text->Keys.size(), 2u);
    EXPECT_EQ(text->Keys[0]->KeyTime, 1000000);
    EXPECT_EQ(text->Keys[1]->KeyTime, 1400000);  // pixel 70 at 20 ms a pixel
    EXPECT_EQ(f.CursorX, 80);
    EXPECT_EQ(text->Settings.SelectedKey, 1);
    // The whole drag is one step.
    f.undo();
    EXPECT_EQ(w.selectedText()->Keys.size(), 1u);

    // Without Shift the key itself moves.
    f.refreshPreview();
    // After the undo the layer is read again from the selection rather than through the earlier
    // pointer.
    text = w.selectedText();
    // Without Shift, dragging from x 60 to x 40 moves the key itself to pixel 30, which is 30 × 20
    // ms = 600 ms.
    w.pressTimeline(QPoint(60, 46));
    w.moveTimeline(QPoint(40, 46));
    w.releaseTimeline(QPoint(40, 46));
    ASSERT_EQ(text->Keys.size(), 1u);
    EXPECT_EQ(text->Keys[0]->KeyTime, 600000);
}

TEST(EditorFrameWindow, OpacityKnobEnds)
{
    struct Case {
        int drag;  // where the mouse takes the knob
        int left;  // where the knob stops
        int opacity;
        const char* label;
    } cases[] = {{760, 711, 255, "100"}, {500, 551, 0, "0"}, {631, 631, 128, "50"}};
    FrameWindow w;
    w.open();
    ProbeTextFrame& f = *w.frame;
    TTextLayer* text = w.addText();
    // The key made here is the selected key, so each knob change must be written into that key as
    // well as into the layer.
    f.ADD_KEY->click();
    for (const Case& c : cases) {
        FrameWindow::dragKnob(f.Opacity_JD, c.drag);
        EXPECT_EQ(f.Opacity_JD->x(), c.left);
        EXPECT_EQ(text->Settings.Opacity, c.opacity) << c.left;
        EXPECT_EQ(text->Keys[0]->Opacity, c.opacity) << "the selected key follows";
        EXPECT_EQ(f.Label5->text(), c.label);
    }
}

TEST(EditorFrameWindow, RotateWithTurnsStoresTheFullAngleAndShowsTheTurnsAgain)
{
    FrameWindow w;
    w.open();
    ProbeTextFrame& f = *w.frame;
    TTextLayer* text = w.addText();
    f.ROTATE_X->setValue(4);
    // The knob starts at 551, so 591 is 40 px along. The stored Angle is the turn angle times the
    // ROTATE_X value: 90 × 4 = 360, and after setting the value to 1 it is 90 × 1 = 90.
    FrameWindow::dragKnob(f.Rotate_JD, 591);  // 40 px × 2.25 = 90°
    EXPECT_EQ(text->Settings.TurnAngle, 90);
    EXPECT_EQ(text->Settings.Angle, 360);
    EXPECT_EQ(f.Label6->text(), "90");
    f.ROTATE_X->setValue(1);  // a change of turns recomputes the angle
    EXPECT_EQ(text->Settings.Angle, 90);
    f.ROTATE_X->setValue(4);
    // Showing the layer again brings its turns back.
    w.addText();
    EXPECT_EQ(f.ROTATE_X->value(), 1);
    f.layer_list->setCurrentRow(1);
    EXPECT_EQ(f.ROTATE_X->value(), 4);
    EXPECT_EQ(f.Rotate_JD->x(), 591);
}

TEST(EditorFrameWindow, FreezingOthersPicksOnlyTheSelectedLayer)
{
    FrameWindow w;
    w.open();
    ProbeTextFrame& f = *w.frame;
    w.addText(10, 60);
    w.addText(10, 60);  // on top, at the same place
    // The second layer added sits at index 0, the top, and both layers cover the same place. The
    // point picked is the centre of the bounds of layer 1.
    const TRect b = w.layers.At(1)->Kind == KindText ? static_cast<TTextLayer*>(w.layers.At(1))->Settings.Bounds : TRect{};
    const QPoint on((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
    f.layer_list->setCurrentRow(1);
    // Layer 1 is selected, but without freezing, the pick takes the top layer under the point.
    EXPECT_EQ(f.pickLayer(on), 0);  // the first eligible from the top
    QTest::mouseClick(f.lock_1, Qt::LeftButton);
    EXPECT_TRUE(f.freezeOthers());
    EXPECT_TRUE(f.lock_1->isHidden());
    // While the others are frozen, only the selected layer can be picked. Once that layer is
    // disabled nothing is picked, and -1 is returned.
    EXPECT_EQ(f.pickLayer(on), 1);
    w.layers.At(1)->Enabled = false;
    EXPECT_EQ(f.pickLayer(on), -1);
    QTest::mouseClick(f.lock_2, Qt::LeftButton);
    EXPECT_FALSE(f.freezeOthers());
    EXPECT_EQ(f.pickLayer(on), 0);
}

TEST(EditorFrameWindow, AnotherKindsVisibilityToggleChangesThePreviewAtOnce)
{
    FrameWindow w;
    w.open();
    ProbeTextFrame& f = *w.frame;
    WorkBitmap red(40, 30), opaque(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* p = red.pixel(x, y);
            p[0] = 0, p[1] = 0, p[2] = 255;
            uint8_t* m = opaque.pixel(x, y);
            m[0] = m[1] = m[2] = 255;
        }
    auto* image = new TImageLayer(red, QString(), opaque);
    image->Settings.WidthPercent = image->Settings.HeightPercent = 100;
    image->Settings.Opacity = 255;
    // The image goes straight into the list, not through the frame, so the frame's list does not
    // show it until the window is opened again.
    w.layers.Add(image);
    w.frame->hide();
    w.open();  // the list is rebuilt at each opening
    ASSERT_EQ(f.layer_list->count(), 1);
    auto isRed = [&] {
        const QRgb p = w.layers.PreviewFrame.pixel(5, 5);
        return qRed(p) > 240 && qGreen(p) < 15 && qBlue(p) < 15;
    };
    EXPECT_TRUE(isRed());
    const QRect entry = f.layer_list->visualItemRect(f.layer_list->item(0));
    // A left click inside the entry toggles the layer's Enabled flag. The preview is redrawn at
    // once, without moving the cursor.
    QTest::mouseClick(f.layer_list->viewport(), Qt::LeftButton, {}, entry.topLeft() + QPoint(20, 20));
    EXPECT_FALSE(image->Enabled);
    EXPECT_FALSE(isRed());
    // The right button leaves it alone; the entry of another kind never selects for editing.
    QTest::mouseClick(f.layer_list->viewport(), Qt::RightButton, {}, entry.topLeft() + QPoint(20, 20));
    EXPECT_FALSE(image->Enabled);
    EXPECT_FALSE(f.ADD_KEY->isEnabled());
    // The visibility toggle is an undo step of its own, and undoing it turns the layer back on.
    f.undo();
    EXPECT_TRUE(w.layers.At(0)->Enabled);
}

TEST(EditorFrameWindow, PlayingLoopsAtTheEndOfTheFile)
{
    FrameWindow w(qvtest::noAudioMp4(), 2000000);
    w.open();
    ProbeTextFrame& f = *w.frame;
    EXPECT_EQ(f.speed_box->currentText(), "30 fps/s");
    int64_t latest = 0;
    bool looped = false;
    // A loop is counted only when a picture's time falls back after passing 1.5 s of the 2 s file,
    // so the first pictures after the start do not count.
    QObject::connect(&f.source(), &PreviewSource::pictureReady, [&](PreviewSource::Request, bool) {
        const int64_t t = f.source().pictureTime();
        if (t < latest && latest > 1500000) looped = true;
        latest = t;
    });
    QTest::keyClick(&f, Qt::Key_Space);
    EXPECT_TRUE(f.PLAY_Timer->isActive());
    EXPECT_TRUE(f.Play_Button->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return looped; }, 20000));
    EXPECT_TRUE(f.PLAY_Timer->isActive());
    QTest::keyClick(&f, Qt::Key_Space);
    EXPECT_FALSE(f.PLAY_Timer->isActive());
    EXPECT_FALSE(f.Play_Button->isHidden());

    struct Speed {
        int item, ms;
    } speeds[] = {{1, 40}, {2, 42}, {3, 66}, {4, 125}, {5, 250}, {0, 33}};
    for (const Speed& s : speeds) {
        f.speed_box->setCurrentIndex(s.item);
        EXPECT_EQ(f.PLAY_Timer->interval(), s.ms);
    }
}

TEST(EditorFrameWindow, AFileThatCannotBeOpenedIsReportedAndTheEditorCloses)
{
    const QString notVideo = QString::fromStdString(qvtest::tempPath(QStringLiteral("not-a-video.mp4")));
    QFile file(notVideo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no video");
    file.close();
    FrameWindow w(notVideo.toStdString(), 5000000);
    // Only show() is used, not open(), because open() waits for an active window and for the
    // decoder to settle. The failing open closes the window later, through Timer2, so the window
    // is still visible just after show().
    w.frame->show();
    EXPECT_FALSE(w.frame->opened());
    EXPECT_TRUE(w.frame->Timer2->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.frame->isVisible(); }));
    // Exactly one prompt must be recorded, so the failure is reported once even though closing is
    // deferred.
    ASSERT_EQ(w.prompts.shown.size(), 1u);
    EXPECT_EQ(w.prompts.shown[0].caption, "Tips");
    EXPECT_EQ(w.prompts.shown[0].text, "Open File Error!");
}

TEST(EditorFrameWindow, UndoOfALayerDeleteRestoresItWithItsKeys)
{
    FrameWindow w;
    w.open();
    ProbeTextFrame& f = *w.frame;
    TTextLayer* text = w.addText(20, 30);
    text->Lines = QStringList{"KEYED"};
    // The cursor is at 0, so this key is at time 0. The direct AddKey that follows puts a second
    // key at 2 s with X 80.
    f.ADD_KEY->click();
    text->Settings.KeyTime = 2000000;
    text->Settings.X = 80;
    text->AddKey();
    w.addText(50, 50);
    f.layer_list->setCurrentRow(1);
    ASSERT_EQ(w.layers.SelectedLayer, 1);

    QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);  // Delete asks nothing
    EXPECT_TRUE(w.prompts.shown.empty());
    ASSERT_EQ(w.layers.Count(), 1);
    EXPECT_EQ(f.layer_list->count(), 1);

    // Ctrl+Z must put the deleted layer back at its old index 1, with its text and both keys, and
    // select its row again. Ctrl+Shift+Z then deletes it again.
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(w.layers.Count(), 2);
    EXPECT_EQ(f.layer_list->count(), 2);
    EXPECT_EQ(w.layers.SelectedLayer, 1);
    auto* back = static_cast<TTextLayer*>(w.layers.At(1));
    EXPECT_EQ(back->Lines, QStringList{"KEYED"});
    ASSERT_EQ(back->Keys.size(), 2u);
    EXPECT_EQ(back->Keys[0]->KeyTime, 0);
    EXPECT_EQ(back->Keys[1]->KeyTime, 2000000);
    EXPECT_EQ(back->Keys[1]->X, 80);
    EXPECT_EQ(f.layer_list->currentRow(), 1);

    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.layers.Count(), 1);
}

TEST(EditorFrameWindow, EachEditOfTheFrameIsOneUndoStep)
{
    FrameWindow w;
    w.open();
    ProbeTextFrame& f = *w.frame;
    w.addText(10, 20);
    w.addText(30, 40);
    // The count is taken after the layers are added, so only the six edits below are counted.
    const int base = f.undoStack().count();
    f.ADD_KEY->click();                                   // key added
    FrameWindow::dragKnob(f.Opacity_JD, 600);             // a drag
    // Each knob drag, press to release, must count as one step however many moves it has.
    FrameWindow::dragKnob(f.Rotate_JD, 600);
    QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);    // moved down
    QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);    // and up
    f.TimeLine->setFocus();
    QTest::keyClick(f.TimeLine, Qt::Key_Delete);          // key deleted
    EXPECT_EQ(f.undoStack().count(), base + 6);
    // Undoing all six steps must bring the top layer back to X 30, no keys, full opacity and no
    // turn. The layer is read from the list again after undo and after redo.
    for (int i = 0; i < 6; ++i) f.undo();
    auto* top = static_cast<TTextLayer*>(w.layers.At(0));
    EXPECT_EQ(top->Settings.X, 30);
    EXPECT_TRUE(top->Keys.empty());
    EXPECT_EQ(top->Settings.Opacity, 255);
    EXPECT_EQ(top->Settings.TurnAngle, 0);
    for (int i = 0; i < 6; ++i) f.redo();
    top = static_cast<TTextLayer*>(w.layers.At(0));
    EXPECT_TRUE(top->Keys.empty());
    EXPECT_EQ(top->Settings.Opacity, 78);  // Round(49 × 1.59375)
}

TEST(EditorFrameWindow, ZoomIsSharedAndMovesTheCursor)
{
    FrameWindow a, b;
    // Only b's layer list is used. Its own frame is dropped, and a second frame is built over b's
    // layers that shares a's zoom.
    b.frame.reset();
    EditorContext context{b.layers, realEngine()};
    context.zoom = &a.zoom;
    context.selectedFile = [&] { return a.path; };
    context.selectedDuration = [&] { return a.duration; };
    ProbeTextFrame other(context);
    a.open();
    ProbeTextFrame& f = *a.frame;
    EXPECT_TRUE(f.minutesMode());  // on at start
    EXPECT_FALSE(f.Min_BUTTON->isHidden());
    EXPECT_TRUE(f.SEC_button->isHidden());
    // In minutes mode a 3 s file is 2 px wide, plus the 20 px margin.
    EXPECT_EQ(f.TimeLine->width(), 22);
    f.CursorX = 11;
    QTest::mouseClick(f.Min_BUTTON, Qt::LeftButton);
    EXPECT_FALSE(f.minutesMode());
    // The cursor keeps its time. Pixel 1 in minutes mode is 1.2 s (60 s over 50 px), which is
    // pixel 60 in seconds mode, 70 with the lead. The other frame's buttons follow the shared zoom
    // without being shown.
    EXPECT_EQ(f.CursorX, 70);
    EXPECT_EQ(f.TimeLine->width(), 170);
    EXPECT_TRUE(other.Min_BUTTON->isHidden());
    EXPECT_FALSE(other.SEC_button->isHidden());
    QTest::mouseClick(f.SEC_button, Qt::LeftButton);
    EXPECT_EQ(f.CursorX, 11);
    EXPECT_FALSE(other.Min_BUTTON->isHidden());
}

// ---- mends ----

// A decoder whose seeks can be held at a gate, counting how many run at once.
class GatedDecoder : public FakeDecoder {
public:
    using FakeDecoder::FakeDecoder;
    // Each seek is counted while it runs, and the highest count is recorded. The seek then waits
    // at the gate while the gate is closed. The waiting count and the notify let waitUntilHeld see
    // that a seek is held.
    bool Seek(int flags, int64_t t) override
    {
        const int now = ++inside;
        maxInside = std::max(maxInside.load(), now);
        {
            std::unique_lock lock(gateMutex);
            ++waiting;
            gateChanged.notify_all();
            gateChanged.wait(lock, [&] { return !closed; });
            --waiting;
        }
        const bool ok = FakeDecoder::Seek(flags, t);
        --inside;
        return ok;
    }
    // Nothing is notified here: closing only makes seeks that come later wait.
    void close()
    {
        std::lock_guard lock(gateMutex);
        closed = true;
    }
    // The flag is cleared under the lock, and then every waiting seek is woken to go on to the
    // real seek.
    void open()
    {
        {
            std::lock_guard lock(gateMutex);
            closed = false;
        }
        gateChanged.notify_all();
    }
    // This blocks the test thread until at least one seek is waiting at the closed gate.
    void waitUntilHeld()
    {
        std::unique_lock lock(gateMutex);
        gateChanged.wait(lock, [&] { return waiting > 0; });
    }

    // inside is the number of seeks running at the moment, and maxInside is the highest that
    // number has been.
    std::atomic<int> inside{0}, maxInside{0};
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    // closed and waiting are guarded by gateMutex.
    bool closed = false;
    int waiting = 0;
};

TEST(EditorFrameMends, MovesDuringASeekCoalesceAndSeeksNeverNest)
{
    auto decoder = std::make_unique<GatedDecoder>(32, 24, 100);  // 4 s
    GatedDecoder* gated = decoder.get();
    FrameWindow w(std::move(decoder));
    w.zoom.setMinutesMode(false);
    w.open();
    ProbeTextFrame& f = *w.frame;
    gated->close();
    const size_t before = gated->seeks.size();
    // The press on the handle starts a seek, which stops at the closed gate. All the moves and the
    // release then happen while that seek is held.
    w.pressTimeline(QPoint(f.CursorX, 5));  // the cursor handle
    gated->waitUntilHeld();                  // the press's seek is held in the decoder
    for (int x = 12; x <= 110; x += 2) w.moveTimeline(QPoint(x, 5));
    w.releaseTimeline(QPoint(110, 5));
    EXPECT_EQ(f.CursorX, 110);
    gated->open();
    w.settle();
    // The held seek, then only what was asked last (the key-frame stand-in may come first).
    const std::vector<int64_t> seeks(gated->seeks.begin() + long(before), gated->seeks.end());
    // Of the 50 moves, at most the held seek, a possible key-frame seek and the last position may
    // reach the decoder.
    EXPECT_LE(seeks.size(), 3u);
    EXPECT_EQ(seeks.back(), 2000000);  // pixel 100 of 200 on a 4 s file
    // A maxInside of 1 shows that no seek started while another was still running.
    EXPECT_EQ(gated->maxInside.load(), 1);
    EXPECT_EQ(f.source().pictureTime(), 2000000);
    EXPECT_EQ(f.Label10->text(), "00:00:02");
}

TEST(EditorFrameMends, ASeekPastEverythingSearchesBackBoundedlyAndNeverBelowZero)
{
    auto decoder = std::make_unique<FakeDecoder>(32, 24, 250000);  // 10000 s at 40 ms
    FakeDecoder* fake = decoder.get();
    FrameWindow w(std::move(decoder));
    w.open();
    ProbeTextFrame& f = *w.frame;
    fake->failAfterUs = -1;  // from here on nothing decodes anywhere
    fake->seeks.clear();
    // This drag asks for a picture near the far end. Since nothing decodes, the frame searches
    // backward, and the test bounds that search both in the number of steps and below zero.
    FrameWindow::dragKnob(f.JD_Button, 300);
    w.settle();
    EXPECT_LE(fake->seeks.size(), 2u * (kBackwardSearchMaxSteps + 1));
    EXPECT_GE(*std::min_element(fake->seeks.begin(), fake->seeks.end()), 0);
    // A short file that yields nothing is searched down to 0 and no further.
    auto shortOne = std::make_unique<FakeDecoder>(32, 24, 5);  // 200 ms
    FakeDecoder* fake2 = shortOne.get();
    FrameWindow w2(std::move(shortOne));
    w2.open();
    fake2->failAfterUs = -1;
    fake2->seeks.clear();
    // A 200 ms file that yields nothing makes the search reach time 0 and stop there, within 42
    // seeks.
    FrameWindow::dragKnob(w2.frame->JD_Button, 300);
    w2.settle();
    EXPECT_EQ(*std::min_element(fake2->seeks.begin(), fake2->seeks.end()), 0);
    EXPECT_LE(fake2->seeks.size(), 2u * 21);
}

TEST(EditorFrameMends, AFileThatStopsDecodingStopsThePlayer)
{
    auto decoder = std::make_unique<FakeDecoder>(32, 24, 10);
    FakeDecoder* fake = decoder.get();
    FrameWindow w(std::move(decoder));
    w.open();
    ProbeTextFrame& f = *w.frame;
    fake->neverDecodes = true;
    // No frame ever decodes, so playing must stop by itself: the timer stops and the Play button
    // shows again.
    f.Play_Button->click();
    EXPECT_TRUE(f.PLAY_Timer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.PLAY_Timer->isActive(); }));
    EXPECT_FALSE(f.Play_Button->isHidden());
    EXPECT_TRUE(f.Pause_Button->isHidden());
    w.settle();
    EXPECT_LE(fake->decodeCalls, 4);  // one try, one rewind's try: no endless loop
}

TEST(EditorFrameMends, AFileWithoutDurationHasNoTimeLineAndSeeksNothing)
{
    for (int64_t duration : {int64_t(0), int64_t(-1)}) {
        FrameWindow w(qvtest::h264Mp4(), duration);
        w.open();
        ProbeTextFrame& f = *w.frame;
        EXPECT_TRUE(f.opened());
        // A duration of 0 or -1 gives a timeline picture of width 0. The click and the knob drag
        // then start no seek, the cursor stays at 10, and the knob stays at kKnobMin.
        EXPECT_EQ(f.TimeLine->picture().width, 0);
        w.addText();
        w.clickTimeline(QPoint(40, 30));
        FrameWindow::dragKnob(f.JD_Button, 300);
        EXPECT_FALSE(f.source().busy());
        EXPECT_EQ(f.CursorX, 10);
        EXPECT_EQ(f.JD_Button->x(), timeline::kKnobMin);
        f.Play_Button->click();  // playing still works: it needs no duration
        // Playing still moves the picture time on. Pausing afterwards leaves the cursor at 10,
        // since there is no timeline to follow.
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.source().pictureTime() > 0; }));
        f.Pause_Button->click();
        EXPECT_EQ(f.CursorX, 10);
    }
}

}  // namespace
}  // namespace qv::test
