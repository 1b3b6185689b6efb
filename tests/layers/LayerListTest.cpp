#include "layers/LayerList.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A layer that records its draws and its release.
struct ProbeLayer : qv::TLayer {
    ProbeLayer(int id, std::vector<int>* draws, int* freed, int kind = qv::KindText)
        : id(id), draws(draws), freed(freed) { Kind = kind; }
    void Draw(QImage&, bool, int64_t) override { draws->push_back(id); }
    void FreeLayer() override { ++*freed; delete this; }
    int id;
    std::vector<int>* draws;
    int* freed;
};

}  // namespace

TEST(LayerList, CompositesFromBottomToTopSkippingDisabled)
{
    std::vector<int> draws;
    int freed = 0;
    {
        qv::LayerList list;
        for (int id = 1; id <= 3; ++id) list.Add(new ProbeLayer(id, &draws, &freed));
        // Stack is now 3 (top), 2, 1.
        list.Toggle(1);
        QImage frame(4, 4, QImage::Format_RGB32);
        list.Composite(frame, true, 0);
        EXPECT_EQ(draws, (std::vector<int>{1, 3}));
        EXPECT_TRUE(list.AnyEnabled());
    }
    EXPECT_EQ(freed, 3);
}

TEST(LayerList, MovesAndDeletesKeepSelectionInRange)
{
    std::vector<int> draws;
    int freed = 0;
    qv::LayerList list;
    list.Add(new ProbeLayer(1, &draws, &freed, qv::KindImage));
    list.Add(new ProbeLayer(2, &draws, &freed));
    EXPECT_EQ(list.SelectedLayer, 0);
    list.MoveUp();  // top layer up: nothing
    EXPECT_EQ(list.SelectedLayer, 0);
    list.MoveDown();
    EXPECT_EQ(list.SelectedLayer, 1);
    list.MoveDown();  // bottom layer down: nothing
    EXPECT_EQ(list.SelectedLayer, 1);
    // Deleting the bottom layer clamps the selection to the new last index; the layer there
    // is an image layer, so a text editor's delete leaves nothing selected.
    list.DeleteSelected(qv::KindText);
    EXPECT_EQ(list.SelectedLayer, -1);
    EXPECT_EQ(freed, 1);
    list.Select(0);
    list.DeleteSelected(qv::KindImage);
    EXPECT_EQ(list.SelectedLayer, -1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(freed, 2);
}

#include "layers/TextLayer.h"

TEST(LayerList, LowerIndexPaintsOnTop)
{
    auto square = [](int32_t colour) {
        auto* layer = new qv::TTextLayer({"\u2588\u2588"});  // full blocks cover their cell
        qv::TMyTEXT_LAYER& s = layer->Settings;
        s.X = 20;
        s.Y = 60;
        s.Opacity = 255;
        s.TextColor = colour;
        s.FontName = "DejaVu Sans";
        s.FontSize = 40;
        s.ScaleX = s.ScaleY = 100;
        s.AlignLeft = true;
        return layer;
    };
    qv::LayerList list;
    list.Add(square(0x0000FF));  // red, added first: bottom
    list.Add(square(0x00FF00));  // green, index 0: top
    QImage frame(100, 60, QImage::Format_RGB32);
    frame.fill(Qt::black);
    list.Composite(frame, true, 0);
    const qv::TRect& b = static_cast<qv::TTextLayer*>(list.At(0))->Settings.Bounds;
    const QPoint inside((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
    EXPECT_EQ(frame.pixel(inside), qRgb(0, 255, 0));
    list.Toggle(0);
    list.Composite(frame, true, 0);
    EXPECT_EQ(frame.pixel(inside), qRgb(255, 0, 0));
}
