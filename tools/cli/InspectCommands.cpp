// probe, options and render: what the desktop program would see, build and draw, printed.
#include "CliSupport.h"
#include "Commands.h"

#include "core/OptionBuilder.h"
#include "layers/LayerList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QThread>
#include <cstdio>

namespace qv::cli {
namespace {

// Writes the text in the local 8-bit encoding with a newline and leaves flushing to the stream.
void printLine(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// Prints a header and then one "name: value" line per field, indented by two spaces. The thumbnail
// is printed as its size, as in 320x180, or as "none" when there is none.
void printRecord(const TList_item& item)
{
    printLine(QStringLiteral("TList_item:"));
    const std::pair<const char*, QString> fields[] = {
        {"FileName", item.FileName},
        {"DisplayName", item.DisplayName},
        {"DurationText", item.DurationText},
        {"SizeText", item.SizeText},
        {"InputFormat", item.InputFormat},
        {"FrameRateText", item.FrameRateText},
        {"VideoBitRateText", item.VideoBitRateText},
        {"AudioBitRateText", item.AudioBitRateText},
        {"AudioChannels", QString::number(item.AudioChannels)},
        {"DisplayAspect", QString::number(double(item.DisplayAspect))},
        {"AudioCodec", item.AudioCodec},
        {"VideoCodec", item.VideoCodec},
        {"Width", QString::number(item.Width)},
        {"Height", QString::number(item.Height)},
        {"Duration", QString::number(item.Duration)},
        {"Thumbnail", item.Thumbnail.isNull()
                          ? QStringLiteral("none")
                          : QStringLiteral("%1x%2").arg(item.Thumbnail.width()).arg(item.Thumbnail.height())},
    };
    for (const auto& [name, value] : fields)
        printLine(QStringLiteral("  %1: %2").arg(QString::fromLatin1(name), value));
}

// Gives an empty string when the decoder cannot load the file. Otherwise CRLF becomes LF and the
// text is trimmed.
QString infoText(const QString& path)
{
    auto decoder = engine().CreateDecoder();
    if (!decoder->LoadFile(QFileInfo(path).absoluteFilePath().toStdString(), {})) return {};
    QString text = QString::fromStdString(decoder->FileInfoText());
    decoder->CloseFile();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.trimmed();
}

// The file's list record; when it cannot be read, one line on stderr and a failed status.
std::optional<TList_item> probeOrReport(const QString& file, int& status, Thumbnail thumbnail)
{
    QString reason;
    auto item = probeMedia(file, reason, thumbnail);
    if (!item) {
        printError(file + QStringLiteral(": ") + reason);
        status = ExitFailed;
    }
    return item;
}

}  // namespace

int probeCommand(const QStringList& args)
{
    const Arguments a(args, {}, {});
    // A failing file makes the status ExitFailed but does not stop the loop; each readable file
    // prints a header, the decoder's info text and the record.
    if (a.files().isEmpty()) usageError(QStringLiteral("probe needs at least one file"));
    int status = ExitOk;
    for (const QString& file : a.files()) {
        const auto item = probeOrReport(file, status, Thumbnail::Made);
        if (!item) continue;
        printLine(QStringLiteral("== ") + file);
        printLine(infoText(file));
        printRecord(*item);
    }
    return status;
}

int optionsCommand(const QStringList& args)
{
    // The template is read before the file count is checked, so a bad template is reported first.
    const Arguments a(args, {"--template", "--dest"}, {});
    const WatermarkTemplate t = readTemplate(a.required("--template"), a.value("--dest"));
    if (a.files().isEmpty()) usageError(QStringLiteral("options needs at least one file"));
    OutputSettings settings;
    QString error;
    if (!resolveOutputSettings(t, settings, error)) usageError(error);

    EngineEncoderQuery encoders(engine());
    QSet<QString> givenNames;
    // environment points at encoders and givenNames, locals that live through the whole loop.
    const BuildEnvironment environment = templateEnvironment(t, encoders, givenNames, QThread::idealThreadCount());

    int status = ExitOk;
    for (const QString& file : a.files()) {
        // Probed without a thumbnail, since only the printed record needs one.
        const auto item = probeOrReport(file, status, Thumbnail::Left);
        if (!item) continue;
        const TInputOptions input = BuildInputOptions(*item);
        const TOutputOptions output = BuildOutputOptions(settings, *item, environment);
        // Each output name is recorded only after it is built, so a later file with the same base
        // name gets a name other than an earlier one's, as in a batch.
        givenNames.insert(QString::fromStdString(output.FileName));
        printLine(QStringLiteral("== ") + file);
        printLine(QStringLiteral("input file: ") + QString::fromStdString(input.FileName));
        printLine(QStringLiteral("input options: \"") + QString::fromStdString(input.Options) + '"');
        printLine(QStringLiteral("output file: ") + QString::fromStdString(output.FileName));
        printLine(QStringLiteral("output options: \"") + QString::fromStdString(output.Options) + '"');
        printLine(QStringLiteral("video input hook: ") + (output.VideoInputHook ? "on" : "off"));
        // "yes" when the record has no audio channels.
        printLine(QStringLiteral("silent track: ") + (item->AudioChannels < 1 ? "yes" : "no"));
    }
    return status;
}

int frameCommand(const QStringList& args)
{
    const Arguments a(args, {"--time", "--out"}, {});
    if (a.files().size() != 1) usageError(QStringLiteral("frame needs one video file"));
    const QString video = a.files().first();
    const QString outPath = a.required("--out");
    // Without --time the frame comes from time 0, so the file is opened and decoded without a
    // seek.
    const int64_t time = microsecondsFromSeconds(a.value("--time").value_or("0"), "--time");
    auto decoder = engine().CreateDecoder();
    FrameBuffer frame;
    // 32 bits a pixel match the Format_RGB32 image that wraps the buffer below.
    decoder->SetBitsPixel(32);
    // A folder or a missing path fails with the same message as a file the decoder cannot load.
    if (!QFileInfo(video).isFile() || !decoder->LoadFile(QFileInfo(video).absoluteFilePath().toStdString(), {}))
        throw CliError(video + QStringLiteral(": not a media file this program can read"), ExitFailed);
    // Decode is the first picture after opening, and after a seek the one at the time.
    const bool found = (time == 0 || decoder->Seek(SeekAccurate, time)) && decoder->Decode(-1) &&
                       decoder->CopyToBitmap(frame) && frame.width > 0 && frame.height > 0;
    // The file is closed whether or not a picture was found, before either outcome is acted on.
    decoder->CloseFile();
    if (!found) throw CliError(video + QStringLiteral(": no picture at that time"), ExitFailed);
    // This QImage constructor uses frame's pixels without copying them, so frame must stay alive
    // until the write; it is a local that does.
    const QImage picture(frame.pixels.data(), frame.width, frame.height, frame.stride, QImage::Format_RGB32);
    QImageWriter writer(outPath);
    if (!writer.write(picture))
        throw CliError(outPath + QStringLiteral(": cannot write the picture: ") + writer.errorString(),
                       ExitFailed);
    printLine(outPath);
    return ExitOk;
}

int checkCommand(const QStringList& args)
{
    const Arguments a(args, {}, {"--normalised"});
    if (a.files().size() != 1) usageError(QStringLiteral("check needs one template file"));
    const QString path = a.files().first();
    const WatermarkTemplate t = readTemplate(path, std::nullopt);
    if (a.flag("--normalised")) {
        // Prints templateJson of the template, given its own folder, as raw bytes with no newline
        // added.
        const QByteArray json = templateJson(t, QFileInfo(path).absolutePath());
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    } else {
        printLine(path + QStringLiteral(": a usable template with %1 layers").arg(t.layers.size()));
    }
    return ExitOk;
}

namespace {

// The texture is looked for in the Data folder beside the running executable, not in the working
// folder.
QString texturePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Data/OldFilm.Dat"); }

}  // namespace

// The template goes through a Project to make the snapshot, so the command draws the same snapshot
// the desktop program would.
SnapshotPtr snapshotOf(const WatermarkTemplate& t)
{
    Project project;
    project.applyTemplate(t);
    return project.snapshot();
}

SnapshotDrawer::TextureOpener textureOpener()
{
    return [](VideoEffects& effects) {
        // Each opening asks the engine for a new decoder for the texture.
        return effects.openTexture(engine().CreateDecoder(), texturePath().toStdString());
    };
}

void prepareDrawer(SnapshotDrawer& drawer, const SnapshotPtr& snapshot)
{
    if (!drawer.prepare(snapshot))
        throw CliError(QStringLiteral("cannot open the old-film texture ") + texturePath(), ExitUsage);
}

int renderCommand(const QStringList& args)
{
    // --final is the default; --editor draws the editor preview, and giving both is a usage error.
    const Arguments a(args, {"--template", "--frame", "--time", "--out"}, {"--final", "--editor"});
    const WatermarkTemplate t = readTemplate(a.required("--template"), std::nullopt);
    const QString framePath = a.required("--frame");
    const QString outPath = a.required("--out");
    const int64_t time = microsecondsFromSeconds(a.value("--time").value_or("0"), "--time");
    if (a.flag("--final") && a.flag("--editor"))
        usageError(QStringLiteral("--final and --editor exclude each other"));
    if (!a.files().isEmpty()) usageError(QStringLiteral("render takes no files besides its options"));
    // final is true unless --editor is given, so --final matters only for the conflict check
    // above.
    const bool final = !a.flag("--editor");

    QImageReader reader(framePath);
    QImage picture = reader.read();
    if (picture.isNull())
        throw CliError(framePath + QStringLiteral(": cannot read the picture: ") + reader.errorString(),
                       ExitFailed);
    // The picture is converted to RGB32, the format of the frames the frame command decodes.
    QImage frame = picture.convertToFormat(QImage::Format_RGB32);

    // Editors' previews draw the layers only; output and the main preview add the effects.
    const SnapshotPtr snapshot = snapshotOf(t);
    SnapshotDrawer drawer(textureOpener());
    // Only the final drawing calls prepare, so the --editor path never opens the texture and never
    // fails on it.
    if (final) prepareDrawer(drawer, snapshot);
    // The drawer draws into frame in place, and that same image is what gets written.
    drawer.draw(snapshot, frame, final, time);

    QImageWriter writer(outPath);
    if (!writer.write(frame))
        throw CliError(outPath + QStringLiteral(": cannot write the picture: ") + writer.errorString(),
                       ExitFailed);
    printLine(outPath);
    return ExitOk;
}

}  // namespace qv::cli
