/*
 * Builds the installer's window as a stack of eight pages above one row of Back, Next and Cancel
 * buttons. NextButtonClick switches on the current page; pages with a leave step fill a later page
 * before moving on. showPage is the one place that sets the page index and the buttons'
 * visibility, text and enabled state. Install starts gather the widgets' values into an
 * InstallChoices for the InstallRun held in run_, and a single-shot timer calls writeNextEntry
 * once per payload entry, so Cancel can stop the timer and ask between files. A failed write
 * undoes the run, then either retries once in the documents folder or returns to the destination
 * page.
 */
#include "setup/SetupWizard.h"

#include "platform/PromptService.h"
#include "platform/Services.h"
#include "setup/InstallLog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {
namespace {

// Delay between two file writes, and the delay CancelButtonClick resumes with when the user
// declines to exit; 500 entries take at least 500 × 18 = 9000 ms.
constexpr int kMillisecondsPerFile = 18;
// Caption of every prompt the wizard raises.
const QString kCaption = QStringLiteral("Tip");

// Bold labels are titles and stay on one line, while plain ones wrap; an empty name leaves the
// object name unset, so only labels that must be found by name get one.
QLabel* label(const QString& text, const QString& name = {}, bool bold = false)
{
    auto* l = new QLabel(text);
    l->setWordWrap(!bold);  // long fixed texts wrap within the page
    if (!name.isEmpty()) l->setObjectName(name);
    if (bold) {
        QFont font = l->font();
        font.setBold(true);
        l->setFont(font);
    }
    return l;
}

// A page with the white band on top: its title, its subtitle, then the body.
QWidget* bandedPage(const QString& title, const QString& subtitle, QVBoxLayout** body)
{
    // The caller passes the address of its own layout pointer, which is set to the body layout
    // before return; this is how each make...Page reaches the content area under the band.
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    // Zero margins and spacing let the white band and the separator line reach the page's edges.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* band = new QWidget;
    // Auto-fill with a white Window role paints the band white whatever palette the page inherits.
    band->setAutoFillBackground(true);
    band->setPalette(QPalette(Qt::white));
    band->setBackgroundRole(QPalette::Window);
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(18, 10, 18, 10);
    bandLayout->addWidget(label(title, {}, true));
    QLabel* sub = label(subtitle);
    sub->setContentsMargins(14, 0, 0, 0);
    bandLayout->addWidget(sub);
    outer->addWidget(band);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    auto* content = new QWidget;
    *body = new QVBoxLayout(content);
    (*body)->setContentsMargins(30, 14, 30, 8);
    // Stretch factor 1 gives all spare height to the content, so the band and the line keep their
    // natural height.
    outer->addWidget(content, 1);
    return page;
}

// The welcome and finish pages: a picture band on the left, the texts on white.
QWidget* sidePage(QVBoxLayout** body)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(Qt::white));
    page->setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    // The picture is drawn once, when the page is built; the painter lives in its own scope so its
    // painting has ended before the pixmap is handed to the label.
    QPixmap picture(150, 400);
    {
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, picture.height());
        sky.setColorAt(0, QColor(0x1b, 0x24, 0x30));
        sky.setColorAt(1, QColor(0x2f, 0x5d, 0x8a));
        painter.fillRect(picture.rect(), sky);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xf0, 0x8a, 0x24));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(75, 120), 42, 42);
        painter.setBrush(Qt::white);
        // The triangle's three points lie inside the circle of radius 42 about (75, 120), so it is
        // drawn on top of the disc.
        const QPointF play[] = {{63, 100}, {63, 140}, {95, 120}};
        painter.drawPolygon(play, 3);
    }
    auto* side = new QLabel;
    side->setPixmap(picture);
    side->setAlignment(Qt::AlignTop);
    side->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);  // cut to the page's height
    row->addWidget(side);
    auto* content = new QWidget;
    *body = new QVBoxLayout(content);
    (*body)->setContentsMargins(16, 16, 8, 8);
    row->addWidget(content, 1);
    return page;
}

// The side pages' texts carry their own line breaks.
QWidget* withoutWrapping(QWidget* page)
{
    // Runs after every label on the page exists, so it overrides the wrap choice label() made for
    // each of them.
    for (QLabel* label : page->findChildren<QLabel*>()) label->setWordWrap(false);
    return page;
}

QLabel* largeTitle(const QString& text)
{
    QLabel* l = label(text, {}, true);
    QFont font = l->font();
    // Scales the bold default font by 1.4; a 9 pt font becomes 12.6 pt.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    l->setFont(font);
    return l;
}

}  // namespace

// These prompt texts break lines with \r; being public statics, kWriteErrorMessage is also used by
// main.cpp when the payload cannot be opened.
const QString SetupWizard::kExitQuestion = QStringLiteral(
    "Exit Setup is not complete,If you exit now, the program will not be installed.\r"
    "You may run setup again another time to complete the installation.\rExit Setup?");
const QString SetupWizard::kWriteErrorMessage = QStringLiteral(
    "An installation error has occurred. This may be caused by\rcorrupted/damaged setup file, or "
    "insufficient privileges.\rSoftware will auto choosing another installation directory\rto "
    "continue.\r\rIf you still would like to install to original folder,\rplease ensure you run "
    "the installer with administrator\rprivileges (right click and select Run as administrator).");
const QString SetupWizard::kCreateFolderMessage = QStringLiteral(
    "Create folder failed ! \rPlease check your system privileges,if you don't convinced that,you "
    "can setup to recommended directory.");

// Returns an empty string for any path that does not start with '/' and when the disk service
// reports zero or fewer bytes, so the label goes blank rather than showing a wrong figure.
// Otherwise it shows MB with two decimals: 52428800 bytes gives "Space available: 50.00 MB".
QString SetupWizard::freeSpaceText(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/'))) return QString();
    const qint64 bytes = services().disk->freeBytes(path);
    if (bytes <= 0) return QString();
    return QStringLiteral("Space available: ") + QString::number(bytes / 1024.0 / 1024.0, 'f', 2) +
           QStringLiteral(" MB");
}

// chooser_ starts as the dialog-based chooser; setFolderChooser can replace it later.
SetupWizard::SetupWizard(const Payload& payload, QWidget* parent)
    : QWidget(parent), payload_(payload), chooser_(&chooseFolderWithDialog)
{
    setObjectName(QStringLiteral("SetupWizard"));
    setWindowTitle(QStringLiteral("Setup-Quorvel"));
    setFixedSize(560, 390);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("PageControl1"));
    // Pages are added in SetupPage order, so each enum value equals the stack index that showPage
    // and currentPage use; reordering this list would send the buttons to the wrong pages.
    for (QWidget* page : {makeWelcomePage(), makeLicencePage(payload), makeDestinationPage(),
                          makeStartMenuPage(), makeTasksPage(), makeReadyPage(),
                          makeInstallingPage(), makeFinishPage()})
        pages_->addWidget(page);
    layout->addWidget(pages_, 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 10, 0);
    buttons->addStretch(1);
    backButton_ = new QPushButton(QStringLiteral("< Back"));
    backButton_->setObjectName(QStringLiteral("BackButton"));
    nextButton_ = new QPushButton(QStringLiteral("Next >"));
    nextButton_->setObjectName(QStringLiteral("NextButton"));
    // As the default button, Next is pressed by Enter.
    nextButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(backButton_);
    buttons->addWidget(nextButton_);
    buttons->addSpacing(10);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);

    connect(nextButton_, &QPushButton::clicked, this, &SetupWizard::NextButtonClick);
    connect(backButton_, &QPushButton::clicked, this, &SetupWizard::BackButtonClick);
    connect(cancelButton_, &QPushButton::clicked, this, &SetupWizard::CancelButtonClick);
    // Single-shot, so each writeNextEntry must restart the timer itself; once stopped, it stays
    // stopped until something starts it again.
    extractTimer_.setSingleShot(true);
    connect(&extractTimer_, &QTimer::timeout, this, &SetupWizard::writeNextEntry);
    // Goes through showPage rather than setting the index directly, so the buttons take their
    // welcome-page state.
    showPage(Welcome);
}

SetupWizard::~SetupWizard() = default;

QWidget* SetupWizard::makeWelcomePage()
{
    QVBoxLayout* body = nullptr;
    QWidget* page = sidePage(&body);
    body->addWidget(largeTitle(QStringLiteral("Welcome to the Quorvel")));
    body->addWidget(largeTitle(QStringLiteral("Setup Wizard")));
    body->addSpacing(16);
    // QV_VERSION has to be a string literal for this concatenation inside QStringLiteral to
    // compile.
    body->addWidget(label(QStringLiteral("This will install Quorvel " QV_VERSION " on your computer.")));
    body->addSpacing(12);
    body->addWidget(label(QStringLiteral("Click Next to continue,or Cancel to exit Setup.")));
    body->addStretch(1);
    return withoutWrapping(page);
}

QWidget* SetupWizard::makeLicencePage(const Payload& payload)
{
    QVBoxLayout* body = nullptr;
    QWidget* page = bandedPage(QStringLiteral("License Agreement"),
                               QStringLiteral("Please read the following important information before continuing."),
                               &body);
    body->addWidget(label(QStringLiteral("Please read the following License Agreement. You must accept the terms of this\n"
                                         "agreement before continuing with the installation.")));
    auto* text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("LicenceText"));
    text->setReadOnly(true);
    // When the payload holds no entry of that name, the text box stays empty and the radios still
    // work.
    if (const PayloadEntry* licence = payload.find(QStringLiteral("Updata.dat")))
        text->setPlainText(QString::fromUtf8(payload.read(*licence)));
    body->addWidget(text, 1);
    acceptRadio_ = new QRadioButton(QStringLiteral("I accept the agreement"));
    acceptRadio_->setObjectName(QStringLiteral("AcceptRadio"));
    rejectRadio_ = new QRadioButton(QStringLiteral("I do not accept the agreement"));
    rejectRadio_->setObjectName(QStringLiteral("RejectRadio"));
    // Reject starts checked, so Next stays disabled on this page until accept is chosen.
    rejectRadio_->setChecked(true);
    // Parented to the page, the group makes the two radios exclusive and is freed with the page.
    auto* group = new QButtonGroup(page);
    group->addButton(acceptRadio_);
    group->addButton(rejectRadio_);
    body->addWidget(acceptRadio_);
    body->addWidget(rejectRadio_);
    // Only accept is wired, because toggled fires on both check and uncheck; switching either way
    // re-evaluates Next.
    connect(acceptRadio_, &QRadioButton::toggled, this, &SetupWizard::updateNextButton);
    return page;
}

QWidget* SetupWizard::makeDestinationPage()
{
    QVBoxLayout* body = nullptr;
    QWidget* page = bandedPage(QStringLiteral("Select Destination Location"),
                               QStringLiteral("Where should Quorvel be install?"), &body);
    body->addWidget(label(QStringLiteral("Setup will install Quorvel into the following folder.")));
    body->addSpacing(8);
    body->addWidget(label(QStringLiteral(
        "To continue,click Next,If you would like to select a different folder,click Browse.")));
    auto* row = new QHBoxLayout;
    destinationEdit_ = new QLineEdit;
    destinationEdit_->setObjectName(QStringLiteral("DestinationEdit"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."));
    browse->setObjectName(QStringLiteral("BrowseButton"));
    row->addWidget(destinationEdit_, 1);
    row->addWidget(browse);
    body->addLayout(row);
    body->addStretch(1);
    spaceLabel_ = label(QString(), QStringLiteral("SpaceLabel"));
    body->addWidget(spaceLabel_);
    body->addWidget(label(QStringLiteral("The program requires at least 21 MB of disk space.")));
    connect(browse, &QPushButton::clicked, this, &SetupWizard::BrowseButtonClick);
    // Free space follows every change of the path text, whether typed, browsed or set by code.
    connect(destinationEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { spaceLabel_->setText(freeSpaceText(text)); });
    return page;
}

QWidget* SetupWizard::makeStartMenuPage()
{
    QVBoxLayout* body = nullptr;
    QWidget* page = bandedPage(QStringLiteral("Choose Start Menu Folder"),
                               QStringLiteral("Choose a Start Menu folder for the Quorvel shortcuts."), &body);
    body->addWidget(label(QStringLiteral(
        "Select the Start Menu folder in which you would like to create the program's shortcuts. You\n"
        "can also enter a name to create a new folder.")));
    startMenuEdit_ = new QLineEdit(QStringLiteral("Quorvel"));
    startMenuEdit_->setObjectName(QStringLiteral("StartMenuEdit"));
    body->addWidget(startMenuEdit_);
    startMenuList_ = new QListWidget;
    startMenuList_->setObjectName(QStringLiteral("StartMenuList"));
    body->addWidget(startMenuList_, 1);
    noShortcutsCheck_ = new QCheckBox(QStringLiteral("Do not create shortcuts"));
    noShortcutsCheck_->setObjectName(QStringLiteral("NoShortcutsCheck"));
    body->addWidget(noShortcutsCheck_);
    connect(startMenuList_, &QListWidget::itemClicked, this, &SetupWizard::StartMenuListClick);
    // Ticking "no shortcuts" greys the list and the edit but keeps their text; runInstall reads
    // the check box separately.
    connect(noShortcutsCheck_, &QCheckBox::toggled, this, [this](bool checked) {
        startMenuList_->setEnabled(!checked);
        startMenuEdit_->setEnabled(!checked);
    });
    return page;
}

QWidget* SetupWizard::makeTasksPage()
{
    QVBoxLayout* body = nullptr;
    QWidget* page = bandedPage(QStringLiteral("Select Additional Tasks"),
                               QStringLiteral("which additional tasks should be performed?"), &body);
    body->addWidget(label(QStringLiteral(
        "Select the additional tasks you would like setup to perform while installing Quorvel,")));
    body->addWidget(label(QStringLiteral("then click Next.")));
    body->addSpacing(12);
    body->addWidget(label(QStringLiteral("Additional icons:")));
    desktopIconCheck_ = new QCheckBox(QStringLiteral("Create a desktop icon"));
    desktopIconCheck_->setObjectName(QStringLiteral("DesktopIconCheck"));
    // Starts checked, so the summary and the install include the desktop icon unless it is
    // cleared.
    desktopIconCheck_->setChecked(true);
    body->addWidget(desktopIconCheck_);
    body->addStretch(1);
    return page;
}

QWidget* SetupWizard::makeReadyPage()
{
    QVBoxLayout* body = nullptr;
    QWidget* page = bandedPage(QStringLiteral("Ready to install"),
                               QStringLiteral("Setup now ready to begin installing Quorvel on your computer."),
                               &body);
    body->addWidget(label(QStringLiteral(
        "Click install to continue with the installation,or click Back if you want to review or\n"
        "change any settings.")));
    summary_ = new QPlainTextEdit;
    summary_->setObjectName(QStringLiteral("ReadySummary"));
    summary_->setReadOnly(true);
    body->addWidget(summary_, 1);
    return page;
}

QWidget* SetupWizard::makeInstallingPage()
{
    QVBoxLayout* body = nullptr;
    QWidget* page = bandedPage(QStringLiteral("Installing"),
                               QStringLiteral("Please wait while Setup installs Quorvel on your Computer."),
                               &body);
    body->addWidget(label(QStringLiteral("Extracting files...")));
    // Plain text, no wrapping and a 1-pixel minimum width: a long file path is never read as
    // markup and cannot widen the fixed-size window.
    fileLabel_ = label(QString(), QStringLiteral("FileLabel"));
    fileLabel_->setWordWrap(false);
    fileLabel_->setTextFormat(Qt::PlainText);
    fileLabel_->setMinimumWidth(1);
    body->addWidget(fileLabel_);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("ProgressBar"));
    progress_->setTextVisible(false);
    body->addWidget(progress_);
    body->addStretch(1);
    return page;
}

QWidget* SetupWizard::makeFinishPage()
{
    QVBoxLayout* body = nullptr;
    QWidget* page = sidePage(&body);
    body->addWidget(largeTitle(QStringLiteral("Completing the Quorvel \nSetup Wizard.")));
    body->addSpacing(16);
    body->addWidget(label(QStringLiteral("Setup has finished installing Quorvel on your \n"
                                         "computer.The application may be launched by selecting the\n"
                                         "installed icon.")));
    body->addSpacing(12);
    body->addWidget(label(QStringLiteral("Click Finish to exit Setup")));
    body->addSpacing(12);
    launchCheck_ = new QCheckBox(QStringLiteral("Launch Quorvel"));
    launchCheck_->setObjectName(QStringLiteral("LaunchCheck"));
    // Starts checked, so Finish launches the program unless the box is cleared.
    launchCheck_->setChecked(true);
    body->addWidget(launchCheck_);
    body->addStretch(1);
    return withoutWrapping(page);
}

// The stack index, which equals a SetupPage value because of the order the pages were added in.
int SetupWizard::currentPage() const { return pages_->currentIndex(); }

void SetupWizard::showPage(int page)
{
    pages_->setCurrentIndex(page);
    // Back shows only from Licence to Ready. Next is hidden during Installing, so Cancel is the
    // only button there. Cancel is hidden on Finish, where only Finish remains.
    backButton_->setVisible(page >= Licence && page <= Ready);
    nextButton_->setVisible(page != Installing);
    cancelButton_->setVisible(page != Finish);
    nextButton_->setText(page == Ready    ? QStringLiteral("Install")
                         : page == Finish ? QStringLiteral("Finish")
                                          : QStringLiteral("Next >"));
    // Called last so the enabled state matches the new page; returning to Licence with reject
    // checked disables Next again.
    updateNextButton();
}

void SetupWizard::updateNextButton()
{
    // Next is enabled on every page except Licence, where it also needs accept checked.
    nextButton_->setEnabled(currentPage() != Licence || acceptRadio_->isChecked());
}

void SetupWizard::NextButtonClick()
{
    // Installing falls to default because Next is hidden there; Welcome and StartMenu move
    // straight on, while the others run a leave step first.
    switch (currentPage()) {
    case Welcome: showPage(Licence); break;
    case Licence: leaveLicencePage(); break;
    case Destination: leaveDestinationPage(); break;
    case StartMenu: showPage(Tasks); break;
    case Tasks: leaveTasksPage(); break;
    case Ready: startInstall(); break;
    case Finish: FinishButtonClick(); break;
    default: break;
    }
}

void SetupWizard::BackButtonClick()
{
    // Back from Destination shows Licence without touching the path; the next Next then resets it
    // to the default.
    if (currentPage() >= Licence && currentPage() <= Ready) showPage(currentPage() - 1);
}

bool SetupWizard::askExit()
{
    // True only for Yes; any other answer keeps the wizard open.
    return prompt(this, kCaption, kExitQuestion, ButtonYes | ButtonNo, PromptIcon::Question) == ButtonYes;
}

void SetupWizard::CancelButtonClick()
{
    // The extraction waits while the question is open.
    const bool extracting = extractTimer_.isActive();
    // isActive was read before this stop because stop clears it, and that reading decides whether
    // a No resumes the writes.
    extractTimer_.stop();
    if (askExit()) {
        // The run is undone only while Installing is showing; on other pages nothing already
        // written is touched here.
        if (run_ && currentPage() == Installing) run_->undo();
        // Lets closeEvent accept the close that follows instead of asking again.
        leaving_ = true;
        close();
        return;
    }
    // A No resumes with the normal per-file delay, not with the zero delay of the first tick.
    if (extracting) extractTimer_.start(kMillisecondsPerFile);
}

void SetupWizard::closeEvent(QCloseEvent* event)
{
    // A title-bar close goes through the same question as Cancel unless Cancel or Finish already
    // set leaving_ or the Finish page is showing; the event is ignored, and if the user confirms,
    // CancelButtonClick closes again and comes back here with leaving_ set.
    if (leaving_ || currentPage() == Finish) {
        event->accept();
        return;
    }
    event->ignore();
    CancelButtonClick();
}

void SetupWizard::leaveLicencePage()
{
    // The default folder depends on whether the process runs as administrator; it is reset each
    // time Licence is left, so a path typed earlier is replaced after going Back.
    destinationEdit_->setText(defaultDestination(services().administrator->isAdministrator()));
    showPage(Destination);
    spaceLabel_->setText(freeSpaceText(destinationEdit_->text()));
}

void SetupWizard::BrowseButtonClick()
{
    // The chooser opens at the current text; an empty result, such as a cancelled dialog, keeps
    // the current path.
    const QString chosen = chooser_(this, destinationEdit_->text());
    if (!chosen.isEmpty()) destinationEdit_->setText(chosen);
}

void SetupWizard::leaveDestinationPage()
{
    // Cleared first so Back and Next again do not duplicate items; only the subfolders of the
    // Start Menu programs folder are listed, sorted by name.
    startMenuList_->clear();
    const QDir menu(services().folders->startMenuPrograms());
    startMenuList_->addItems(menu.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
    showPage(StartMenu);
}

void SetupWizard::StartMenuListClick(QListWidgetItem* item)
{
    // Clicking folder "Tools" sets the edit to "Tools/Quorvel"; only the edit's text reaches the
    // install.
    startMenuEdit_->setText(item->text() + QStringLiteral("/Quorvel"));
}

void SetupWizard::leaveTasksPage()
{
    QStringList lines{QStringLiteral("Destination location:"),
                      QStringLiteral("      ") + destinationEdit_->text(), QString(),
                      QStringLiteral("Start Menu folder:"),
                      QStringLiteral("      ") + startMenuEdit_->text(), QString(),
                      QStringLiteral("Additional tasks:"), QStringLiteral("      Additional icons:")};
    // With the box cleared, the summary ends at the "Additional icons:" heading.
    if (desktopIconCheck_->isChecked()) lines << QStringLiteral("            Create a desktop icon");
    summary_->setPlainText(lines.join(QLatin1Char('\n')));
    showPage(Ready);
}

void SetupWizard::startInstall()
{
    // Each press of Install clears restarted_, so the administrator's silent retry in the
    // documents folder is allowed once per press.
    restarted_ = false;
    runInstall(destinationEdit_->text());
}

void SetupWizard::runInstall(const QString& destination)
{
    // Choices are read from the widgets at call time; replacing run_ destroys any earlier run
    // object.
    InstallChoices choices;
    choices.destination = destination;
    choices.startMenuEntries = !noShortcutsCheck_->isChecked();
    choices.startMenuText = startMenuEdit_->text();
    choices.desktopIcon = desktopIconCheck_->isChecked();
    run_ = std::make_unique<InstallRun>(payload_, choices);
    // When the folder cannot be made, the user is told and sent back to Destination. A
    // non-administrator gets the documents path filled in, while an administrator keeps the typed
    // path.
    if (!run_->makeInstallFolder()) {
        prompt(this, kCaption, kCreateFolderMessage, ButtonOk, PromptIcon::Error);
        showPage(Destination);
        if (!services().administrator->isAdministrator()) destinationEdit_->setText(documentsDestination());
        return;
    }
    showPage(Installing);
    // The range starts at 1 and never ends below 1, so an empty payload still has a valid range.
    // With 40 entries, the first write leaves the bar at 1 and the last sets it to 40.
    progress_->setRange(1, std::max(1, run_->entryCount()));
    progress_->setValue(1);
    // The folders are made before any entry is written into them.
    run_->makeFolders();
    nextEntry_ = 0;
    // The first tick has zero delay and later ones are 18 ms apart; entries are written in index
    // order from 0.
    extractTimer_.start(0);
}

void SetupWizard::writeNextEntry()
{
    // Reached on the extra tick after the last entry; an empty payload comes straight here.
    if (nextEntry_ >= run_->entryCount()) {
        finishInstall();
        return;
    }
    QString path;
    // writeEntry fills path, which is shown only on success.
    if (!run_->writeEntry(nextEntry_, &path)) {
        writeFailed();
        return;
    }
    fileLabel_->setText(path);
    progress_->setValue(++nextEntry_);
    // The timer is restarted only after a successful write, so a failure or the finish ends the
    // chain.
    extractTimer_.start(kMillisecondsPerFile);
}

void SetupWizard::writeFailed()
{
    // Undone before anything else, so the retry or the return to Destination starts from nothing
    // written.
    run_->undo();
    // The documents path is filled in for everyone, so a user sent back to Destination sees it
    // ready.
    destinationEdit_->setText(documentsDestination());
    // The administrator's install moves to the documents folder once, without a word; a second
    // failure there ends like anyone else's.
    if (services().administrator->isAdministrator() && !restarted_) {
        restarted_ = true;
        // runInstall makes a new run_ in the documents folder; if a write fails there too,
        // restarted_ is already set and the prompt below is shown.
        runInstall(destinationEdit_->text());
        return;
    }
    prompt(this, kCaption, kWriteErrorMessage, ButtonOk, PromptIcon::Error);
    showPage(Destination);
}

void SetupWizard::finishInstall()
{
    // A failed final step is only reported; the Finish page shows either way and the written files
    // stay.
    if (!run_->finish())
        prompt(this, kCaption, QStringLiteral("Error! Can not create Start Menu Folder!"), ButtonOk,
               PromptIcon::Error);
    showPage(Finish);
}

void SetupWizard::FinishButtonClick()
{
    // Hidden first so the window is gone before the program starts; the launch happens only when a
    // run exists and the box is ticked.
    hide();
    if (launchCheck_->isChecked() && run_) services().processes->startDetached(run_->programPath());
    // Lets closeEvent accept this close without asking.
    leaving_ = true;
    close();
}

}  // namespace qv
