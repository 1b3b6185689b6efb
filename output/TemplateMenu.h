// The main window's "Save Template..." and "Load Template...": the project (layers, effects and
// output settings) to and from a template file.
#pragma once

#include "core/Template.h"

#include <QString>

class QWidget;

namespace qv {

class LayerList;
class Project;
class TOutPut_form;

// What a template holds of the running program: the layers the user edits and the project,
// whose value the file is (its effect values, its output settings, and the layers the drawing
// threads get). The output window may be missing; with it, a loaded template's settings go into
// its boxes too.
struct ProgramTemplateParts {
    LayerList& layers;
    Project& project;
    TOutPut_form* output = nullptr;
};

// Publishes the layers into the project, then writes the project's value. False with the reason
// when the file cannot be written or the output settings are not ones a template can hold;
// nothing is written then.
bool saveProgramTemplate(const QString& path, const ProgramTemplateParts& parts, QString& error);
// Replaces the layers, the effect values and the output settings with the template's, published
// to the drawing threads at once. False with the reason, changing nothing, when the template
// cannot be used.
bool loadProgramTemplate(const QString& path, const ProgramTemplateParts& parts, QString& error);

// The output window's side: its settings into the template, and a template's settings into
// its boxes (the profile first, so that the other boxes hold that profile's lists).
TemplateOutput templateOutput(const TOutPut_form& form);
bool applyTemplateOutput(const WatermarkTemplate& t, TOutPut_form& form, QString& error);
// The project's output settings follow the window: what it shows now, then every change of a
// box, tick, destination or folder.
void followOutputSettings(TOutPut_form& form, Project& project);

// The menu commands: a file dialog, then the above; failures in a "Tips" message.
void saveTemplateCommand(QWidget* parent, const ProgramTemplateParts& parts);
void loadTemplateCommand(QWidget* parent, const ProgramTemplateParts& parts);

}  // namespace qv
