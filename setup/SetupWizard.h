// The installer's window: eight pages (welcome, licence, destination, menu folder, additional
// tasks, ready, installing, finish) over one row of buttons. The install itself is an
// InstallRun, one file per tick of an 18 ms timer so the window stays responsive and Cancel
// can be pressed between files.
#pragma once

#include "platform/FolderChooser.h"
#include "setup/InstallRun.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace qv {

enum SetupPage { Welcome, Licence, Destination, StartMenu, Tasks, Ready, Installing, Finish };

class SetupWizard : public QWidget {
    Q_OBJECT
public:
    explicit SetupWizard(const Payload& payload, QWidget* parent = nullptr);
    ~SetupWizard() override;

    int currentPage() const;
    void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }
    // The running install, while there is one (tests look at its folder and log).
    const InstallRun* installRun() const { return run_.get(); }

    static QString freeSpaceText(const QString& path);
    static const QString kExitQuestion;
    static const QString kWriteErrorMessage;
    static const QString kCreateFolderMessage;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeWelcomePage();
    QWidget* makeLicencePage(const Payload& payload);
    QWidget* makeDestinationPage();
    QWidget* makeStartMenuPage();
    QWidget* makeTasksPage();
    QWidget* makeReadyPage();
    QWidget* makeInstallingPage();
    QWidget* makeFinishPage();

    void showPage(int page);
    void NextButtonClick();
    void BackButtonClick();
    void CancelButtonClick();
    bool askExit();
    void leaveLicencePage();
    void leaveDestinationPage();
    void leaveTasksPage();
    void BrowseButtonClick();
    void StartMenuListClick(QListWidgetItem* item);
    void updateNextButton();

    void startInstall();
    void runInstall(const QString& destination);
    void writeNextEntry();
    void writeFailed();
    void finishInstall();
    void FinishButtonClick();

    const Payload& payload_;
    FolderChooser chooser_;
    QStackedWidget* pages_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QRadioButton* acceptRadio_ = nullptr;
    QRadioButton* rejectRadio_ = nullptr;
    QLineEdit* destinationEdit_ = nullptr;
    QLabel* spaceLabel_ = nullptr;
    QLineEdit* startMenuEdit_ = nullptr;
    QListWidget* startMenuList_ = nullptr;
    QCheckBox* noShortcutsCheck_ = nullptr;
    QCheckBox* desktopIconCheck_ = nullptr;
    QPlainTextEdit* summary_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QCheckBox* launchCheck_ = nullptr;

    std::unique_ptr<InstallRun> run_;
    QTimer extractTimer_;
    int nextEntry_ = 0;
    bool restarted_ = false;
    bool leaving_ = false;
};

}  // namespace qv
