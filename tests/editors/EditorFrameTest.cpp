// The shared editor frame driven through its real widgets offscreen, with a small kind plugged
// in the way the text, image and shape editors plug in.
#include "editors/EditorFrameSupport.h"
#include "editors/TimelineGeometry.h"

#include "editors/EditorLayerList.h"
#include "engine/EngineApi.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace qv::test {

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
    f.ADD_KEY->click();
    ASSERT_EQ(text->Keys.size(), 1u);
    EXPECT_EQ(text->Settings.SelectedKey, 0);
    EXPECT_EQ(f.shownFromKey, 0);
}

}  // namespace
}  // namespace qv::test
