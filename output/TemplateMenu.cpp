/*
 * Moves the project between the program and template files: the menu commands ask for a path, then
 * saveProgramTemplate and loadProgramTemplate check the output settings with resolveOutputSettings
 * before changing anything. Loading writes the template's settings into the output window through
 * applyTemplateOutput, profile box first so the other boxes hold that profile's lists.
 * followOutputSettings keeps the project's output equal to what the window shows by re-reading the
 * whole window on each change. Failures come back as error text and end in a "Tips" message.
 */
#include "output/TemplateMenu.h"

#include "core/Effects.h"
#include "core/Profiles.h"
#include "core/Project.h"
#include "core/Template.h"
#include "layers/LayerList.h"
#include "output/OutputForm.h"
#include "platform/PromptService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace qv {
namespace {

const QString kFilter = QStringLiteral("Watermark templates (*.json)");

}  // namespace

bool saveProgramTemplate(const QString& path, const ProgramTemplateParts& parts, QString& error)
{
    // A template must load again: boxes that still hold the lists the window starts with may
    // show an encoder the profile does not offer. Refused, the project is left as it was.
    OutputSettings resolved;
    if (!resolveOutputSettings(parts.project.toTemplate(), resolved, error)) return false;
    // The layers are published before toTemplate is called again, so the file holds the layers as
    // they are now and not the project's older copy.
    parts.project.setLayers(captureLayers(parts.layers));
    WatermarkTemplate t = parts.project.toTemplate();
    // A project no template has been read into yet takes relative paths from the new file.
    if (t.baseFolder.isEmpty()) t.baseFolder = QFileInfo(path).absolutePath();
    return saveTemplate(t, path, error);
}

bool loadProgramTemplate(const QString& path, const ProgramTemplateParts& parts, QString& error)
{
    WatermarkTemplate t;
    // Both the file read and the output check come before the layers are cleared, so a template
    // that fails either one leaves the layers and project untouched.
    if (!loadTemplate(path, t, error)) return false;
    if (parts.output && !applyTemplateOutput(t, *parts.output, error)) return false;
    parts.layers.Clear();
    buildLayers(t, parts.layers);
    // With no output window, the template's output is replaced by the project's current one so
    // that applyTemplate keeps the settings.
    if (!parts.output) t.output = parts.project.output();  // the settings stay as they were
    parts.project.applyTemplate(t);
    return true;
}

void saveTemplateCommand(QWidget* parent, const ProgramTemplateParts& parts)
{
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save Template"), QString(), kFilter);
    if (path.isEmpty()) return;
    // Only a missing suffix is added: "mark" becomes "mark.json", while "mark.txt" is kept as
    // typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".json");
    QString error;
    if (!saveProgramTemplate(path, parts, error)) prompt(parent, QStringLiteral("Tips"), error);
}

void loadTemplateCommand(QWidget* parent, const ProgramTemplateParts& parts)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Load Template"), QString(), kFilter);
    if (path.isEmpty()) return;
    QString error;
    if (!loadProgramTemplate(path, parts, error)) prompt(parent, QStringLiteral("Tips"), error);
}

TemplateOutput templateOutput(const TOutPut_form& form) { return templateOutput(form.settings()); }

bool applyTemplateOutput(const WatermarkTemplate& t, TOutPut_form& form, QString& error)
{
    OutputSettings s;
    if (!resolveOutputSettings(t, s, error)) return false;
    const int profile = profileItems().indexOf(s.profileItem);
    form.profileBox->setCurrentIndex(profile);
    form.profileChanged(profile);  // the boxes get this profile's lists even when unchanged
    const std::pair<QComboBox*, BoxChoice> boxes[] = {
        {form.frameSizeBox, s.frameSize},       {form.videoBitrateBox, s.videoBitrate},
        {form.videoEncoderBox, s.videoEncoder},   {form.frameRateBox, s.frameRate},
        {form.aspectRatioBox, s.aspectRatio},   {form.normBox, s.norm},
        {form.audioChannelsBox, s.audioChannels}, {form.audioEncoderBox, s.audioEncoder},
        {form.audioBitrateBox, s.audioBitrate},    {form.sampleRateBox, s.sampleRate},
        {form.volumeBox, s.volume},
    };
    // Each box is chosen by its text, after profileChanged has filled it with the profile's list.
    for (const auto& [box, choice] : boxes) box->setCurrentIndex(box->findText(choice.text));
    form.vbrCheck->setChecked(s.vbr);
    // setChecked emits toggled but not clicked, so the click slots are run by hand to update
    // whatever depends on the tick and the destination.
    form.vbrClicked();
    form.subtitlesCheck->setChecked(s.subtitles);
    form.newFolderRadio->setChecked(s.toNewFolder);
    form.originalFoldersRadio->setChecked(!s.toNewFolder);
    form.destinationClicked();
    // An empty folder in the template keeps the folder text already shown.
    if (!s.folder.isEmpty()) form.folderEdit->setText(s.folder);
    return true;
}

void followOutputSettings(TOutPut_form& form, Project& project)
{
    // Every change rewrites the project's whole output from the window, not only the changed
    // control; the project is the connection context, so the connections go when it is destroyed.
    auto follow = [&form, &project] { project.setOutput(templateOutput(form)); };
    for (QComboBox* box : form.settingBoxes()) QObject::connect(box, &QComboBox::currentIndexChanged, &project, follow);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             form.vbrCheck, form.subtitlesCheck, form.newFolderRadio, form.originalFoldersRadio})
        QObject::connect(button, &QAbstractButton::toggled, &project, follow);
    QObject::connect(form.folderEdit, &QLineEdit::textChanged, &project, follow);
    // Called once so that the project matches the window before any change.
    follow();
}

}  // namespace qv
