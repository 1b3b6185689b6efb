/*
 * Reads the sources of a run, one path a line, from a file or from standard input, and makes each
 * path absolute. parseInputList splits the lines and resolves each against a base folder.
 * readInputList picks the source and the base: the list file's own folder, or the working folder
 * when the path is "-".
 */
#include "InputList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace qv::cli {

QStringList parseInputList(const QByteArray& text, const QString& baseFolder)
{
    const QDir base(baseFolder);
    QStringList paths;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) end = text.size();
        QByteArrayView line(text.constData() + start, end - start);
        // Starting after the newline lets a text without a final newline still give its last line.
        start = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        // A line holding only spaces is skipped, but " #x" is kept as a path, since the "#" test
        // looks at the untrimmed line.
        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        // With base /data, "a/../b.mp4" gives /data/b.mp4, and an absolute line keeps its own
        // root; the spaces at a line's ends are kept as part of the path.
        paths.append(QDir::cleanPath(base.absoluteFilePath(QString::fromUtf8(line))));
    }
    return paths;
}

bool readInputList(const QString& listPath, QStringList& paths, QString& error)
{
    QFile file;
    QString baseFolder = QDir::currentPath();
    if (listPath == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the list from standard input");
            return false;
        }
    } else {
        const QFileInfo info(listPath);
        if (info.isDir()) {
            error = QStringLiteral("the list \"%1\" is a folder, not a file").arg(listPath);
            return false;
        }
        file.setFileName(listPath);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the list \"%1\": %2").arg(listPath, file.errorString());
            return false;
        }
        baseFolder = info.absolutePath();
    }
    paths += parseInputList(file.readAll(), baseFolder);
    return true;
}

}  // namespace qv::cli
