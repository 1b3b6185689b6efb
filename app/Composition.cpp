#include "app/Composition.h"

#include "app/Artwork.h"
#include "app/EditorsAttach.h"
#include "app/EffectsAttach.h"
#include "app/FileListAttach.h"
#include "app/MainWindow.h"
#include "app/PreviewPlayer.h"
#include "app/RunEvents.h"
#include "app/UpdateAttach.h"
#include "editors/ImageEditor.h"
#include "editors/ShapeEditor.h"
#include "editors/TextEditor.h"
#include "editors/TextStyleDialog.h"
#include "editors/WatermarkBrowse.h"
#include "output/AboutForm.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/UserData.h"

#include <QFile>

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

// The three editors over the main window's layers, sharing one zoom; the text editor gives new
// layers the style of its dialog, and the image editor chooses through the gallery.
void makeEditors(TForm1& form, EditorZoom* zoom)
{
    ProgramWindows& windows = form.windows();
    auto* textEditor = new TADD_TEXT_Form(editorContextOf(form, zoom), &form);
    windows.textEditor = textEditor;
    auto* textStyle = new TTEXT_setup_Form(&form);
    windows.textStyle = textStyle;
    textEditor->setStyleDialog(textStyle);
    // The gallery comes after the image editor in the creation order.
    windows.imageEditor = new TADD_IMAGE_FORM(
        editorContextOf(form, zoom),
        [&windows] { return qobject_cast<Twatermark_browse*>(windows.gallery.data()); }, Settings(), &form);
    windows.gallery = new Twatermark_browse(GalleryFolders::forProgram(), &form);
    windows.shapeEditor = new TADD_SIGN_FORM(editorContextOf(form, zoom), &form);
}

}  // namespace

ProgramParts createProgramWindows(TForm1& form)
{
    ProgramParts parts;
    parts.editorZoom = new EditorZoom(&form);
    makeEditors(form, parts.editorZoom);
    attachRunEvents(form);  // output, options and silent-track windows; the batch's events
    attachFileList(form);  // the media information window with the list it shows
    attachEffects(form);
    form.windows().about = new TABOUT_Form(*services().shell, aboutSettings(form), &form);
    attachUpdate(form);
    attachPreview(form);  // the player, the snapshot tips window and the preview controls
    return parts;
}

}  // namespace qv
