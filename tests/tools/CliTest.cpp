// quorvel-cli as a user runs it: the staged program against small clips made by the ffmpeg
// program, with ffprobe and the option builder as the oracles.
#include "core/FileListProbe.h"
#include "core/OptionBuilder.h"
#include "core/Template.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace qv;

// Outcome of one CLI run: code stays -1 when the run timed out or never finished, and -2 marks a
// run that crashed instead of exiting.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// Found only through QV_STAGE_DIR; when that is unset, the path becomes /quorvel-cli and SetUp's
// executable check fails.
QString cliPath() { return qEnvironmentVariable("QV_STAGE_DIR") + "/quorvel-cli"; }

Result runCli(const QStringList& args, int timeoutMs = 120000)
{
    QProcess process;
    process.start(cliPath(), args);
    // On timeout the process is killed and waited for so it does not outlive the test, and the
    // caller gets the default Result with code -1. A program that fails to start ends up here too.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    Result r;
    // A crash has no meaningful exit code, so -2 keeps it apart from the codes the program returns
    // itself.
    r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

// Runs a helper program with a fixed 60-second limit. It is true only for a finished run with
// status 0, and out then receives the trimmed standard output.
bool runTool(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return false;
    if (out) *out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return true;
}

// Asks ffprobe for one field; nw=1 and nk=1 drop the section wrappers and key names, so the output
// is the bare value, e.g. "320" for stream=width. The default stream is the first video stream; a
// failed probe gives an empty string.
QString probeValue(const QString& file, const QString& entries, const QString& streams = "v:0")
{
    QString out;
    runTool("ffprobe", {"-v", "error", "-select_streams", streams, "-show_entries", entries, "-of",
                        "default=nw=1:nk=1", file},
            &out);
    return out;
}

// Everything one test run shares: three clips (the second without sound) and a corrupt one.
class CliTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test shares these clips; each is 320x240 at 25
    // frames per second.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        const QString d = dir->path();
        // Makes one clip from ffmpeg's lavfi sources: a test picture, plus an optional 440 Hz tone
        // encoded as AAC, with H.264 video in yuv420p; the duration is given in seconds as text.
        auto make = [&](const QString& name, bool audio, const QString& seconds) {
            QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc2=size=320x240:rate=25:duration=" + seconds};
            if (audio) args << "-f" << "lavfi" << "-i" << "sine=frequency=440:duration=" + seconds << "-c:a" << "aac";
            args << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << d + "/" + name;
            return runTool("ffmpeg", args);
        };
        ASSERT_TRUE(make("one.mp4", true, "2"));
        ASSERT_TRUE(make("two.mp4", false, "2"));
        ASSERT_TRUE(make("three.mp4", true, "1"));
        // 4096 bytes made by a fixed formula with no media structure, so every test sees the same
        // unreadable file.
        QFile corrupt(d + "/corrupt.mp4");
        ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
        QByteArray noise(4096, 0);
        for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) % 251);
        corrupt.write(noise);
    }
    // Deleting the temporary folder removes the clips with it.
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(cliPath()).isExecutable()) << cliPath().toStdString();
        ASSERT_TRUE(work.isValid());
    }

    // Full path of a suite clip; valid only between SetUpTestSuite and TearDownTestSuite.
    static QString clip(const QString& name) { return dir->path() + "/" + name; }

    // A template with one text layer keyed from x0 to x1 percent over two seconds, a filled white
    // rectangle in the top-left corner, the given effects, MP4 output into the work folder.
    QString writeTemplate(const EffectSettings& effects = {}, bool rectangle = true)
    {
        WatermarkTemplate t;
        // The relative output folder "out" set below is resolved against this base, which is why
        // outputs land in work/out.
        t.baseFolder = work.path();
        TemplateTextLayer text;
        text.Lines = {"MOVING"};
        TMyTEXT_LAYER& s = text.Settings;
        s.Y = 60;
        s.Opacity = 255;
        s.TextColor = 0x00FFFFFF;
        s.FontName = "Liberation Sans";
        s.FontSize = 30;
        s.ScaleX = s.ScaleY = 100;
        s.AlignLeft = true;
        s.SelectedKey = -1;
        // Both keys start as copies of the same settings and differ only in X and time, so only
        // the position moves.
        text.Keys = {s, s};
        text.Keys[0].X = 10;
        text.Keys[1].X = 60;
        // The second key sits at 2'000'000, the two seconds the render test asks for with --time
        // 2.
        text.Keys[1].KeyTime = 2'000'000;
        t.layers.emplace_back(text);
        if (rectangle) {
            TemplateShapeLayer shape;
            shape.ShapeKind = ShapeRectangle;
            shape.Settings.Opacity = 255;
            shape.Settings.LineWidth = 2;
            shape.Settings.LineColor = shape.Settings.FillColor = 0x00FFFFFF;
            shape.Settings.Filled = true;
            // The far corner is 100 and 80 times 65536; the run test samples only points inside
            // that area.
            shape.Settings.Points = {{0, 0}, {65536 * 100, 65536 * 80}};
            t.layers.emplace_back(shape);
        }
        t.effects = effects;
        // Starts from the default output settings, then sets the profile and every other choice by
        // its displayed text.
        t.output = templateOutput(OutputSettings{});
        t.output.profile = "MP4  (*.mp4) Optimized for portable device";
        for (QString* box : {&t.output.frameSize, &t.output.frameRate, &t.output.audioChannels,
                             &t.output.sampleRate, &t.output.volume})
            *box = "Keep Original";
        t.output.videoBitrate = t.output.audioBitrate = "Smart Fit";
        t.output.videoEncoder = t.output.audioEncoder = t.output.aspectRatio = t.output.norm = "Auto";
        t.output.toNewFolder = true;
        t.output.folder = "out";
        // Created now, so the folder exists before any run writes to it.
        QDir(work.path()).mkpath("out");
        QString error;
        const QString path = work.path() + "/t.json";
        // A failed save records a failure with its message but still returns the path.
        EXPECT_TRUE(saveTemplate(t, path, error)) << error.toStdString();
        return path;
    }

    static QTemporaryDir* dir;
    QTemporaryDir work;
};

// Created in SetUpTestSuite and deleted in TearDownTestSuite; null outside the suite.
QTemporaryDir* CliTest::dir = nullptr;

// Every error is exactly one line on stderr, starting with the program's name.
void expectOneErrorLine(const Result& r)
{
    // Empty pieces, such as the one after a final newline, are not counted.
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith("quorvel-cli: ")) << r.err.toStdString();
}

TEST_F(CliTest, ProbePrintsTheInformationTextAndTheListRecordAsTheProberSeesThem)
{
    // two.mp4 is probed alongside to show how a missing audio stream is printed.
    const Result r = runCli({"probe", clip("one.mp4"), clip("two.mp4")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("File Name: " + clip("one.mp4")));
    // Expected values come from ffprobe on the same file, not from fixed numbers.
    EXPECT_TRUE(r.out.contains("Width: " + probeValue(clip("one.mp4"), "stream=width")));
    EXPECT_TRUE(r.out.contains("VideoCodec: " + probeValue(clip("one.mp4"), "stream=codec_name")));
    EXPECT_TRUE(r.out.contains("AudioCodec: aac"));
    EXPECT_TRUE(r.out.contains("AudioChannels: -1"));  // two.mp4 has no sound
    EXPECT_TRUE(r.out.contains("Thumbnail: 100x80"));
}

TEST_F(CliTest, OptionsAreWhatTheOptionBuilderReturnsForTheSameSettings)
{
    const QString templatePath = writeTemplate();
    // one.mp4 appears twice, so its second copy must get a different output name.
    const QStringList files{clip("one.mp4"), clip("two.mp4"), clip("one.mp4")};
    const Result r = runCli(QStringList{"options", "--template", templatePath} + files);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    WatermarkTemplate t;
    QString error;
    ASSERT_TRUE(loadTemplate(templatePath, t, error));
    OutputSettings settings;
    ASSERT_TRUE(resolveOutputSettings(t, settings, error));
    // Builds the same engine setup in-process to compute what the CLI should print.
    IEngine& engine = *qvengine_instance();
    ASSERT_TRUE(engine.LoadLibraries({}));
    EngineEncoderQuery encoders(engine);
    QSet<QString> given;
    BuildEnvironment env;
    env.encoders = &encoders;
    env.layersEnabled = true;
    env.processorCount = QThread::idealThreadCount();
    // Names already given out are reserved, so each later build avoids them, as the CLI must for
    // the repeated file.
    env.reservedNames = &given;
    QString expected;
    for (const QString& file : files) {
        auto decoder = engine.CreateDecoder();
        const ProbeResult probe = probeFile(*decoder, file);
        ASSERT_EQ(probe.outcome, ProbeOutcome::Added);
        const TOutputOptions out = BuildOutputOptions(settings, probe.item, env);
        // Recording each name before the next file is built mirrors the file order on the command
        // line.
        given.insert(QString::fromStdString(out.FileName));
        expected += "output file: " + QString::fromStdString(out.FileName) + "\n";
        expected += "output options: \"" + QString::fromStdString(out.Options) + "\"\n";
    }
    QString printed;
    // Only the "output " lines are compared; other printed lines may differ.
    for (const QString& line : r.out.split('\n'))
        if (line.startsWith("output ")) printed += line + "\n";
    EXPECT_EQ(printed, expected);
    EXPECT_TRUE(r.out.contains(work.path() + "/out/one_(new_1).mp4"));  // the second one.mp4
}

// Columns of a render that differ from the plain frame in the rows of the text.
std::pair<int, int> changedColumns(const QImage& before, const QImage& after, int top, int bottom)
{
    // For each column, the first differing pixel in rows top to bottom-1 marks it and moves on to
    // the next column; first and last stay -1 when nothing changed. Both images must cover the
    // scanned area.
    int first = -1, last = -1;
    for (int x = 0; x < before.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(CliTest, RenderDrawsTheKeyedMovementAndTheEffectsOnlyInFinalPictures)
{
    // A flat colour frame, so any changed pixel belongs to the watermark.
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(QColor(40, 60, 90));
    const QString framePath = work.path() + "/frame.png";
    ASSERT_TRUE(frame.save(framePath));
    EffectSettings flip;
    flip.FlipHorizontal = 1;
    // No rectangle here, so the text is the only thing drawn, and the horizontal flip is the
    // effect under test.
    const QString templatePath = writeTemplate(flip, false);

    // Renders at the given time in the given mode into a PNG named by both, converted to RGB32 so
    // its pixels compare with the saved frame.
    auto render = [&](const QString& seconds, const QString& mode) {
        const QString out = work.path() + "/r" + seconds + mode + ".png";
        const Result r = runCli({"render", "--template", templatePath, "--frame", framePath, "--time",
                                 seconds, "--out", out, mode});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    };
    // The text's baseline is at 60 % of 240 pixels; its glyphs stand above it.
    const auto atStart = changedColumns(frame, render("0", "--editor"), 110, 150);
    const auto atEnd = changedColumns(frame, render("2", "--editor"), 110, 150);
    ASSERT_GE(atStart.first, 0);
    ASSERT_GE(atEnd.first, 0);
    EXPECT_NEAR(atStart.first, 32, 4);   // 10 % of 320
    EXPECT_NEAR(atEnd.first, 192, 4);    // 60 % of 320
    // Moving must change the text's width by at most two pixels.
    EXPECT_NEAR(atEnd.second - atEnd.first, atStart.second - atStart.first, 2);

    // The final picture is mirrored: the text now ends where it started mirrored.
    const auto mirrored = changedColumns(frame, render("2", "--final"), 110, 150);
    // The unflipped text's left edge at 192 becomes the right edge at 319 - 192 = 127 when
    // mirrored in a 320-pixel picture.
    EXPECT_NEAR(mirrored.second, 319 - 192, 4);
}

TEST_F(CliTest, RunWritesPlayableWatermarkedFilesAlsoForASourceWithoutSound)
{
    const QString templatePath = writeTemplate();
    // Three files with two jobs, one clip without sound and one of a different length.
    const Result r = runCli({"run", "--template", templatePath, "--jobs", "2", clip("one.mp4"),
                             clip("two.mp4"), clip("three.mp4")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Summary: 3 written, 0 failed")) << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    for (const QString& name : {QString("one"), QString("two"), QString("three")}) {
        const QString out = work.path() + "/out/" + name + "_(new).mp4";
        ASSERT_TRUE(QFileInfo::exists(out)) << out.toStdString();
        EXPECT_EQ(probeValue(out, "stream=width"), "320");
        EXPECT_EQ(probeValue(out, "stream=codec_type", "a:0"), "audio") << name.toStdString();  // the silent track for two
        const double seconds = probeValue(out, "stream=duration").toDouble();
        // three.mp4 lasts one second, the others two.
        EXPECT_NEAR(seconds, name == QLatin1String("three") ? 1.0 : 2.0, 0.2) << name.toStdString();

        // The white rectangle of the template covers the top-left corner of every frame.
        const QString still = work.path() + "/" + name + ".png";
        // Takes one frame half a second in.
        ASSERT_TRUE(runTool("ffmpeg", {"-v", "error", "-y", "-ss", "0.5", "-i", out, "-frames:v", "1", still}));
        const QImage picture(still);
        int bright = 0;
        // Samples y = 10, 15 … 65 (12 rows) and x = 10, 15 … 85 (16 columns); all 12 * 16 = 192
        // samples must be near white.
        for (int y = 10; y < 70; y += 5)
            for (int x = 10; x < 90; x += 5) bright += qGray(picture.pixel(x, y)) > 235;
        EXPECT_EQ(bright, 12 * 16) << name.toStdString();
    }
}

// With several jobs the files are probed at once: each verdict still belongs to its own file.
TEST_F(CliTest, RunWritesTheOtherFilesWhenOneIsCorruptAndReportsIt)
{
    const QString templatePath = writeTemplate();
    // Once with one job and once with three, where the files are probed at the same time.
    for (const QString jobs : {"1", "3"}) {
        // The output folder is emptied on each pass, so the second pass writes the same names as
        // the first.
        QDir(work.path() + "/out").removeRecursively();
        QDir(work.path()).mkpath("out");
        const Result r = runCli({"run", "--template", templatePath, "--jobs", jobs, clip("one.mp4"),
                                 clip("corrupt.mp4"), clip("three.mp4")});
        SCOPED_TRACE("--jobs " + jobs.toStdString());
        // Status 1 marks a run in which some files failed, unlike 2 for the usage mistakes in the
        // last test.
        EXPECT_EQ(r.code, 1);
        expectOneErrorLine(r);
        EXPECT_TRUE(r.err.contains("corrupt.mp4")) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("Summary: 2 written, 1 failed")) << r.out.toStdString();
        // The failure line names the file and then a non-empty reason.
        EXPECT_TRUE(r.out.contains(QRegularExpression("failed: .*corrupt.mp4: \\S"))) << r.out.toStdString();
        EXPECT_NEAR(probeValue(work.path() + "/out/one_(new).mp4", "stream=duration").toDouble(), 2.0, 0.2);
        EXPECT_NEAR(probeValue(work.path() + "/out/three_(new).mp4", "stream=duration").toDouble(), 1.0, 0.2);
        EXPECT_FALSE(QFileInfo::exists(work.path() + "/out/corrupt_(new).mp4"));
    }
}

// The encoder's thread count as x264 wrote it into the stream's settings.
int x264Threads(const QString& file)
{
    // Reads the whole file as Latin-1, so binary bytes map one to one onto characters, and takes
    // the first " threads=N "; -1 when the file cannot be opened or holds no such setting.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const auto match = QRegularExpression(" threads=(\\d+) ").match(QString::fromLatin1(f.readAll()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Jobs alone leave each encoder the machine's thread count, as separate ffmpeg processes have it;
// --cpus is a share of a machine, divided among the jobs.
TEST_F(CliTest, EachJobsEncoderThreadsAreDividedOnlyOutOfTheCoresGivenByCpus)
{
    QString templatePath = writeTemplate();
    QFile file(templatePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Switches the profile text in the saved JSON to MKV, so the outputs become .mkv files.
    QByteArray json = file.readAll().replace("MP4  (*.mp4) Optimized for portable device", "MKV  (*.mkv) Matroska video");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
    file.close();
    // Runs two clips with the given options in a fresh output folder and reads the thread setting
    // from one's output.
    auto threadsOf = [&](const QStringList& options) {
        QDir(work.path() + "/out").removeRecursively();
        QDir(work.path()).mkpath("out");
        const Result r = runCli(QStringList{"run", "--template", templatePath} + options +
                                QStringList{clip("one.mp4"), clip("three.mp4")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
        return x264Threads(work.path() + "/out/one_(new).mkv");
    };
    const int alone = threadsOf({"--jobs", "1"});
    EXPECT_GT(alone, 0);
    EXPECT_EQ(threadsOf({"--jobs", "2"}), alone);
    // Four CPUs shared by two jobs give each encoder 4 / 2 = 2 threads.
    EXPECT_EQ(threadsOf({"--jobs", "2", "--cpus", "4"}), 2);
}

// Two tasks of an array given one list: each takes its share, both append to one report, and a
// second pass with --skip-done redoes only the output that went missing.
TEST_F(CliTest, ShardsOfOneListShareAReportAndASecondPassRedoesOnlyWhatIsMissing)
{
    const QString templatePath = writeTemplate();
    QDir(work.path()).mkpath("lists");
    QFile list(work.path() + "/lists/all.txt");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The third entry is relative to the list's own folder, and the list must resolve it from
    // there.
    const QString relative = QDir(work.path() + "/lists").relativeFilePath(clip("three.mp4"));
    // After the comment and the blank line, five entries remain: one, corrupt (ending in CR LF),
    // three, the lists folder and a missing file. Entry i goes to shard i modulo 2.
    list.write(("# the batch\n" + clip("one.mp4") + "\n\n" + clip("corrupt.mp4") + "\r\n" + relative + "\n" +
                work.path() + "/lists\n" + work.path() + "/missing.mp4\n").toUtf8());
    list.close();
    const QString report = work.path() + "/report.jsonl";
    auto runShard = [&](const QString& shard, bool skipDone) {
        QStringList args{"run", "--template", templatePath, "--list", list.fileName(), "--shard", shard,
                         "--report", report};
        if (skipDone) args << "--skip-done";
        return runCli(args);
    };
    Result first = runShard("0/2", false);  // one, three, missing
    // Status 1 because missing.mp4 failed.
    EXPECT_EQ(first.code, 1) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("Summary: 2 written, 1 failed")) << first.out.toStdString();
    Result second = runShard("1/2", false);  // corrupt, the folder
    EXPECT_TRUE(second.out.contains("Summary: 0 written, 2 failed")) << second.out.toStdString();
    // Only the two readable clips produce output.
    EXPECT_EQ(QDir(work.path() + "/out").entryList(QDir::Files),
              QStringList({"one_(new).mp4", "three_(new).mp4"}));

    Result totals = runCli({"report", report});
    ASSERT_EQ(totals.code, 0) << totals.err.toStdString();
    // Five sources from the five records that both shards wrote.
    EXPECT_TRUE(totals.out.contains("Sources: 5 (2 written, 3 failed, 0 skipped only) from 5 lines")) << totals.out.toStdString();
    EXPECT_TRUE(totals.out.contains("corrupt.mp4: ")) << totals.out.toStdString();

    const QString one = work.path() + "/out/one_(new).mp4";
    // Kept to show that the skip pass does not touch this file.
    const QDateTime oneTime = QFileInfo(one).lastModified();
    ASSERT_TRUE(QFile::remove(work.path() + "/out/three_(new).mp4"));
    QFile append(report);
    ASSERT_TRUE(append.open(QIODevice::Append));
    // A line that is not JSON, to show the report reader passes over it with a warning on stderr.
    append.write("this line is not JSON\n");
    append.close();
    Result again = runShard("0/2", true);
    EXPECT_TRUE(again.out.contains("skipped (done): " + clip("one.mp4"))) << again.out.toStdString();
    // one is skipped as done, three is written again because its output was deleted, and missing
    // fails again.
    EXPECT_TRUE(again.out.contains("Summary: 1 written, 1 failed")) << again.out.toStdString();
    EXPECT_TRUE(again.err.contains("not a report record, skipped")) << again.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(work.path() + "/out/three_(new).mp4"));
    EXPECT_EQ(QFileInfo(one).lastModified(), oneTime);
    EXPECT_EQ(QDir(work.path() + "/out").entryList(QDir::Files),
              QStringList({"one_(new).mp4", "three_(new).mp4"}));
    totals = runCli({"report", report});
    // Sources stay at five because each source counts once, while the line count takes in the new
    // records and the bad line.
    EXPECT_TRUE(totals.out.contains("Sources: 5 (2 written, 3 failed, 0 skipped only) from 8 lines")) << totals.out.toStdString();
}

TEST_F(CliTest, AListOnStandardInputFollowsThePathsOfTheCommandLine)
{
    const QString templatePath = writeTemplate();
    QProcess process;
    // "-" reads the list from standard input, after the paths on the command line.
    process.start(cliPath(), {"run", "--template", templatePath, "--list", "-", "--shard", "1/2", clip("one.mp4")});
    ASSERT_TRUE(process.waitForStarted());
    process.write(("# from a pipe\n" + clip("corrupt.mp4") + "\n" + clip("three.mp4") + "\n").toUtf8());
    // Closing the write channel ends the list, so the program can go on.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();  // one, corrupt, three: the second is this task's
    EXPECT_TRUE(out.contains("Summary: 0 written, 1 failed")) << out.toStdString();
    EXPECT_TRUE(out.contains("corrupt.mp4")) << out.toStdString();
}

// A list handed to two tasks by mistake: each claims its own name, neither writes over the other.
TEST_F(CliTest, TwoRunsGivenTheSameFileAtOnceWriteTwoNamesNeverOneOverTheOther)
{
    const QString templatePath = writeTemplate();
    const QString report = work.path() + "/report.jsonl";
    // Both start before either is waited for, so the two runs overlap.
    QProcess first, second;
    for (QProcess* p : {&first, &second})
        p->start(cliPath(), {"run", "--template", templatePath, "--report", report, clip("one.mp4")});
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    // Hidden files are listed too, so a leftover temporary file would show.
    EXPECT_EQ(QDir(work.path() + "/out").entryList(QDir::Files | QDir::Hidden),
              QStringList({"one_(new).mp4", "one_(new_1).mp4"}));
    for (const QString& name : {QString("one_(new).mp4"), QString("one_(new_1).mp4")})
        EXPECT_NEAR(probeValue(work.path() + "/out/" + name, "stream=duration").toDouble(), 2.0, 0.2) << name.toStdString();
    const Result totals = runCli({"report", report});
    // One source, with a record from each run.
    EXPECT_TRUE(totals.out.contains("Sources: 1 (1 written, 0 failed, 0 skipped only) from 2 lines")) << totals.out.toStdString();
}

TEST_F(CliTest, TheShippedDemoTemplateIsUsableAndAlreadyInItsSavedForm)
{
    // The demo template is found in the source tree through QV_SOURCE_DIR.
    const QString demo = qEnvironmentVariable("QV_SOURCE_DIR") + "/data/demo-template.json";
    const Result r = runCli({"check", demo, "--normalised"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile file(demo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The normalised print must equal the file byte for byte, so the shipped file is already in
    // its saved form.
    EXPECT_EQ(r.out.toUtf8(), file.readAll());
}

TEST_F(CliTest, FrameTakesAPictureOfAVideoAtATime)
{
    const QString still = work.path() + "/still.png";
    const Result r = runCli({"frame", clip("one.mp4"), "--time", "1.5", "--out", still});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QImage picture(still);
    // A still keeps the clip's 320x240 size.
    EXPECT_EQ(picture.size(), QSize(320, 240));
    // testsrc2 prints its clock in the top-left corner: two times give two pictures.
    const QString other = work.path() + "/other.png";
    ASSERT_EQ(runCli({"frame", clip("one.mp4"), "--time", "0.2", "--out", other}).code, 0);
    EXPECT_NE(QImage(other).convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));
}

TEST_F(CliTest, EveryMistakeIsOneLineOnStandardErrorAndANonZeroStatus)
{
    const QString templatePath = writeTemplate();
    QFile broken(work.path() + "/broken.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Claims the template format but with version 7, which the error must mention.
    broken.write("{\"format\": \"quorvel-template\", \"version\": 7}");
    broken.close();
    // Arguments, the expected status, and a fragment the one error line must contain.
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    // Status 2 covers mistakes in the command, its options, the template, list or report files;
    // status 1 covers sources or pictures that cannot be read.
    const Case cases[] = {
        {{"dance"}, 2, "unknown command"},
        {{"run", clip("one.mp4")}, 2, "--template is required"},
        {{"run", "--template", work.path() + "/absent.json", clip("one.mp4")}, 2, "absent.json"},
        {{"run", "--template", work.path() + "/broken.json", clip("one.mp4")}, 2, "version"},
        {{"run", "--template", templatePath, "--jobs", "0", clip("one.mp4")}, 2, "--jobs"},
        {{"run", "--template", templatePath, "--dest", work.path() + "/nowhere", clip("one.mp4")}, 2,
         "output folder"},
        {{"run", "--template", templatePath, "--frobnicate", clip("one.mp4")}, 2, "unknown option"},
        {{"render", "--template", templatePath, "--frame", clip("corrupt.mp4"), "--out",
          work.path() + "/x.png"}, 1, "cannot read the picture"},
        {{"render", "--template", templatePath, "--frame", clip("one.mp4"), "--time", "-3", "--out",
          work.path() + "/x.png"}, 2, "--time"},
        {{"probe", work.path() + "/missing.mp4"}, 1, "no such file"},
        {{"options", "--template", templatePath, clip("corrupt.mp4")}, 1, "corrupt.mp4"},
        {{"run", "--template", templatePath, "--shard", "3/2", clip("one.mp4")}, 2, "--shard"},
        {{"run", "--template", templatePath, "--shard", "slurm", clip("one.mp4")}, 2, "SLURM_ARRAY_TASK_ID"},
        {{"run", "--template", templatePath, "--skip-done", clip("one.mp4")}, 2, "--skip-done needs --report"},
        {{"run", "--template", templatePath, "--list", work.path()}, 2, "is a folder"},
        {{"run", "--template", templatePath, "--list", work.path() + "/none.txt"}, 2, "cannot read the list"},
        {{"run", "--template", templatePath, "--report", work.path(), clip("one.mp4")}, 2, "--report needs a file"},
        {{"report", work.path() + "/none.jsonl"}, 2, "cannot read the report"},
        {{"run", "--template", templatePath, "--cpus", "0", clip("one.mp4")}, 2, "--cpus"},
    };
    for (const Case& c : cases) {
        const Result r = runCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        expectOneErrorLine(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // No case may leave an output file behind.
    EXPECT_EQ(QDir(work.path() + "/out").entryList(QDir::Files), QStringList());
}

}  // namespace
