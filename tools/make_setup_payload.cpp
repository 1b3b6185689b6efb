// Appends the payload to the installer program: make_setup_payload PROGRAM LIST OUTPUT
// [--strip STRIP] [--depfile FILE]. LIST has one entry a line, "name<TAB>staged file", in the
// order the installer writes them. A missing file fails, naming it.
#include "setup/Payload.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

int failWith(const QString& text)
{
    std::fprintf(stderr, "make_setup_payload: %s\n", qPrintable(text));
    return 1;
}

// A dependency line separates paths with spaces, so each space gets a backslash; other characters
// pass through unchanged.
QString depfileEscaped(QString path) { return path.replace(QLatin1Char(' '), QLatin1String("\\ ")); }

// Reads the four-byte ELF magic; an unreadable or shorter file counts as not ELF, so it is never
// stripped.
bool isElf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("\x7f" "ELF");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString strip, depfile;
    // Removes each option together with its value, so the options can stand anywhere: "P L --strip
    // s O" leaves "P L O". A trailing option without a value stays and fails the count.
    for (int i = 0; i + 1 < args.size();) {
        if (args[i] == QLatin1String("--strip")) strip = args.takeAt(i + 1), args.removeAt(i);
        else if (args[i] == QLatin1String("--depfile")) depfile = args.takeAt(i + 1), args.removeAt(i);
        else ++i;
    }
    if (args.size() != 3) return failWith(QStringLiteral("usage: PROGRAM LIST OUTPUT [--strip STRIP] [--depfile FILE]"));
    const QString program = args[0], listFile = args[1], output = args[2];

    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) return failWith(QStringLiteral("cannot read %1").arg(listFile));
    std::vector<qv::PayloadSource> sources;
    QStringList inputs{program};
    while (!list.atEnd()) {
        // trimmed() drops the line feed; lines with fewer than two columns, such as blank ones,
        // are skipped, and extra columns are ignored.
        const QStringList columns = QString::fromUtf8(list.readLine()).trimmed().split(QLatin1Char('\t'));
        if (columns.size() < 2) continue;
        if (!QFileInfo(columns[1]).isFile())
            return failWith(QStringLiteral("missing staged file: %1").arg(columns[1]));
        sources.push_back({columns[0], columns[1]});
        inputs << columns[1];
    }

    // Programs and libraries travel without their debugging information.
    QTemporaryDir stripped;
    int strippedCount = 0;
    // Each stripped copy gets a new numbered name, so files with equal names never collide. The
    // temporary folder lives until main returns, so the copies stay while writePayload reads them.
    // If strip fails, the original path is used.
    const qv::PayloadTransform withoutDebugInfo = [&](const QString& path) {
        if (strip.isEmpty() || !isElf(path)) return path;
        const QString copy = stripped.filePath(QString::number(++strippedCount));
        const int code = QProcess::execute(strip, {QStringLiteral("--strip-debug"), QStringLiteral("-o"), copy, path});
        return code == 0 ? copy : path;
    };

    QString error;
    if (!qv::writePayload(withoutDebugInfo(program), sources, output, &error, withoutDebugInfo)) {
        // Removes a partly written output so that it is not taken as a finished one.
        QFile::remove(output);
        return failWith(error);
    }
    if (!depfile.isEmpty()) {
        QFile deps(depfile);
        if (!deps.open(QIODevice::WriteOnly | QIODevice::Truncate)) return failWith(deps.errorString());
        QStringList escaped;
        for (const QString& input : inputs) escaped << depfileEscaped(input);
        // Writes one rule: the output depends on the program and every staged file.
        deps.write((depfileEscaped(output) + QStringLiteral(": ") + escaped.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8());
    }
    std::printf("%s: %d entries, %lld bytes\n", qPrintable(output), int(sources.size()),
                static_cast<long long>(QFileInfo(output).size()));
    return 0;
}
