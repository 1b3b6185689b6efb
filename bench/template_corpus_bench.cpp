// Processor time and memory of one 1920×1080 frame for each template of a corpus, each in a process of
// its own on one core: the template is read and checked as quorvel-cli reads it, its layers
// built, and frames drawn 40 ms apart (the first draw builds what layers keep; the later ones
// are what every further frame of a run costs, the worst of them shown, so that keys that
// change every frame are paid for). Peak memory is the process's whole peak, reading included;
// the hash of the second frame's pixels shows whether two builds draw the same. Made for the
// corpus of tests/corpus/make_template_corpus.py; see bench/template_corpus.sh.
//
//   template_corpus_bench [--timeout S] [--width W --height H] T.json|DIR ...
#include "core/Template.h"
#include "layers/LayerList.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

uint64_t fnv1a(const QImage& frame)
{
    uint64_t h = 1469598103934665603ull;
    const int rowBytes = frame.width() * 4;
    for (int y = 0; y < frame.height(); ++y) {
        const uchar* row = frame.constScanLine(y);
        for (int x = 0; x < rowBytes; ++x) h = (h ^ row[x]) * 1099511628211ull;
    }
    return h;
}

struct Result {
    int accepted = 0;  // 1 read and drawn, 0 refused by the reader
    double coldMs = 0;
    double warmMs = 0;  // the worst of the later frames
    uint64_t frameHash = 0;  // of the second frame's pixels, to hold two builds' drawings side by side
    char error[400] = {};
};

// Processor time of the process: what the frame costs one core, however busy the machine is
// with other work (wall time on a shared machine says more about the neighbours).
double cpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void pinToOneCore()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
}

// Frames drawn after the first, each 40 ms on.
constexpr int kLaterFrames = 3;

[[noreturn]] void measureInChild(const QString& path, int width, int height, int fd)
{
    pinToOneCore();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "template_corpus_bench";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    Result r;
    qv::WatermarkTemplate t;
    QString error;
    const double readStart = cpuMilliseconds();
    if (!qv::loadTemplate(path, t, error)) {
        std::snprintf(r.error, sizeof r.error, "%s", error.toUtf8().left(390).constData());
    } else {
        r.accepted = 1;
        qv::LayerList layers;
        qv::buildLayers(t, layers);
        QImage frame(width, height, QImage::Format_RGB32);
        frame.fill(QColor(90, 110, 130));
        const double cold = cpuMilliseconds();
        layers.Composite(frame, true, 1'000'000);
        r.coldMs = cpuMilliseconds() - cold;
        for (int later = 1; later <= kLaterFrames; ++later) {
            frame.fill(QColor(90, 110, 130));
            const double warm = cpuMilliseconds();
            layers.Composite(frame, true, 1'000'000 + later * 40'000);
            r.warmMs = std::max(r.warmMs, cpuMilliseconds() - warm);
            if (later == 1) r.frameHash = fnv1a(frame);
        }
        std::snprintf(r.error, sizeof r.error, "read and built in %.0f ms", cold - readStart);
    }
    (void)!write(fd, &r, sizeof r);
    _exit(0);
}

// The bar every accepted template must meet for a 1920×1080 frame, first frame included.
constexpr double kBarMs = 250;
constexpr double kBarMb = 512;

// Whether the template met the bar (a refused one has nothing to meet).
bool measure(const QString& path, int width, int height, int timeoutSeconds)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        alarm(unsigned(timeoutSeconds));
        measureInChild(path, width, height, fds[1]);
    }
    close(fds[1]);
    Result r;
    const bool got = read(fds[0], &r, sizeof r) == ssize_t(sizeof r);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double peakMb = usage.ru_maxrss / 1024.0;
    const QByteArray name = QFileInfo(path).completeBaseName().toUtf8();
    if (!got) {
        const bool timedOut = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
        std::printf("%-36s %10s %10s %9.0f  %s\n", name.constData(),
                    timedOut ? ">timeout" : "died", "-", peakMb,
                    timedOut ? "stopped at the time limit"
                             : (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "no result"));
        std::fflush(stdout);
        return false;
    }
    if (!r.accepted) {
        std::printf("%-36s %10s %10s %9.0f  refused: %s\n", name.constData(), "-", "-", peakMb, r.error);
        std::fflush(stdout);
        return peakMb <= kBarMb;
    }
    const bool met = std::max(r.coldMs, r.warmMs) <= kBarMs && peakMb <= kBarMb;
    std::printf("%-36s %10.1f %10.1f %9.0f  %016llx  %s%s\n", name.constData(), r.coldMs, r.warmMs,
                peakMb, static_cast<unsigned long long>(r.frameHash), met ? "" : "OVER THE BAR  ", r.error);
    std::fflush(stdout);
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    int timeoutSeconds = 120, width = 1920, height = 1080;
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--timeout" && i + 1 < argc) timeoutSeconds = std::atoi(argv[++i]);
        else if (a == "--width" && i + 1 < argc) width = std::atoi(argv[++i]);
        else if (a == "--height" && i + 1 < argc) height = std::atoi(argv[++i]);
        else if (QFileInfo(QString::fromLocal8Bit(argv[i])).isDir()) {
            const QDir dir(QString::fromLocal8Bit(argv[i]));
            for (const QString& f : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
                files.push_back(dir.filePath(f));
        } else files.push_back(QString::fromLocal8Bit(argv[i]));
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--timeout S] [--width W --height H] T.json|DIR ...\n", argv[0]);
        return 2;
    }
    std::printf("%-36s %10s %10s %9s  %-16s\n", "template", "first ms", "later ms", "peak MB",
                "frame hash");
    int over = 0;
    for (const QString& f : files) over += !measure(f, width, height, timeoutSeconds);
    std::printf("%d of %zu over the bar (%.0f ms, %.0f MB)\n", over, files.size(), kBarMs, kBarMb);
    return over == 0 ? 0 : 1;
}
