#include "platform/FolderChooser.h"

#include <QDir>
#include <QFileDialog>

namespace qv {

QString chooseFolderWithDialog(QWidget* parent, const QString& start)
{
    // Qt's own dialog: its context menu creates, deletes and shows hidden folders.
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

}  // namespace qv
