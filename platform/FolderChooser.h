// The folder dialog of the programs: create and delete from its context menu, hidden folders
// shown. Windows take a FolderChooser so that tests can answer it.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qv {

// The chosen folder, or empty when the user cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;

QString chooseFolderWithDialog(QWidget* parent, const QString& start);

}  // namespace qv
