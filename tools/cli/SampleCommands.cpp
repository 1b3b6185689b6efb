// sample-clip and sample-picture: media of our own for the demo and for trying templates out,
// made by the engine and by QPainter, with no other program involved.
#include "CliSupport.h"
#include "Commands.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <cstdio>

namespace qv::cli {
namespace {

// kLargestSide caps both the --size sides and the --side of the picture; kLongestClip is in
// seconds.
constexpr int kLargestSide = 4096;
constexpr double kLongestClip = 3600;

// The engine's generator inputs: a moving test picture and a tone.
struct ClipSpec {
    // Defaults when no option is given: a 1280×720 picture for 10 seconds, with a tone.
    int width = 1280;
    int height = 720;
    double seconds = 10;
    bool audio = true;
};

ClipSpec clipSpec(const Arguments& a)
{
    ClipSpec spec;
    if (const auto size = a.value("--size")) {
        // Each side must have 2 to 4 digits. The check below then asks for even sides no larger
        // than kLargestSide, which the yuv420p output needs: 1920x1080 passes, 1921x1080 and
        // 5000x2000 do not.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d{2,4})x(\\d{2,4})$")).match(*size);
        if (!m.hasMatch()) usageError(QStringLiteral("--size expects WIDTHxHEIGHT, not \"%1\"").arg(*size));
        spec.width = m.captured(1).toInt();
        spec.height = m.captured(2).toInt();
        if (spec.width > kLargestSide || spec.height > kLargestSide || spec.width % 2 || spec.height % 2)
            usageError(QStringLiteral("--size expects even sides up to %1").arg(kLargestSide));
    }
    if (const auto seconds = a.value("--seconds")) {
        // The text goes through the shared microsecond parser and back to seconds, so the range
        // check applies to the parsed value. "2.5" becomes 2 500 000 µs, which is 2.5 s.
        const int64_t us = microsecondsFromSeconds(*seconds, QStringLiteral("--seconds"));
        spec.seconds = double(us) / 1e6;
        if (spec.seconds <= 0 || spec.seconds > kLongestClip)
            usageError(QStringLiteral("--seconds expects more than 0 and at most %1").arg(kLongestClip));
    }
    spec.audio = !a.flag("--silent");
    return spec;
}

}  // namespace

int sampleClipCommand(const QStringList& args)
{
    const Arguments a(args, {"--size", "--seconds"}, {"--silent"});
    // Exactly one output file is accepted.
    if (a.files().size() != 1) usageError(QStringLiteral("sample-clip needs one output file"));
    const QString out = a.files().first();
    // An existing file is never replaced; the command stops with a usage error instead.
    if (QFileInfo::exists(out)) usageError(out + QStringLiteral(": already exists; not replaced"));
    const ClipSpec spec = clipSpec(a);
    // Both generators get the same duration text with three decimals: 2.5 s becomes "2.500".
    const std::string seconds = QString::number(spec.seconds, 'f', 3).toStdString();

    // The receiver lives on this thread, so every call the encoder hands to the dispatcher is
    // queued here and runs inside loop.exec() below.
    QObject receiver;
    QEventLoop loop;
    QString failure;
    TEncoderEvents events;
    // Any termination that carries an exception keeps its message. Only a termination whose
    // TaskIndex is negative ends the wait; the others just record their failure.
    events.OnTerminate = [&](const TTerminateInfo& t) {
        if (t.Exception) failure = QString::fromStdString(t.ExceptionMsg);
        if (t.TaskIndex < 0) loop.quit();
    };
    auto encoder = engine().CreateEncoder(std::move(events));
    encoder->SetDispatcher([&receiver](std::function<void()> call) {
        QMetaObject::invokeMethod(&receiver, std::move(call), Qt::QueuedConnection);
    });
    // testsrc2 and sine are lavfi sources: a moving test picture at 25 frames per second and a 440
    // Hz tone at 44.1 kHz.
    const std::string video = "testsrc2=size=" + std::to_string(spec.width) + "x" +
                              std::to_string(spec.height) + ":rate=25:duration=" + seconds;
    const std::string tone = "sine=frequency=440:sample_rate=44100:duration=" + seconds;
    const int task = encoder->AddTask(video, {video, "-f lavfi"});
    // A negative result from AddTask, or from AddInput when audio is wanted, stops the command
    // with the engine's last error and the usage exit status.
    if (task < 0 || (spec.audio && encoder->AddInput(task, tone, {tone, "-f lavfi"}) < 0))
        throw CliError(QStringLiteral("the engine cannot generate a clip: ") +
                           QString::fromStdString(encoder->LastError()), ExitUsage);
    TOutputOptions output;
    output.FileName = QFileInfo(out).absoluteFilePath().toStdString();
    output.Options = " -c:v libx264 -pix_fmt yuv420p";
    // The AAC track is asked for only when a tone input was added.
    if (spec.audio) output.Options += " -c:a aac -b:a 128k";
    if (encoder->SetOutput(task, output.FileName, output) < 0 || !encoder->StartTask(1))
        throw CliError(out + QStringLiteral(": ") + QString::fromStdString(encoder->LastError()), ExitFailed);
    loop.exec();
    // A missing or empty file counts as a failure even when no exception message came, since
    // QFileInfo::size gives 0 for a file that does not exist.
    if (!failure.isEmpty() || QFileInfo(out).size() <= 0)
        throw CliError(out + QStringLiteral(": the clip was not written: ") + failure, ExitFailed);
    std::printf("%s\n", out.toLocal8Bit().constData());
    return ExitOk;
}

// A round badge with a ring and a check mark, on a transparent ground.
QImage samplePicture(int side)
{
    // The picture starts fully transparent, so everything outside the disc stays clear. Every
    // length is a fraction of side: with side 160 the disc spans 9.6 to 150.4 and the ring pen is
    // 8 pixels wide.
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(side * 0.06, side * 0.06, side * 0.88, side * 0.88);
    QLinearGradient fill(disc.topLeft(), disc.bottomRight());
    fill.setColorAt(0, QColor(255, 196, 40, 235));
    fill.setColorAt(1, QColor(220, 70, 30, 235));
    p.setBrush(fill);
    p.setPen(QPen(QColor(255, 255, 255, 250), side * 0.05));
    p.drawEllipse(disc);
    QPainterPath check;
    check.moveTo(side * 0.28, side * 0.52);
    check.lineTo(side * 0.44, side * 0.68);
    check.lineTo(side * 0.73, side * 0.34);
    // The check mark is an open path, so the brush is switched off to draw it only as a thick
    // round-capped stroke.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, side * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
    p.end();
    return picture;
}

int samplePictureCommand(const QStringList& args)
{
    const Arguments a(args, {"--side"}, {});
    if (a.files().size() != 1) usageError(QStringLiteral("sample-picture needs one output file"));
    const QString out = a.files().first();
    bool ok = true;
    // ok stays true when --side is absent, so only a given value is checked; the default is 160
    // and the allowed range is 16 to kLargestSide.
    const int side = a.value("--side") ? a.value("--side")->toInt(&ok) : 160;
    if (!ok || side < 16 || side > kLargestSide)
        usageError(QStringLiteral("--side expects a whole number from 16 to %1").arg(kLargestSide));
    // QImageWriter chooses the image format from the suffix of the file name.
    QImageWriter writer(out);
    if (!writer.write(samplePicture(side)))
        throw CliError(out + QStringLiteral(": cannot write the picture: ") + writer.errorString(), ExitFailed);
    std::printf("%s\n", out.toLocal8Bit().constData());
    return ExitOk;
}

}  // namespace qv::cli
