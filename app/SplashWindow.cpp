/*
 * Shows the splash picture as a frameless, translucent dialog whose opacity and two timers follow
 * a SplashFade. The show event, each timer tick and each mouse press or release feed the fade, and
 * apply() copies its state back, closing the dialog once the fade reports closed. The wait cursor
 * set on the first show is restored in done().
 */
#include "app/SplashWindow.h"

#include "app/Artwork.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

namespace qv {

TLOGO_FLASH::TLOGO_FLASH(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("LOGO_FLASH"));
    setFixedSize(420, 160);
    setAttribute(Qt::WA_TranslucentBackground);
    // Invisible until the first apply, so the window never flashes at full opacity before the fade
    // starts.
    setWindowOpacity(0.0);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(SplashFade::kFastIntervalMs);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(SplashFade::kHoldIntervalMs);
    connect(Timer1, &QTimer::timeout, this, [this] { fade_.fastTick(); apply(); });
    connect(Timer2, &QTimer::timeout, this, [this] { fade_.holdTick(); apply(); });
}

void TLOGO_FLASH::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag stops a second show from pushing the override cursor again, since each push needs
    // its own restore.
    if (!cursorSet_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet_ = true;
    }
    fade_.show();
    apply();
}

// Follows the fade's state: opacity, timers, and the end.
void TLOGO_FLASH::apply()
{
    setWindowOpacity(fade_.opacity() / 255.0);
    // A timer is started or stopped only when its state differs, because start() on a running
    // QTimer would restart its interval.
    if (fade_.fastTimerOn() != Timer1->isActive()) fade_.fastTimerOn() ? Timer1->start() : Timer1->stop();
    if (fade_.holdTimerOn() != Timer2->isActive()) fade_.holdTimerOn() ? Timer2->start() : Timer2->stop();
    // accept leads to done, which stops both timers and restores the cursor.
    if (fade_.closed()) accept();
}

void TLOGO_FLASH::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode copies the picture's alpha unchanged onto the translucent background instead of
    // blending it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, Artwork::splashPicture());
}

void TLOGO_FLASH::mousePressEvent(QMouseEvent*)
{
    fade_.mouse();
    apply();
}

void TLOGO_FLASH::mouseReleaseEvent(QMouseEvent*)
{
    fade_.mouse();
    apply();
}

void TLOGO_FLASH::done(int result)
{
    Timer1->stop();
    Timer2->stop();
    if (cursorSet_) {
        QApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
    QDialog::done(result);
}

}  // namespace qv
