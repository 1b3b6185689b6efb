// quorvel-cli: the watermarking batch without windows, for servers, scripts and checks.
#include "CliSupport.h"
#include "Commands.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

const char* const kUsage =
    "Usage: quorvel-cli COMMAND [OPTIONS] [FILE...]\n"
    "\n"
    "Commands:\n"
    "  probe FILE...                        the information text and list record of each file\n"
    "  options --template T.json [--dest DIR] FILE...\n"
    "                                       the encoder options the desktop program would use\n"
    "  render --template T.json --frame IN.png --out OUT.png [--time SECONDS] [--final|--editor]\n"
    "                                       draw the template's layers (and, with --final, the\n"
    "                                       default, its effects) onto a picture\n"
    "  run --template T.json [--dest DIR] [--jobs N] FILE...\n"
    "                                       watermark every file; N files at once (default 1)\n"
    "  frame VIDEO --out OUT.png [--time SECONDS]\n"
    "                                       one picture of a video, decoded by the engine\n"
    "  check T.json [--normalised]          check a template; print it in the saved form\n"
    "  sample-clip OUT.mp4 [--size WxH] [--seconds S] [--silent]\n"
    "                                       a test clip made by the engine (default 1280x720, 10 s)\n"
    "  sample-picture OUT.png [--side PIXELS]\n"
    "                                       a badge picture with transparency, drawn by code\n"
    "\n"
    "--dest DIR writes into DIR instead of the template's destination.\n"
    "-- ends the options: every argument after it is a file, even one that begins with --.\n"
    "Template format: docs/template-format.md.\n"
    "Exit status: 0 all done, 1 some files failed, 2 wrong arguments or unusable template.\n";

// Qt's own notes (font fallbacks, runtime folders) are not the tool's output; real failures
// still come out as one line each.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) qv::cli::printError(message);
    else if (qEnvironmentVariableIsSet("QV_CLI_VERBOSE")) std::fprintf(stderr, "%s\n", qPrintable(message));
}

int dispatch(const QString& command, const QStringList& args)
{
    using namespace qv::cli;
    if (command == QLatin1String("probe")) return probeCommand(args);
    if (command == QLatin1String("options")) return optionsCommand(args);
    if (command == QLatin1String("render")) return renderCommand(args);
    if (command == QLatin1String("run")) return runCommand(args);
    if (command == QLatin1String("report")) return reportCommand(args);
    if (command == QLatin1String("check")) return checkCommand(args);
    if (command == QLatin1String("frame")) return frameCommand(args);
    if (command == QLatin1String("sample-clip")) return sampleClipCommand(args);
    if (command == QLatin1String("sample-picture")) return samplePictureCommand(args);
    usageError(QStringLiteral("unknown command \"") + command + QStringLiteral("\" (see quorvel-cli --help)"));
}

// Only the commands that draw start Qt's graphical side (text layers need its font database,
// colours its palette). The others get by with the core: 3 MB and 20 ms less, and no font
// configuration read at the end for nothing, which the font database does as it goes.
bool drawsPictures(int argc, char** argv)
{
    if (argc < 2) return false;
    const QLatin1String command(argv[1]);
    return command == QLatin1String("run") || command == QLatin1String("render") ||
           command == QLatin1String("sample-picture");
}

}  // namespace

int main(int argc, char** argv)
{
    // Text layers need fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    // Without a runtime folder Qt makes one in the temporary folder and leaves it behind: this
    // run gets a private one of its own, removed when it ends.
    std::unique_ptr<QTemporaryDir> runtimeFolder;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvel-cli-XXXXXX"));
        if (runtimeFolder->isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder->path()));
    }
    const std::unique_ptr<QCoreApplication> app = drawsPictures(argc, argv)
                                                      ? std::make_unique<QGuiApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? qv::cli::ExitUsage : qv::cli::ExitOk;
    }
    const QString command = args.takeFirst();
    try {
        const int status = dispatch(command, args);
        std::fflush(stdout);
        return status;
    } catch (const qv::cli::CliError& e) {
        qv::cli::printError(QString::fromStdString(e.what()));
        return e.code;
    } catch (const std::exception& e) {
        qv::cli::printError(QStringLiteral("unexpected failure: ") + QString::fromStdString(e.what()));
        return qv::cli::ExitFailed;
    }
}
