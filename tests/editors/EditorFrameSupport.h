// A small editor kind over text layers, to drive the shared frame as the real editors do, and a
// window fixture around it: the real engine, a file made by the ffmpeg program, the frame shown
// offscreen.
#pragma once

#include "common/DecoderQueueEngine.h"
#include "common/MediaFixtures.h"
#include "common/TextLayerFixture.h"
#include "core/EffectTestSupport.h"
#include "editors/EditorFrameOf.h"
#include "core/PreviewSource.h"
#include "editors/TimelineView.h"
#include "layers/LayerList.h"
#include "layers/TextLayer.h"
#include "platform/PromptService.h"
#include "widgets/DragKnob.h"
#include "widgets/PictureBox.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

IEngine& realEngine();

// What a kind sees of the frame, recorded: the last values shown and the preview mouse.
class ProbeTextFrame : public EditorFrameOf<TTextLayer> {
public:
    explicit ProbeTextFrame(const EditorContext& context)
        : EditorFrameOf<TTextLayer>(context, FrameNames{QStringLiteral("TADD_PROBE_Form"), QStringLiteral("Probe"),
                                                         QStringLiteral("PROBE_DISPLAY"), QStringLiteral("YCLButton10")})
    {
        // The kind's own control, in the area the frame leaves free.
        xBox = new QLineEdit(this);
        xBox->setObjectName(QStringLiteral("X_Edit"));
        xBox->setGeometry(kindArea().x(), kindArea().y(), 60, 22);
    }

    int editorKind() const override { return KindText; }
    void showKindValues(TLayer& layer, int fromKey) override
    {
        shownFromKey = fromKey;
        ++shown;
        xBox->setText(QString::number(recordOf(static_cast<TTextLayer&>(layer), fromKey).X));
    }
    void previewPressed(const PreviewMouse& m) override { pressedAt = m; }
    void nudgeSelected(int dx, int dy) override { nudged += QPoint(dx, dy); }

    // The services, for the tests.
    using EditorFrame::addLayer;
    using EditorFrame::beginEdit;
    using EditorFrame::endEdit;
    using EditorFrame::pickLayer;
    using EditorFrame::previewTime;
    using EditorFrame::refreshPreview;
    using EditorFrame::shiftDragDelta;
    using EditorFrame::showLayerValues;
    using EditorFrame::writeXYIntoSelectedKey;
    using EditorFrame::controlToFrame;
    using EditorFrame::frameToControl;

    QLineEdit* xBox;
    int shownFromKey = -2;
    int shown = 0;
    PreviewMouse pressedAt;
    QPoint nudged;
};

// A frame over a list of layers and a media file; shown, it opens the file.
struct FrameWindow {
    explicit FrameWindow(std::string file = qvtest::h264Mp4(), int64_t durationUs = 3000000)
        : path(QString::fromStdString(file)), duration(durationUs)
    {
        make(realEngine());
    }
    // Over a scripted decoder the test keeps a hand on (the frame owns it).
    explicit FrameWindow(std::unique_ptr<FakeDecoder> decoder)
        : path(QStringLiteral("scripted.mp4")), duration(decoder->frames * decoder->frameUs), fake(decoder.get())
    {
        fakeEngine.decoders.push_back(std::move(decoder));
        make(fakeEngine);
    }
    void make(IEngine& engine)
    {
        EditorContext context{layers, engine};
        context.selectedFile = [this] { return path; };
        context.selectedDuration = [this] { return duration; };
        context.closing = [] { return false; };
        context.zoom = &zoom;
        frame = std::make_unique<ProbeTextFrame>(context);
    }
    ~FrameWindow() { frame.reset(); }

    // Opening, and the first picture in.
    void open()
    {
        frame->show();
        // Shortcuts (Space, Ctrl+Z) reach the active window only.
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        settle();
    }
    // The decoder thread has answered everything asked of it.
    void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !frame->source().busy(); }, 10000)); }

    TTextLayer* addText(double x = 10, double y = 60)
    {
        TTextLayer* text = whiteTextLayer();
        text->Settings.X = x;
        text->Settings.Y = y;
        frame->addLayer(text, QStringLiteral("Add text"));
        return text;
    }
    TTextLayer* selectedText() const { return static_cast<TTextLayer*>(layers.Selected()); }

    // Mouse on the time line, in its own pixels.
    void pressTimeline(QPoint at, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseMove(frame->TimeLine, at);
        QTest::mousePress(frame->TimeLine, Qt::LeftButton, mods, at);
    }
    void moveTimeline(QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), frame->TimeLine->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame->TimeLine, &move);
    }
    void releaseTimeline(QPoint at) { QTest::mouseRelease(frame->TimeLine, Qt::LeftButton, {}, at); }
    void clickTimeline(QPoint at, Qt::KeyboardModifiers mods = {})
    {
        pressTimeline(at, mods);
        releaseTimeline(at);
    }

    // A knob dragged to a left edge, as the mouse does it.
    static void dragKnob(DragKnob* knob, int left)
    {
        const QPoint grip(knob->width() / 2, knob->height() / 2);
        QTest::mousePress(knob, Qt::LeftButton, {}, grip);
        QMouseEvent move(QEvent::MouseMove, QPointF(grip), knob->mapToGlobal(QPointF(grip + QPoint(left - knob->x(), 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(knob, &move);
        QTest::mouseRelease(knob, Qt::LeftButton, {}, grip);
    }

    QString path;
    int64_t duration;
    DecoderQueueEngine fakeEngine;
    FakeDecoder* fake = nullptr;
    LayerList layers;
    EditorZoom zoom;
    FakePromptService prompts;
    std::unique_ptr<ProbeTextFrame> frame;
};

}  // namespace qv::test
