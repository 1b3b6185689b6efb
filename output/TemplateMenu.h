// The main window's "Save Template..." and "Load Template...": the program's layers, effects and
// output settings to and from a template file.
#pragma once

#include "core/Template.h"

#include <QString>

class QWidget;

namespace qv {

class LayerList;
class Project;
class TOutPut_form;

// What a template holds of the running program: the layers the user edits, the project (its
// effect values, and the layers the drawing threads get) and the output window's settings.
// The output window may be missing (the default settings are saved then, and loading leaves
// them).
struct ProgramTemplateParts {
    LayerList& layers;
    Project& project;
    TOutPut_form* output = nullptr;
};

// False with the reason when the file cannot be written or the output settings are not ones a
// template can hold; nothing is written then.
bool saveProgramTemplate(const QString& path, const ProgramTemplateParts& parts, QString& error);
// Replaces the layers, the effect values and the output settings with the template's, published
// to the drawing threads at once. False with the reason, changing nothing, when the template
// cannot be used.
bool loadProgramTemplate(const QString& path, const ProgramTemplateParts& parts, QString& error);

// The output window's side: its settings into the template, and a template's settings into
// its boxes (the profile first, so that the other boxes hold that profile's lists).
TemplateOutput templateOutput(const TOutPut_form& form);
bool applyTemplateOutput(const WatermarkTemplate& t, TOutPut_form& form, QString& error);

// The menu commands: a file dialog, then the above; failures in a "Tips" message.
void saveTemplateCommand(QWidget* parent, const ProgramTemplateParts& parts);
void loadTemplateCommand(QWidget* parent, const ProgramTemplateParts& parts);

}  // namespace qv
