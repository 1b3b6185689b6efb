/*
 * Hands out the chooser service through instance(): the pointer last given to install() when there
 * is one, else a function-local DialogChooserService over Qt's modal folder and colour dialogs.
 * FakeChooserService takes answers from the front of its scripts and removes each one it gives.
 */
#include "platform/ChooserService.h"

#include <QColorDialog>
#include <QFileDialog>

namespace qv {
namespace {

class DialogChooserService : public ChooserService {
public:
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& start) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, start);
    }
    QColor chooseColour(QWidget* parent, const QColor& initial) override
    {
        return QColorDialog::getColor(initial, parent);
    }
};

ChooserService* installed = nullptr;

}  // namespace

ChooserService& ChooserService::instance()
{
    static DialogChooserService dialogs;
    // Installing nullptr brings back the real dialogs on the next call.
    return installed ? *installed : dialogs;
}

void ChooserService::install(ChooserService* service) { installed = service; }

// Every call records its start folder, even when the script is empty and the call counts as
// cancelled.
QString FakeChooserService::chooseFolder(QWidget*, const QString&, const QString& start)
{
    folderStarts.push_back(start);
    if (folders.empty()) return {};
    QString answer = folders.front();
    folders.pop_front();
    return answer;
}

QColor FakeChooserService::chooseColour(QWidget*, const QColor&)
{
    // Once the script runs out, an invalid QColor is returned, the same as a cancel.
    if (colours.empty()) return {};
    QColor answer = colours.front();
    colours.pop_front();
    return answer;
}

}  // namespace qv
