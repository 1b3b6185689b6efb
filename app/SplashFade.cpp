/*
 * Runs the splash fade as a small state machine. Fast ticks raise the level by 15 until it passes
 * 255, then the level holds until the slow tick, then fast ticks lower it by 10 until it drops
 * below zero, which closes the splash.
 */
#include "app/SplashFade.h"

namespace qv {

void SplashFade::show() { fastOn_ = true; }

void SplashFade::startHold()
{
    level_ = 255;
    fastOn_ = false;
    holdOn_ = true;
}

void SplashFade::startFadeOut()
{
    fadingOut_ = true;
    holdOn_ = false;
    fastOn_ = true;
}

void SplashFade::fastTick()
{
    if (closed_ || !fastOn_) return;
    // For example, 0, 15, … 255 are applied in turn; the next tick sees 270 and switches to the
    // hold at level 255 instead of applying it.
    if (level_ > 255) {
        startHold();
        return;
    }
    opacity_ = level_;
    level_ += fadingOut_ ? -kFadeOutStep : kFadeInStep;
    if (level_ < 0) {
        fastOn_ = false;
        closed_ = true;
    }
}

void SplashFade::holdTick()
{
    if (closed_ || !holdOn_) return;
    startFadeOut();
}

void SplashFade::mouse()
{
    if (closed_) return;
    // A click during the fade-in jumps straight to full opacity and the hold; a click during the
    // hold starts the fade-out.
    if (fastOn_ && !fadingOut_) {
        startHold();
        opacity_ = 255;
    } else if (holdOn_) {
        startFadeOut();
    }
}

}  // namespace qv
