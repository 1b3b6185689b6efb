// The text style dialog in the program's look, showing a styled text layer. Run only for the
// screenshot: with QV_SCREENSHOT_DIR set the dialog's picture is saved there.
#include "app/ProgramLook.h"
#include "common/TextLayerFixture.h"
#include "editors/TextStyleDialog.h"

#include <QApplication>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ProgramScreens, TextStyleDialogOverAStyledTextLayer)
{
    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "run for the screenshots only";
    applyProgramLook(*qApp);
    TTextLayer* layer = test::whiteTextLayer();
    TMyTEXT_LAYER& s = layer->Settings;
    s.Bold = true;
    s.AlignLeft = false;
    s.AlignCenter = true;
    s.Shadow = true;
    s.ShadowOffset = 3;
    s.ShadowColor = 0x202020;
    s.Outline = true;
    s.OutlineWidth = 2;
    s.OutlineFill = true;
    s.FillColor = 0x00D7FF;
    s.LineGap = 6;
    s.ArcRadiusX = s.ArcRadiusY = 100;
    s.ArcFrom = 180;
    s.ArcTo = -179;
    TTEXT_setup_Form dialog;
    dialog.showLayer(*layer);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.grab().save(folder + "/text-style-dialog.png"));
    layer->FreeLayer();
}

}  // namespace
}  // namespace qv
