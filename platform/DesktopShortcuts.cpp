/*
 * Writes freedesktop desktop entry files. create chooses the entry type from the target: an http,
 * https, mailto or ftp address becomes a Link with that URL, an existing executable file becomes
 * an Application with a quoted Exec line and its own folder as Path, and anything else becomes a
 * Link to its file: URL. The text is written through QSaveFile, and then the execute bits are
 * added. FakeShortcutMaker records each call and returns its result.
 */
#include "platform/DesktopShortcuts.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

namespace qv {
namespace {

// Escapes of the desktop entry format for string values.
QString escapeValue(QString text)
{
    // Backslash goes first: done after the other escapes, it would double the backslashes they had
    // just inserted.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return text;
}

// One argument of Exec: always in double quotes, with the reserved characters escaped, and
// "%" doubled so that it is never taken for a field code.
QString quoteExecArgument(const QString& argument)
{
    QString quoted;
    // Example: a"b%c becomes "a\"b%%c", with the outer quotes included.
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool isAddress(const QString& target)
{
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto") || scheme == QLatin1String("ftp");
}

bool fail(QString* error, const QString& why)
{
    if (error) *error = why;
    return false;
}

}  // namespace

QString DesktopEntryShortcutMaker::execLine(const QString& program, const QStringList& arguments)
{
    // The program is quoted like every argument, so a path with spaces stays one word.
    QStringList parts{quoteExecArgument(program)};
    for (const QString& argument : arguments) parts << quoteExecArgument(argument);
    return parts.join(QLatin1Char(' '));
}

bool DesktopEntryShortcutMaker::create(const QString& target, const QString& arguments,
                                       const QString& description, const QString& shortcutFile,
                                       QString* error)
{
    // Checked before anything is written; the extension may be in any letter case.
    if (!shortcutFile.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        return fail(error, QStringLiteral("EXT name only is 'desktop'!"));
    const QFileInfo shortcut(shortcutFile);
    QStringList lines{QStringLiteral("[Desktop Entry]"), QStringLiteral("Version=1.0"),
                      QStringLiteral("Name=") + escapeValue(shortcut.completeBaseName())};
    if (!description.isEmpty()) lines << QStringLiteral("Comment=") + escapeValue(description);
    const QFileInfo file(target);
    if (isAddress(target)) {
        lines << QStringLiteral("Type=Link") << QStringLiteral("URL=") + escapeValue(target);
    } else if (file.isFile() && file.isExecutable()) {
        // The argument text is split by QProcess::splitCommand, which honours double quotes. The
        // joined Exec line then gets the string escapes as well, so each backslash added by
        // quoting appears doubled in the file.
        lines << QStringLiteral("Type=Application")
              << QStringLiteral("Exec=") +
                     escapeValue(execLine(file.absoluteFilePath(), QProcess::splitCommand(arguments)))
              << QStringLiteral("Path=") + escapeValue(file.absolutePath())
              << QStringLiteral("Terminal=false");
    } else {
        lines << QStringLiteral("Type=Link")
              << QStringLiteral("URL=") +
                     escapeValue(QUrl::fromLocalFile(file.absoluteFilePath()).toString());
    }
    QSaveFile out(shortcutFile);
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, out.errorString());
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Only commit replaces shortcutFile; if it fails, any earlier file keeps its old content.
    if (!out.commit()) return fail(error, out.errorString());
    // File managers start a desktop entry only when it is marked executable.
    QFile::setPermissions(shortcutFile, QFile::permissions(shortcutFile) | QFile::ExeOwner |
                                            QFile::ExeGroup | QFile::ExeOther);
    return true;
}

bool FakeShortcutMaker::create(const QString& target, const QString& arguments,
                               const QString& description, const QString& shortcutFile,
                               QString* error)
{
    made.push_back(Made{target, arguments, description, shortcutFile});
    // error is set only for a refused call; a successful call leaves it untouched.
    if (!result && error) *error = QStringLiteral("refused by the test");
    return result;
}

}  // namespace qv
