/*
 * Builds the main window's menu bar in code and keeps every menu and action pointer in the
 * MainMenu struct. Each menu and action gets an object name, which other code can use to find it.
 * build must run first, because addShortcuts, afterDoneChoice and setAfterDoneChoice all
 * dereference the pointers it fills. The After Done items form an exclusive group of checkable
 * actions. Each item's data holds its index, and that index is what afterDoneChoice reports.
 */
#include "app/MainMenu.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace qv {
namespace {

// Adds one action with a Latin-1 caption and object name. The enabled flag passed here is its only
// setting in this file, so the items passed false start disabled.
QAction* item(QMenu* menu, const char* name, const char* caption, bool enabled = true)
{
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
}

QMenu* menu(QMenuBar* bar, const char* name, const char* caption)
{
    QMenu* m = bar->addMenu(QString::fromLatin1(caption));
    m->setObjectName(QString::fromLatin1(name));
    return m;
}

}  // namespace

void MainMenu::build(QWidget* form)
{
    bar = new QMenuBar(form);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Keeps the bar as an ordinary child widget, so the geometry set by the form places it inside
    // the window instead of in a platform-wide menu bar.
    bar->setNativeMenuBar(false);

    fileMenu = menu(bar, "File1", "File");
    addFiles = item(fileMenu, "AddFiles1", "Add Files");
    addFolder = item(fileMenu, "AddFolder1", "Add Folder");
    fileInformation = item(fileMenu, "FileInformation1", "File Information", false);
    startWatermarking = item(fileMenu, "StartWatermarking1", "Start Watermarking", false);
    saveTemplate = item(fileMenu, "SaveTemplate1", "Save Template...");
    loadTemplate = item(fileMenu, "LoadTemplate1", "Load Template...");
    fileMenu->addSeparator();
    close = item(fileMenu, "Close1", "Close");

    editMenu = menu(bar, "Edit1", "Edit");
    remove = item(editMenu, "Remove1", "Remove", false);
    clear = item(editMenu, "Clear1", "Clear", false);
    editMenu->addSeparator();
    addText = item(editMenu, "AddText1", "Add Text", false);
    addImage = item(editMenu, "AddImage1", "Add Image", false);
    addShape = item(editMenu, "AddShape1", "Add Shape", false);

    toolsMenu = menu(bar, "Tools1", "Tools");
    option = item(toolsMenu, "Option1", "Option");
    afterDoneMenu = toolsMenu->addMenu(QStringLiteral("After Done"));
    afterDoneMenu->setObjectName(QStringLiteral("AfterDone1"));
    // Parented to the submenu, so it is freed with it. Exclusivity means checking one item
    // unchecks the one checked before.
    afterDoneGroup = new QActionGroup(afterDoneMenu);
    afterDoneGroup->setExclusive(true);
    for (int i = 0; i < int(afterDone.size()); ++i) {
        // The empty name is replaced on the next line with AfterDone0 … AfterDone5.
        QAction* a = item(afterDoneMenu, "", kAfterDoneCaptions[size_t(i)]);
        a->setObjectName(QStringLiteral("AfterDone%1").arg(i));
        a->setCheckable(true);
        // The index stored here is what afterDoneChoice reads back and what the main window's
        // afterDoneChosen signal sends.
        a->setData(i);
        afterDoneGroup->addAction(a);
        afterDone[size_t(i)] = a;
    }
    // Index 2, the third caption, is checked before any saved choice is applied.
    afterDone[kInitialAfterDone]->setChecked(true);

    helpMenu = menu(bar, "Help1", "Help");
    helpContent = item(helpMenu, "HelpContent1", "Help Content");
    support = item(helpMenu, "Support1", "Support");
    productInfo = item(helpMenu, "ProductInfo1", "Product Info");
    checkUpdate = item(helpMenu, "CheckUpdate1", "Check Update");
    // The tag lets the trigger handler report the check as asked by the user, as opposed to the
    // start-up check.
    checkUpdate->setData(kCheckUpdateTag);
    helpMenu->addSeparator();
    about = item(helpMenu, "About1", "About");
    addShortcuts();
}

void MainMenu::addShortcuts()
{
    const std::pair<QAction*, QKeySequence> keys[] = {
        {addFiles, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {addFolder, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {fileInformation, QKeySequence(Qt::CTRL | Qt::Key_I)},
        {startWatermarking, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {saveTemplate, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {loadTemplate, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {close, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {remove, QKeySequence(Qt::Key_Delete)},
        {helpContent, QKeySequence(Qt::Key_F1)},
    };
    // Every action in the table must already exist, so this is only valid at the end of build.
    for (const auto& [action, key] : keys) action->setShortcut(key);
}

int MainMenu::afterDoneChoice() const
{
    QAction* checked = afterDoneGroup->checkedAction();
    // With nothing checked the result is 0, the first caption.
    return checked ? checked->data().toInt() : 0;
}

void MainMenu::setAfterDoneChoice(int choice)
{
    // Out-of-range values are ignored. setChecked does not emit QActionGroup::triggered, so no
    // choice signal follows from this call.
    if (choice >= 0 && choice < int(afterDone.size())) afterDone[size_t(choice)]->setChecked(true);
}

}  // namespace qv
