/*
 * Runs the installer from the command line. isUnattended scans the raw argv for either mode flag
 * before any Qt application exists. runUnattended parses the Qt argument list into InstallChoices,
 * makes the install folder and its folders, writes every entry in order, then runs the final step,
 * undoing and stopping at the first failed write. The entry list or the install folder goes to
 * stdout and errors go to stderr.
 */
#include "setup/Unattended.h"

#include "setup/InstallRun.h"

#include <QFileInfo>
#include <cstdio>
#include <cstring>

namespace qv {
namespace {

int listEntries(const Payload& payload)
{
    // One line per entry: number, name and size, separated by tabs.
    for (const PayloadEntry& entry : payload.entries())
        std::printf("%d\t%s\t%lld\n", entry.number, qPrintable(entry.name),
                    static_cast<long long>(entry.size));
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: Setup_Quorvel --list | --install-to FOLDER [--start-menu NAME] "
                         "[--no-shortcuts] [--no-desktop-icon]\n");
    return 2;
}

}  // namespace

bool isUnattended(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--list") || !std::strcmp(argv[i], "--install-to")) return true;
    return false;
}

int runUnattended(const Payload& payload, const QStringList& arguments)
{
    InstallChoices choices;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // --list returns as soon as it is reached and ignores later arguments, but an invalid
        // option before it returns usage first.
        if (a == QLatin1String("--list")) return listEntries(payload);
        // A value flag given as the last argument has no value and falls through to usage, so
        // "--install-to" alone exits with 2.
        if (a == QLatin1String("--install-to") && hasValue) choices.destination = arguments[++i];
        else if (a == QLatin1String("--start-menu") && hasValue) choices.startMenuText = arguments[++i];
        else if (a == QLatin1String("--no-shortcuts")) choices.startMenuEntries = false;
        else if (a == QLatin1String("--no-desktop-icon")) choices.desktopIcon = false;
        else return usage();
    }
    if (choices.destination.isEmpty()) return usage();
    // A relative folder is resolved against the current directory, and the absolute path is what
    // the run and the final print use.
    choices.destination = QFileInfo(choices.destination).absoluteFilePath();

    InstallRun run(payload, choices);
    if (!run.makeInstallFolder()) {
        std::fprintf(stderr, "Setup_Quorvel: cannot create %s\n", qPrintable(run.installFolder()));
        return 1;
    }
    run.makeFolders();
    for (int i = 0; i < run.entryCount(); ++i) {
        QString path, error;
        if (!run.writeEntry(i, &path, &error)) {
            std::fprintf(stderr, "Setup_Quorvel: cannot write %s: %s\n", qPrintable(path), qPrintable(error));
            run.undo();
            return 1;
        }
    }
    // A failed final step is reported but still exits 0 and prints the folder.
    if (!run.finish()) std::fprintf(stderr, "Setup_Quorvel: Error! Can not create Start Menu Folder!\n");
    std::printf("%s\n", qPrintable(run.installFolder()));
    return 0;
}

}  // namespace qv
