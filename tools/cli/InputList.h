// The sources of a run given as a list file: one path a line, as cluster recipes hand them out.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qv::cli {

// The paths of a list's text: blank lines and lines starting with "#" are skipped, a line's
// trailing carriage return is dropped, relative paths are taken from baseFolder.
QStringList parseInputList(const QByteArray& text, const QString& baseFolder);

// The paths of the list file at listPath ("-": standard input, relative paths then from the
// working folder). False with a one-line reason when the list cannot be read.
bool readInputList(const QString& listPath, QStringList& paths, QString& error);

}  // namespace qv::cli
