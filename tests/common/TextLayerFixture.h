// The text layer the window tests draw: white "QUORVEL", 40 px Liberation Sans, near the left
// edge at 60 % of the height, no keys.
#pragma once

#include "layers/TextLayer.h"

namespace qv::test {

inline TTextLayer* whiteTextLayer()
{
    auto* text = new TTextLayer({"QUORVEL"});
    TMyTEXT_LAYER& s = text->Settings;
    s.X = 10;
    s.Y = 60;
    s.Opacity = 255;
    s.TextColor = 0x00FFFFFF;
    s.FontName = "Liberation Sans";
    s.FontSize = 40;
    s.ScaleX = s.ScaleY = 100;
    s.AlignLeft = true;
    s.SelectedKey = -1;
    return text;
}

}  // namespace qv::test
