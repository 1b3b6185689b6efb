// What the sub-commands of quorvel-cli share: one-line errors, the engine, probing files into
// list records, and reading the template.
#pragma once

#include "core/OptionBuilder.h"
#include "core/SourceRecord.h"
#include "core/Template.h"
#include "engine/EngineApi.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace qv::cli {

// Exit statuses.
enum ExitCode : int {
    ExitOk = 0,
    ExitFailed = 1,  // some of the work could not be done (a file not written, not readable)
    ExitUsage = 2,   // wrong arguments, a template that cannot be used, a missing engine part
};

// Ends the command: main prints the message as one line on stderr and exits with code.
struct CliError : std::runtime_error {
    CliError(const QString& message, int code)
        : std::runtime_error(message.toStdString()), code(code)
    {
    }
    int code;
};
[[noreturn]] void usageError(const QString& message);

// One line, whatever the message holds.
QString oneLine(QString message);
// "quorvel-cli: " + message on stderr.
void printError(const QString& message);

// Arguments after the sub-command: options with a value, flags, and the files.
class Arguments {
public:
    Arguments(const QStringList& args, const QStringList& valueOptions, const QStringList& flags);
    std::optional<QString> value(const QString& option) const;
    QString required(const QString& option) const;
    bool flag(const QString& flag) const { return flags_.contains(flag); }
    const QStringList& files() const { return files_; }

private:
    QMap<QString, QString> values_;
    QStringList flags_;
    QStringList files_;
};

// The engine, initialised once; a usage error when its libraries cannot be set up.
IEngine& engine();

// The list record of a file, as the desktop program's file list makes it. Empty when the file
// cannot be read as media; reason then says why. Only what prints the record needs its
// thumbnail: making one seeks into the file and decodes there (on a 1080p file a third of a
// second and 25 MB more before the first picture is encoded).
enum class Thumbnail { Made, Left };
std::optional<TList_item> probeMedia(const QString& path, QString& reason, Thumbnail thumbnail);

// The template at path; a usage error naming the file and the field when it cannot be used.
// A --dest folder replaces the template's destination ("To New Folder" with that folder).
WatermarkTemplate readTemplate(const QString& path, const std::optional<QString>& destination);

// What the option builder is told about a template's batch, as the output window tells it:
// names given in the batch go into names, so no two files get the same output name.
BuildEnvironment templateEnvironment(const WatermarkTemplate& t, EncoderQuery& encoders,
                                     QSet<QString>& names, int processorCount);

// Seconds from the command line as microseconds.
int64_t microsecondsFromSeconds(const QString& text, const QString& option);

}  // namespace qv::cli
