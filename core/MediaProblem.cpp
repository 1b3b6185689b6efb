#include "core/MediaProblem.h"

#include <QFile>
#include <QFileInfo>

namespace qv {

QString MediaProblem(const QString& path, IEngine& engine)
{
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("no such file");
    if (info.isDir()) return QStringLiteral("a folder, not a file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.error() == QFileDevice::PermissionsError ? QStringLiteral("permission denied") : file.errorString();
    char first = 0;
    if (file.read(&first, 1) <= 0) return QStringLiteral("file is empty");
    file.close();
    auto decoder = engine.CreateDecoder();
    if (!decoder || !decoder->LoadFile(QFile::encodeName(path).toStdString()))
        return QStringLiteral("damaged or incomplete, or not a video file");
    if (decoder->StreamRecords().VideoWidth <= 0) return QStringLiteral("no video stream");
    if (!decoder->Decode()) return QStringLiteral("damaged or incomplete: no picture can be decoded");
    return QStringLiteral("not a media file this program can read");
}

}  // namespace qv
