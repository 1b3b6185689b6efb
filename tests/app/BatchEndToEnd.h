// The batch end-to-end harness: a main window with the real engine offscreen, dark grey clips
// made by the ffmpeg program, the MP4 profile into a folder of the test's own, the start command
// with a watchdog, and ffprobe and ffmpeg as the judges of the outputs.
#pragma once

#include "MainWindowTestFakes.h"
#include "app/FileList.h"
#include "app/Composition.h"
#include "app/MainWindow.h"
#include "app/RunEvents.h"
#include "common/MediaFixtures.h"
#include "common/TextLayerFixture.h"
#include "output/OptionForm.h"
#include "output/OutputForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace qv {


inline QByteArray runTool(const QString& program, const QStringList& args)
{
    bool ok = false;
    const QByteArray out = qvtest::runProgram(program, args, &ok);
    return ok ? out : QByteArray();
}

inline QJsonObject probe(const QString& file)
{
    return QJsonDocument::fromJson(runTool("ffprobe", {"-v", "error", "-count_frames", "-show_streams",
                                                       "-of", "json", file}))
        .object();
}

inline QString codecOf(const QJsonObject& probed, const QString& type)
{
    for (const QJsonValue& s : probed["streams"].toArray())
        if (s.toObject()["codec_type"].toString() == type) return s.toObject()["codec_name"].toString();
    return {};
}

inline int videoFrames(const QJsonObject& probed)
{
    for (const QJsonValue& s : probed["streams"].toArray())
        if (s.toObject()["codec_type"].toString() == "video")
            return s.toObject()["nb_read_frames"].toString().toInt();
    return 0;
}

// Pixels of the frame at one second that are nearly white: the sources are dark grey, the
// layer's text is white.
inline int brightPixels(const QString& file)
{
    const QByteArray rgb = runTool("ffmpeg", {"-v", "error", "-ss", "1", "-i", file, "-frames:v", "1",
                                              "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    int count = 0;
    for (int i = 0; i + 2 < rgb.size(); i += 3)
        if (uchar(rgb[i]) > 200 && uchar(rgb[i + 1]) > 200 && uchar(rgb[i + 2]) > 200) ++count;
    return count;
}

// Red pixels of the output's picture at a time, in a box around a point given on a 320 × 240
// frame (scaled to the output's size).
inline int redPixelsNear(const QString& file, double seconds, QPoint at, int radius)
{
    const QJsonObject probed = probe(file);
    int w = 0, h = 0;
    for (const QJsonValue& s : probed["streams"].toArray())
        if (s.toObject()["codec_type"].toString() == "video") {
            w = s.toObject()["width"].toInt();
            h = s.toObject()["height"].toInt();
        }
    if (w <= 0 || h <= 0) return -1;
    const QByteArray rgb = runTool("ffmpeg", {"-v", "error", "-ss", QString::number(seconds), "-i", file,
                                              "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (rgb.size() < w * h * 3) return -1;
    const QPoint c(at.x() * w / 320, at.y() * h / 240);
    int count = 0;
    for (int y = c.y() - radius; y <= c.y() + radius; ++y)
        for (int x = c.x() - radius; x <= c.x() + radius; ++x) {
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            const auto* p = reinterpret_cast<const uchar*>(rgb.constData()) + (y * w + x) * 3;
            if (p[0] > 150 && p[1] < 100 && p[2] < 100) ++count;
        }
    return count;
}

class BatchEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
            GTEST_SKIP() << "ffmpeg makes the clips and ffprobe reads the outputs";
        source = world.temp.filePath("src");
        out = world.temp.filePath("out");
        QDir().mkpath(source);
        QDir().mkpath(out);
        MainWindowSetup setup = world.setupWithRealEngine();
        form = std::make_unique<TForm1>(setup);
        ASSERT_TRUE(form->created());
        const FileListParts list = makeFileList(*form);
        events = makeRunEvents(*form, list.list);
        output = static_cast<TOutPut_form*>(form->windows().output.data());
        options = static_cast<Toption_form*>(form->windows().options.data());
        form->show();
        recordEvents();
    }

    void TearDown() override
    {
        if (form && form->encoder()) form->encoder()->Stop(true);
    }

    // Dark grey clips at 25 fps; with a sine tone unless silent.
    QString clip(const QString& name, bool audio, double seconds = 2, const QString& size = "320x240")
    {
        const QString path = source + "/" + name;
        const QString d = QString::number(seconds);
        QStringList args{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "color=c=0x303030:s=" + size + ":r=25:d=" + d};
        if (audio) args << "-f" << "lavfi" << "-i" << "sine=d=" + d << "-c:a" << "aac";
        args << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << path;
        qvtest::runProgram("ffmpeg", args);
        return path;
    }

    void addFiles(const QStringList& files)
    {
        FileList* list = form->fileList();
        ASSERT_NE(list, nullptr);
        list->addFiles(files);
        ASSERT_TRUE(test::waitUntil([&] { return !list->busy() && list->count() == files.size(); }, 60000));
    }

    void addTextLayer()
    {
        form->layers().Add(test::whiteTextLayer());
        form->publishLayers();
    }

    void chooseMp4IntoOut(int afterDone)
    {
        output->profileBox->setCurrentIndex(2);  // MP4
        output->folderEdit->setText(out);
        options->setAfterDone(afterDone);
    }

    // Notes what the batch session reports, in arrival order, after the output window has
    // shown it: progress with the window's batch bar, each file's end, the batch's end (-1).
    void recordEvents()
    {
        // Short clips: progress often enough that every file reports some, however fast it runs.
        form->encoder()->SetProgressInterval(50'000);
        BatchSession* batch = &events->session();
        QObject::connect(batch, &BatchSession::progressed, output, [this](const BatchProgress& p) {
            order.push_back({'P', p.taskIndex, output->batchProgressBar->value()});
            if (onProgress) onProgress(p);
        });
        const auto fileEnded = [this](int task) {
            order.push_back({'T', task, 0});
            if (onFileEnded) onFileEnded(task);
        };
        QObject::connect(batch, &BatchSession::fileFinished, output, [fileEnded](int task) { fileEnded(task); });
        QObject::connect(batch, &BatchSession::fileFailed, output, [fileEnded](int task) { fileEnded(task); });
        QObject::connect(batch, &BatchSession::batchEnded, output, [this] { order.push_back({'T', -1, 0}); });
    }

    // The output window's start button, and the wait for its set-up (it runs beside the window).
    void startInTheWindow()
    {
        output->startButton->click();
        ASSERT_TRUE(test::waitUntil([&] { return !events->session().settingUp(); }, 60000));
    }

    // The start command; inside the modal output window, action runs first. Returns when the
    // output window has closed.
    void runBatch(const std::function<void()>& action)
    {
        QTimer::singleShot(50, output, action);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, output, [this] {
            timedOut = true;
            events->session().flags().StopRequested = true;
            form->encoder()->Stop(true);
            output->close();
        });
        watchdog.start(180000);
        form->controls().startButton->click();
        ASSERT_FALSE(timedOut) << "the batch did not end";
    }

    struct Event {
        char kind;
        int task;
        int batchPercent;
    };

    test::MainWindowWorld world;
    FakeServices services;
    FakePromptService prompts;
    QString source, out;
    std::unique_ptr<TForm1> form;
    RunEvents* events = nullptr;
    TOutPut_form* output = nullptr;
    Toption_form* options = nullptr;
    std::vector<Event> order;
    std::function<void(const BatchProgress&)> onProgress;
    std::function<void(int task)> onFileEnded;  // finished or failed
    bool timedOut = false;
};

}  // namespace qv
