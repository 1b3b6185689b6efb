#include "output/TemplateMenu.h"

#include "layers/LayerList.h"
#include "output/Effects.h"
#include "output/OutputForm.h"
#include "output/Template.h"
#include "platform/PromptService.h"

#include <QFileDialog>
#include <QFileInfo>

namespace qv {
namespace {

const QString kFilter = QStringLiteral("Watermark templates (*.json)");

}  // namespace

bool saveProgramTemplate(const QString& path, const ProgramTemplateParts& parts, QString& error)
{
    WatermarkTemplate t;
    t.baseFolder = QFileInfo(path).absolutePath();
    t.layers = captureLayers(parts.layers);
    t.effects = parts.effects.settings;
    t.output = parts.output ? templateOutput(*parts.output) : defaultTemplateOutput();
    // A template must load again: boxes that still hold the lists the window starts with may
    // show an encoder the profile does not offer.
    OutputSettings resolved;
    if (!resolveOutputSettings(t, resolved, error)) return false;
    return saveTemplate(t, path, error);
}

bool loadProgramTemplate(const QString& path, const ProgramTemplateParts& parts, QString& error)
{
    WatermarkTemplate t;
    if (!loadTemplate(path, t, error)) return false;
    if (parts.output && !applyTemplateOutput(t, *parts.output, error)) return false;
    parts.layers.Clear();
    buildLayers(t, parts.layers);
    parts.effects.settings = t.effects;
    return true;
}

void saveTemplateCommand(QWidget* parent, const ProgramTemplateParts& parts)
{
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save Template"), QString(), kFilter);
    if (path.isEmpty()) return;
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

}  // namespace qv
