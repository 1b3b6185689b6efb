/*
 * Turns a file that cannot be used into a short reason. fileProblem checks that the file exists,
 * is not a folder, opens, and yields one byte. MediaProblem then has a fresh engine decoder load
 * the file, checks that it has a video width, and decodes a picture, returning the text of the
 * first step that fails. The other functions give the text of one step, for callers that already
 * know where the failure was.
 */
#include "core/MediaProblem.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qv {
namespace {

// Empty when the file can be read and has content.
QString fileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("no such file");
    if (info.isDir()) return QStringLiteral("a folder, not a file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.error() == QFileDevice::PermissionsError ? QStringLiteral("permission denied") : file.errorString();
    char first = 0;
    // One byte is read instead of trusting the size the file system reports.
    if (file.read(&first, 1) <= 0) return QStringLiteral("file is empty");
    return QString();
}

}  // namespace

QString OpenProblem(const QString& path)
{
    const QString problem = fileProblem(path);
    return problem.isEmpty() ? QStringLiteral("damaged or incomplete, or not a video file") : problem;
}

QString DecodeProblem(TFFDecoder& decoder)
{
    return decoder.StreamRecords().VideoWidth <= 0 ? QStringLiteral("no video stream")
                                                   : QStringLiteral("damaged or incomplete: no picture can be decoded");
}

QString LengthProblem() { return QStringLiteral("too short, or its length cannot be read"); }

QString TimeoutProblem(int timeoutMs)
{
    // The timeout is given in whole seconds, at least 1: 500 ms reads as 1 s and 2500 ms as 2 s.
    return QStringLiteral("no answer from the file within %1 s").arg(std::max(1, timeoutMs / 1000));
}

QString FileTypeProblem() { return QStringLiteral("not one of the video file types"); }

QString MediaProblem(const QString& path, IEngine& engine)
{
    const QString problem = fileProblem(path);
    if (!problem.isEmpty()) return problem;
    auto decoder = engine.CreateDecoder();
    // The path goes to the decoder in the local 8-bit file name encoding.
    if (!decoder || !decoder->LoadFile(QFile::encodeName(path).toStdString())) return OpenProblem(path);
    if (decoder->StreamRecords().VideoWidth <= 0 || !decoder->Decode()) return DecodeProblem(*decoder);
    // Reached when the file loads and decodes a picture, so this text names no single failing
    // step.
    return QStringLiteral("not a media file this program can read");
}

}  // namespace qv
