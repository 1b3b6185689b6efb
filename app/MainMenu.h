// The main window's menu bar: File, Edit, Tools (with the "After Done" radio group) and Help.
#pragma once

#include <QString>
#include <array>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

namespace qv {

struct MainMenu {
    static inline const std::array<const char*, 6> kAfterDoneCaptions = {
        "No Actions", "Exit", "Open Destination Folder", "Exit and Open Destination Folder",
        "Restart Computer", "Shut Down"};
    static constexpr int kInitialAfterDone = 2;  // "Open Destination Folder"
    static constexpr int kCheckUpdateTag = 99;   // "Check Update" asks as the user

    QMenuBar* bar = nullptr;
    QMenu* fileMenu = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* toolsMenu = nullptr;
    QMenu* afterDoneMenu = nullptr;
    QMenu* helpMenu = nullptr;

    QAction* addFiles = nullptr;
    QAction* addFolder = nullptr;
    QAction* fileInformation = nullptr;
    QAction* startWatermarking = nullptr;
    QAction* saveTemplate = nullptr;
    QAction* loadTemplate = nullptr;
    QAction* close = nullptr;
    QAction* remove = nullptr;
    QAction* clear = nullptr;
    QAction* addText = nullptr;
    QAction* addImage = nullptr;
    QAction* addShape = nullptr;
    QAction* option = nullptr;
    QActionGroup* afterDoneGroup = nullptr;
    std::array<QAction*, 6> afterDone{};
    QAction* helpContent = nullptr;
    QAction* support = nullptr;
    QAction* productInfo = nullptr;
    QAction* checkUpdate = nullptr;
    QAction* about = nullptr;

    void build(QWidget* form);
    int afterDoneChoice() const;          // 0..5
    void setAfterDoneChoice(int choice);  // marks the item, tells nobody

private:
    void addShortcuts();
};

}  // namespace qv
