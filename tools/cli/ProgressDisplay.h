// Progress of a batch on the terminal: a bar redrawn in place when standard output is a
// terminal, plain lines at every tenth otherwise (logs, pipes, CI).
#pragma once

#include <QString>
#include <chrono>
#include <cstdio>

namespace qv::cli {

class ProgressDisplay {
public:
    ProgressDisplay(int fileCount, bool terminal);
    static bool outputIsTerminal();

    // fraction of the whole batch, 0..1; done = files finished (written or failed).
    void update(double fraction, int done, const QString& current);
    // A line that must stay (a written or failed file): printed above the bar.
    void message(const QString& line);
    // Clears the bar before the summary.
    void finish();

private:
    void drawBar();
    void clearBar();

    int fileCount_;
    bool terminal_;
    double fraction_ = 0;
    int done_ = 0;
    int lastTenth_ = -1;
    QString current_;
    bool barShown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace qv::cli
