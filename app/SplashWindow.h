// The splash window TLOGO_FLASH: a borderless 420 x 160 picture that fades in, holds for two
// seconds and fades out; a click shortens it (see SplashFade).
#pragma once

#include "app/SplashFade.h"

#include <QDialog>

class QTimer;

namespace qv {

class TLOGO_FLASH : public QDialog {
    Q_OBJECT
public:
    explicit TLOGO_FLASH(QWidget* parent = nullptr);

    const SplashFade& fade() const { return fade_; }
    QTimer* fastTimer() const { return Timer1; }
    QTimer* holdTimer() const { return Timer2; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void done(int result) override;

private:
    void apply();

    SplashFade fade_;
    QTimer* Timer1 = nullptr;  // 30 ms steps
    QTimer* Timer2 = nullptr;  // 2 s hold
    bool cursorSet_ = false;
};

}  // namespace qv
