// The splash window's fade: a level stepped by a fast (30 ms) timer, held by a slow (2 s)
// timer, and cut short by the mouse. Pure state, so the window only starts and stops its timers
// and applies the opacity this class asks for.
#pragma once

namespace qv {

class SplashFade {
public:
    static constexpr int kFastIntervalMs = 30;
    static constexpr int kHoldIntervalMs = 2000;
    static constexpr int kFadeInStep = 15;
    static constexpr int kFadeOutStep = 10;

    void show();      // the window was shown
    void fastTick();  // the 30 ms timer fired
    void holdTick();  // the 2 s timer fired
    void mouse();     // a button pressed or released on the picture

    int opacity() const { return opacity_; }  // 0..255, the last level applied
    bool fastTimerOn() const { return fastOn_; }
    bool holdTimerOn() const { return holdOn_; }
    bool fadingOut() const { return fadingOut_; }
    bool closed() const { return closed_; }

private:
    void startHold();
    void startFadeOut();

    int level_ = 0;
    int opacity_ = 0;
    bool fadingOut_ = false;
    bool fastOn_ = false;
    bool holdOn_ = false;
    bool closed_ = false;
};

}  // namespace qv
