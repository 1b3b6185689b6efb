// Snapshots of the preview: where they go, what they are called, and writing them.
#pragma once

#include "engine/EngineApi.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace qv {

class Settings;

// "SnapDIR", or the default snapshot folder when it is missing or names no existing folder;
// ends with "/".
QString snapshotFolder(const Settings& settings);

// folder + the file name part of displayName without its extension + "(yyyy-MM-dd HH.mm.ss)"
// + ".JPG" or ".BMP". An existing file is never overwritten: a later snapshot of the same
// second gets " (2)", " (3)"… before the extension.
QString snapshotFileName(const QString& folder, const QString& displayName, const QDateTime& when, bool jpeg,
                         const std::function<bool(const QString&)>& exists);

// The picture as 24 bits, written as JPEG of quality 100 or as a Windows bitmap. False when
// nothing was written: also when anything is at file by then (a link to nowhere included). An empty picture is no snapshot: false, and the caller says nothing.
bool saveSnapshot(const FrameBuffer& picture, const QString& file, bool jpeg);

}  // namespace qv
