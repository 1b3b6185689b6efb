/*
 * Builds the update endpoint from build-time values and wires the update download window and the
 * update checker into the main window. attachUpdate creates the download window as a child of the
 * form and records it among the form's windows. It then creates an UpdateChecker whose host reads
 * the current version from the About window, hands a found update to the download window shown
 * modally, and opens links through the shell service. The form's checkForUpdates hook forwards to
 * that checker. The About and options windows are read from the form's windows here, so they must
 * be registered before this runs.
 */
#include "app/UpdateAttach.h"

#include "app/MainWindow.h"
#include "output/AboutForm.h"
#include "output/OptionForm.h"
#include "output/UpdataForm.h"
#include "output/UpdateChecker.h"
#include "platform/Services.h"
#include "platform/UserData.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace qv {

UpdateEndpoint updateEndpointOfBuild()
{
    return UpdateEndpoint{QUrl(QStringLiteral(QV_UPDATE_URL)),
                          publicKeyFromText(QStringLiteral(QV_UPDATE_PUBLIC_KEY))};
}

void attachUpdate(TForm1& form, const UpdateEndpoint& endpoint)
{
    const AppFolders& folders = appFolders();
    UpdateWindowHost windowHost;
    windowHost.processes = services().processes;
    // The update program waits for this program's single-copy lock, given up as it ends. The
    // check may have started from the options window, whose modal loop must end too.
    windowHost.endProgram = [&form] {
        // The zero-delay single shot moves the shutdown onto the event loop, so endProgram returns
        // to its caller first; with the form as context, the call is dropped if the form is
        // destroyed before it fires.
        QTimer::singleShot(0, &form, [] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
    };
    auto* window = new TUpdata_form(endpoint, UpdatePlace{folders.programFolder, folders.userDataFolder},
                                    Settings(folders), windowHost, &form);
    form.windows().update = window;

    UpdateCheckHost checkHost;
    QPointer<QDialog> about = form.windows().about;
    // The About window is held through a QPointer, so if it is gone or is not a TABOUT_Form, the
    // version comes back as an empty QString.
    checkHost.currentVersion = [about] {
        auto* aboutForm = qobject_cast<TABOUT_Form*>(about.data());
        return aboutForm ? aboutForm->versionLabel->text() : QString();
    };
    checkHost.download = [&form, window](const UpdateInfo& info) {
        window->prepare(info);
        form.showCentredModal(window);
    };
    checkHost.shell = services().shell;
    checkHost.window = &form;
    auto* checker = new UpdateChecker(endpoint, checkHost, &form);
    form.hooks().checkForUpdates = [checker](bool userAsked) { checker->check(userAsked); };
    if (auto* options = qobject_cast<Toption_form*>(form.windows().options.data())) {
        // The button is the connection's context, so the connection ends with it; without an
        // options window, no connection is made.
        QObject::connect(checker, &UpdateChecker::runningChanged, options->Button_now,
                         [button = options->Button_now](bool running) { button->setEnabled(!running); });
    }
}

}  // namespace qv
