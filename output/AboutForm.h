// The About window TABOUT_Form: the program's version, the support address and the product's
// home page, both opened with the desktop's programs when clicked.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;
class QPushButton;

namespace qv {

class DesktopShell;

// Settings of the build that the window shows.
struct AboutSettings {
    QString supportAddress;  // e-mail address
    QString homePage;        // web address
    QString maker;           // the line naming the maker
    QPixmap logo;            // shown at the top; none when null
    QString licence;         // the licence text, shown in a scrolling box
    QString libraries;       // the libraries in use with their versions, one a line
};

class TABOUT_Form : public QDialog {
    Q_OBJECT
public:
    TABOUT_Form(DesktopShell& shell, AboutSettings settings, QWidget* parent = nullptr);

    QLabel* versionLabel = nullptr;  // "ver": the current version, read by the update check
    QLabel* supportLabel = nullptr;
    QLabel* homePageLabel = nullptr;
    QPushButton* okButton = nullptr;  // "ok_BUTTON"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DesktopShell& shell_;
};

}  // namespace qv
