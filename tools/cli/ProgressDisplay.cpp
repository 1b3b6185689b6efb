/*
 * Shows batch progress either as one bar line rewritten in place, using a carriage return and the
 * erase-to-end-of-line escape, or as a plain line each time progress reaches a new tenth. update
 * stores the latest state and decides whether to draw. message clears the bar, prints a line that
 * stays, then redraws the bar under it. barShown_ makes clearing write only when a bar is on
 * screen.
 */
#include "ProgressDisplay.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace qv::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

void put(const QString& text)
{
    // The bar ends without a newline, so the flush is what makes it appear at once.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

}  // namespace

ProgressDisplay::ProgressDisplay(int fileCount, bool terminal)
    : fileCount_(fileCount), terminal_(terminal)
{
}

bool ProgressDisplay::outputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void ProgressDisplay::update(double fraction, int done, const QString& current)
{
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    done_ = done;
    current_ = current;
    if (terminal_) {
        const auto now = std::chrono::steady_clock::now();
        // Redraws at most every 100 ms, but a complete batch always draws so the final 100 % is
        // shown.
        if (now - lastDraw_ < kRedrawInterval && fraction_ < 1.0) return;
        lastDraw_ = now;
        drawBar();
        return;
    }
    // For example, 0.37 gives tenth 3. Because lastTenth_ starts at -1, the first update prints 0
    // %, and repeated tenths print nothing.
    const int tenth = int(std::floor(fraction_ * 10));
    if (tenth <= lastTenth_) return;
    lastTenth_ = tenth;
    put(QStringLiteral("progress: %1 %, %2 of %3 files done\n").arg(tenth * 10).arg(done_).arg(fileCount_));
}

void ProgressDisplay::message(const QString& line)
{
    clearBar();
    put(line + QLatin1Char('\n'));
    if (terminal_) drawBar();
}

void ProgressDisplay::finish() { clearBar(); }

void ProgressDisplay::drawBar()
{
    // For example, 0.5 fills 15 of the 30 cells with '#' and the other 15 with '.'.
    const int filled = int(std::floor(fraction_ * kBarWidth));
    QString bar = QStringLiteral("\r[") + QString(filled, QLatin1Char('#')) +
                  QString(kBarWidth - filled, QLatin1Char('.')) + QStringLiteral("] ") +
                  QStringLiteral("%1 %").arg(int(std::floor(fraction_ * 100)), 3) +
                  QStringLiteral("  %1/%2 files").arg(done_).arg(fileCount_);
    // Only the file name is shown, cut to 40 characters.
    if (!current_.isEmpty()) bar += QStringLiteral("  ") + QFileInfo(current_).fileName().left(40);
    put(bar + QStringLiteral("\x1b[K"));
    barShown_ = true;
}

void ProgressDisplay::clearBar()
{
    if (!barShown_) return;
    put(QStringLiteral("\r\x1b[K"));
    barShown_ = false;
}

}  // namespace qv::cli
