/*
 * Finds the snapshot folder and builds a unique, timestamped file name using the caller's
 * existence test. It then encodes the picture in memory and writes it once, as a new file.
 */
#include "app/Snapshot.h"

#include "core/FileClaim.h"
#include "platform/Settings.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace qv {

QString snapshotFolder(const Settings& settings)
{
    QString folder = settings.snapDir();
    // A stored folder that no longer exists, such as one on a removed drive, falls back to the
    // default.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = settings.defaultSnapDir();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString snapshotFileName(const QString& folder, const QString& displayName, const QDateTime& when, bool jpeg,
                         const std::function<bool(const QString&)>& exists)
{
    const QString base = QFileInfo(displayName).completeBaseName();
    const QString stem = folder + base + QLatin1Char('(') + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
                         QLatin1Char(')');
    const QString extension = jpeg ? QStringLiteral(".JPG") : QStringLiteral(".BMP");
    QString name = stem + extension;
    // The first free name wins: if the plain name and " (2)" both exist, the loop returns the stem
    // plus " (3)" and the extension.
    for (int n = 2; exists(name); ++n) name = stem + QStringLiteral(" (%1)").arg(n) + extension;
    return name;
}

bool saveSnapshot(const FrameBuffer& picture, const QString& file, bool jpeg)
{
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels.empty()) return false;
    // The QImage wraps the pixel buffer without copying, using stride as bytes per row;
    // convertToFormat makes the 24-bit copy that gets encoded.
    const QImage wrapped(picture.pixels.data(), picture.width, picture.height, picture.stride, QImage::Format_RGB32);
    const QImage rgb = wrapped.convertToFormat(QImage::Format_RGB888);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // Because encoding happens in memory first, a failed encode leaves nothing on disk.
    if (!(jpeg ? rgb.save(&buffer, "JPG", 100) : rgb.save(&buffer, "BMP"))) return false;
    // Whole or not at all, and only as a new name: never through a link, never over a file.
    return writeWholeFile(file, encoded, nullptr, true);
}

}  // namespace qv
