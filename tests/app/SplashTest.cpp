/*
 * Tests the splash's fade tick by tick and then the real splash window. SplashFade has no clock in
 * the first three tests: each test calls fastTick, holdTick and mouse by hand and reads opacity
 * and the timer flags after each step. The window test runs exec instead, so the splash's own 30
 * ms and 2000 ms timers drive the same fade, and the test presses the mouse from inside that event
 * loop.
 */
#include "app/SplashFade.h"
#include "app/SplashWindow.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using qv::SplashFade;

// Fast ticks until the fast timer stops; the opacities set on the way.
std::vector<int> runFast(SplashFade& fade)
{
    std::vector<int> levels;
    // The guard ends the loop after 1000 ticks if the fast timer never stops.
    for (int guard = 0; fade.fastTimerOn() && guard < 1000; ++guard) {
        fade.fastTick();
        if (!fade.holdTimerOn()) levels.push_back(fade.opacity());  // the hold's tick sets none
    }
    return levels;
}

std::vector<int> steps(int from, int to, int by)
{
    std::vector<int> v;
    // Both ends are included: steps(0, 255, 15) gives 0, 15 … 255, 18 values, and steps(255, 5,
    // -10) gives 26.
    for (int x = from; by > 0 ? x <= to : x >= to; x += by) v.push_back(x);
    return v;
}

TEST(SplashFade, FadesInOver18TicksHoldsThenFadesOutOver26)
{
    SplashFade fade;
    fade.show();
    EXPECT_TRUE(fade.fastTimerOn());
    EXPECT_EQ(runFast(fade), steps(0, 255, 15));  // 18 ticks
    EXPECT_TRUE(fade.holdTimerOn());
    EXPECT_FALSE(fade.closed());
    fade.holdTick();
    EXPECT_TRUE(fade.fadingOut());
    EXPECT_FALSE(fade.holdTimerOn());
    EXPECT_EQ(runFast(fade), steps(255, 5, -10));  // 26 ticks
    EXPECT_TRUE(fade.closed());
    EXPECT_FALSE(fade.fastTimerOn());
    EXPECT_FALSE(fade.holdTimerOn());
}

TEST(SplashFade, ClicksShortenTheSplash)
{
    struct Case {
        const char* what;
        int fadeInTicks;      // fast ticks before the press
        bool holdFirst;       // wait for the hold before the press
        bool skipsTheHold;    // after press and release the fade-out runs at once
    };
    for (const Case& c : {Case{"press and release while fading in", 4, false, true},
                          Case{"press and release while holding", 0, true, true}}) {
        SplashFade fade;
        fade.show();
        for (int i = 0; i < c.fadeInTicks; ++i) fade.fastTick();
        if (c.holdFirst) runFast(fade);

        // A press while fading in jumps to full opacity and starts the hold; a press while holding
        // starts the fade-out.
        fade.mouse();  // press
        if (!c.holdFirst) {
            // Fully shown at once, and holding.
            EXPECT_EQ(fade.opacity(), 255) << c.what;
            EXPECT_TRUE(fade.holdTimerOn()) << c.what;
            EXPECT_FALSE(fade.fastTimerOn()) << c.what;
        } else {
            EXPECT_TRUE(fade.fadingOut()) << c.what;
        }
        fade.mouse();  // release
        EXPECT_TRUE(fade.fadingOut()) << c.what;
        EXPECT_FALSE(fade.holdTimerOn()) << c.what;
        EXPECT_EQ(runFast(fade), steps(255, 5, -10)) << c.what;
        EXPECT_TRUE(fade.closed()) << c.what;
    }
}

TEST(SplashFade, ClicksWhileFadingOutChangeNothing)
{
    SplashFade fade;
    fade.show();
    runFast(fade);
    fade.holdTick();
    fade.fastTick();
    fade.fastTick();
    const int level = fade.opacity();
    fade.mouse();
    fade.mouse();
    EXPECT_EQ(fade.opacity(), level);
    EXPECT_TRUE(fade.fadingOut());
    EXPECT_FALSE(fade.holdTimerOn());
    // holdTick and two fast ticks have used 255 and 245, so 24 steps from 235 to 5 remain, which
    // shows that the clicks skipped none.
    EXPECT_EQ(runFast(fade).size(), 24u);  // the remaining steps down to 5
}

TEST(TLOGO_FLASH, WindowFollowsItsFadeAndRestoresTheCursor)
{
    qv::TLOGO_FLASH splash;
    EXPECT_EQ(splash.size(), QSize(420, 160));
    EXPECT_EQ(splash.fastTimer()->interval(), 30);
    EXPECT_EQ(splash.holdTimer()->interval(), 2000);
    bool cursorWhileShown = false;
    bool timersAfterPress = false;
    bool timersAfterRelease = false;
    // Runs inside exec's loop: it checks the wait cursor, then that a press stops the fast timer
    // and holds at full opacity, and that a release starts the fade-out.
    QTimer::singleShot(0, &splash, [&] {
        cursorWhileShown = QApplication::overrideCursor() &&
                           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QTest::mousePress(&splash, Qt::LeftButton, {}, QPoint(50, 50));
        timersAfterPress = !splash.fastTimer()->isActive() && splash.holdTimer()->isActive() &&
                           splash.windowOpacity() == 1.0;
        QTest::mouseRelease(&splash, Qt::LeftButton, {}, QPoint(50, 50));
        timersAfterRelease = splash.fastTimer()->isActive() && !splash.holdTimer()->isActive();
    });
    splash.exec();  // ends by itself after the fade-out
    EXPECT_TRUE(cursorWhileShown);
    EXPECT_TRUE(timersAfterPress);
    EXPECT_TRUE(timersAfterRelease);
    EXPECT_TRUE(splash.fade().closed());
    // The override cursor is gone once exec has returned.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
