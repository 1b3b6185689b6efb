#include "app/StartUp.h"

#include "app/Artwork.h"
#include "app/EditorsAttach.h"
#include "app/EffectsAttach.h"
#include "app/FileListAttach.h"
#include "app/MainWindow.h"
#include "app/PreviewPlayer.h"
#include "app/ProgramLook.h"
#include "app/RunEvents.h"
#include "app/SplashWindow.h"
#include "app/TextEditorAttach.h"
#include "app/UpdateAttach.h"
#include "editors/ImageEditor.h"
#include "editors/ShapeEditor.h"
#include "editors/WatermarkBrowse.h"
#include "output/AboutForm.h"
#include "platform/PromptService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/UserData.h"
#include "platform/WindowPlacement.h"

#include <QFile>

#include <QApplication>
#include <QNetworkProxyFactory>

namespace qv {
namespace {

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

AboutSettings aboutSettings(TForm1& form)
{
    AboutSettings s{QStringLiteral(QV_SUPPORT_MAIL), QStringLiteral(QV_HOME_PAGE), QStringLiteral("Brindlewick")};
    s.logo = QPixmap::fromImage(Artwork::splashPicture()).scaledToWidth(300, Qt::SmoothTransformation);
    s.licence = fileText(appFolders().programFolder + QStringLiteral("License.txt"));
    if (IEngine* engine = form.engine()) s.libraries = QString::fromStdString(engine->LibraryVersions());
    s.libraries += QStringLiteral("Qt %1\n").arg(QLatin1String(qVersion()));
    return s;
}

}  // namespace

void createProgramWindows(TForm1& form)
{
    // Each window's part adds its line here, at its place in the order above; until then the
    // commands that open it do nothing.
    attachTextEditor(form);  // the text editor, then its style dialog
    form.windows().imageEditor = new TADD_IMAGE_FORM(
        editorContextOf(form),
        [&form] { return qobject_cast<Twatermark_browse*>(form.windows().gallery.data()); }, Settings(), &form);
    form.windows().gallery = new Twatermark_browse(GalleryFolders::forProgram(), &form);
    form.windows().shapeEditor = new TADD_SIGN_FORM(editorContextOf(form), &form);
    attachRunEvents(form);  // output, options and silent-track windows; the batch's events
    attachFileList(form);  // the media information window with the list it shows
    attachEffects(form);
    form.windows().about = new TABOUT_Form(*services().shell, aboutSettings(form), &form);
    attachUpdate(form);
    attachPreview(form);  // the player, the snapshot tips window and the preview controls
}

int runProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    applyProgramLook(app);
    installDesktopServices();

    SingleInstance single(QStringLiteral("Quorvel_Software"));
    if (!single.acquire()) {
        single.askRunningCopyToShow();
        return 0;
    }

    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
    // The splash closes before the main window is shown; that must not end the program.
    app.setQuitOnLastWindowClosed(false);

    // Update checks go through the system's proxy settings.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    TForm1 form(MainWindowSetup::forProgram());
    if (!form.created()) return 1;
    // Settings that cannot be kept would otherwise be lost silently at every change.
    if (const QString problem = Settings().ini().problem(); !problem.isEmpty())
        prompt(&form, QStringLiteral("Tips"), problem, ButtonOk, PromptIcon::Warning);
    QObject::connect(&single, &SingleInstance::showRequested, &form, &TForm1::bringToFront);
    createProgramWindows(form);

    {
        TLOGO_FLASH splash;
        centreOnScreen(&splash);
        splash.exec();
    }

    form.show();
    app.setQuitOnLastWindowClosed(true);
    return app.exec();
}

}  // namespace qv
