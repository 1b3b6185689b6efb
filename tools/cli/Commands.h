// The sub-commands of quorvel-cli. Each takes the arguments after its name and returns the exit
// status; errors that end a command are thrown as CliError.
#pragma once

#include "core/Effects.h"
#include "core/Template.h"

#include <QStringList>
#include <memory>

namespace qv::cli {

int probeCommand(const QStringList& args);
int optionsCommand(const QStringList& args);
int renderCommand(const QStringList& args);
int runCommand(const QStringList& args);
int reportCommand(const QStringList& args);
int checkCommand(const QStringList& args);
int frameCommand(const QStringList& args);
int sampleClipCommand(const QStringList& args);
int samplePictureCommand(const QStringList& args);

// Effects with the template's values and, when old film is asked for, the staged texture.
std::unique_ptr<VideoEffects> effectsFor(const WatermarkTemplate& t);

}  // namespace qv::cli
