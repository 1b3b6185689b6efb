/*
 * Shared helpers for the quorvel-cli sub-commands. An error is thrown as a CliError carrying its
 * exit status, and printError flattens any message to one line on stderr. Arguments splits the
 * words after a sub-command into value options, flags and files, and turns an unknown, repeated or
 * valueless option into a usage error. engine() gives the engine once its libraries load;
 * probeMedia uses it with the file-list prober to turn a path into a list record. readTemplate
 * loads a template and may redirect its output folder, and microsecondsFromSeconds checks a time
 * option and converts it.
 */
#include "CliSupport.h"

#include "core/FileListProbe.h"
#include "core/MediaProblem.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <cmath>
#include <cstdio>

namespace qv::cli {
namespace {

// A probe that takes longer than this is a file the prober is stuck on.
constexpr int kProbeTimeoutMs = 60000;
// This is the upper bound named in the error message of microsecondsFromSeconds ("0 to 10000000").
constexpr double kLongestSeconds = 1e7;

}  // namespace

// Throws every time, so a caller's code after the call runs only when the condition for the error
// did not hold.
void usageError(const QString& message) { throw CliError(message, ExitUsage); }

QString oneLine(QString message)
{
    // CRLF is replaced before the single characters, so a pair becomes one space: "a\r\nb" gives
    // "a b", not "a  b".
    message.replace(QLatin1String("\r\n"), QLatin1String(" "));
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    message.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return message.trimmed();
}

void printError(const QString& message)
{
    // The stream is flushed so the line is out before the program goes on or exits.
    std::fprintf(stderr, "quorvel-cli: %s\n", oneLine(message).toLocal8Bit().constData());
    std::fflush(stderr);
}

// An argument that does not start with "--" is a file, so a single-dash word is a file too; after
// a bare "--" every argument is a file. Example, with --time as a value option: "--time 3 a.mp4 --
// --out" gives --time = 3 and the files a.mp4 and --out.
Arguments::Arguments(const QStringList& args, const QStringList& valueOptions, const QStringList& flags)
{
    bool onlyFiles = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (onlyFiles || !arg.startsWith(QLatin1String("--"))) {
            files_ << arg;
        } else if (arg == QLatin1String("--")) {
            onlyFiles = true;
        } else if (valueOptions.contains(arg)) {
            if (i + 1 >= args.size()) usageError(arg + QStringLiteral(" needs a value"));
            if (values_.contains(arg)) usageError(arg + QStringLiteral(" given twice"));
            // ++i takes the next argument as the value even when it starts with "--": "--out
            // --final" sets --out to "--final".
            values_.insert(arg, args[++i]);
        } else if (flags.contains(arg)) {
            flags_ << arg;
        } else {
            usageError(QStringLiteral("unknown option ") + arg + QStringLiteral(" (see quorvel-cli --help)"));
        }
    }
}

std::optional<QString> Arguments::value(const QString& option) const
{
    const auto it = values_.constFind(option);
    if (it == values_.constEnd()) return std::nullopt;
    return it.value();
}

QString Arguments::required(const QString& option) const
{
    const auto v = value(option);
    if (!v) usageError(option + QStringLiteral(" is required"));
    return *v;
}

// A missing instance and a failed LoadLibraries both end the command with ExitUsage.
IEngine& engine()
{
    IEngine* instance = qvengine_instance();
    if (!instance || !instance->LoadLibraries({}))
        throw CliError(QStringLiteral("the media libraries could not be set up"), ExitUsage);
    return *instance;
}

// The existence and file checks give plain reasons without touching the engine; only real files
// reach the prober, which gives up after kProbeTimeoutMs.
std::optional<TList_item> probeMedia(const QString& path, QString& reason, Thumbnail thumbnail)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        reason = QStringLiteral("no such file");
        return std::nullopt;
    }
    if (!info.isFile()) {
        reason = QStringLiteral("not a file");
        return std::nullopt;
    }
    IEngine& media = engine();
    // The factory captures the engine by reference; it stays valid because engine() hands out one
    // instance that is never destroyed here.
    const DecoderFactory decoders = [&media] { return media.CreateDecoder(); };
    ProbeResult result = probeAndWait(decoders, info.absoluteFilePath(), kProbeTimeoutMs,
                                      thumbnail == Thumbnail::Made ? &probeFile : &probeWithoutThumbnail);
    if (result.outcome != ProbeOutcome::Added) {
        // When the prober gives no text of its own, MediaProblem works out the reason from the
        // file and the engine.
        reason = result.problem.isEmpty() ? MediaProblem(info.absoluteFilePath(), media) : result.problem;
        return std::nullopt;
    }
    return std::move(result.item);
}

WatermarkTemplate readTemplate(const QString& path, const std::optional<QString>& destination)
{
    WatermarkTemplate t;
    QString error;
    if (!loadTemplate(path, t, error)) usageError(error);
    if (destination) {
        // An empty --dest is a usage error rather than meaning the working folder.
        if (destination->isEmpty()) usageError(QStringLiteral("--dest needs a folder"));
        t.output.toNewFolder = true;
        // A relative folder is taken from the working folder and cleaned: "out/../x" run in
        // /home/u gives /home/u/x.
        t.output.folder = QDir::cleanPath(QFileInfo(*destination).absoluteFilePath());
    }
    return t;
}

int64_t microsecondsFromSeconds(const QString& text, const QString& option)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // This refuses text that is not a number, NaN and infinity, negatives, and values above
    // kLongestSeconds.
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > kLongestSeconds)
        usageError(option + QStringLiteral(" expects seconds from 0 to 10000000, not \"") + text +
                   QStringLiteral("\""));
    // Rounds to the nearest microsecond: "1.5" gives 1500000 and "0.0000004" gives 0. The largest
    // value, 1e13, fits easily in int64_t.
    return int64_t(std::nearbyint(seconds * 1e6));
}

}  // namespace qv::cli

namespace qv::cli {

// The environment keeps pointers to encoders and names, so both must outlive it. Callers add each
// output name they build to names, so later files see the earlier ones as taken.
BuildEnvironment templateEnvironment(const WatermarkTemplate& t, EncoderQuery& encoders,
                                     QSet<QString>& names, int processorCount)
{
    BuildEnvironment environment;
    environment.encoders = &encoders;
    environment.layersEnabled = anyLayerEnabled(t);
    environment.effectsSet = t.effects.anyEffect();
    environment.processorCount = processorCount;
    environment.reservedNames = &names;
    return environment;
}

}  // namespace qv::cli
