// The sub-commands of quorvel-cli. Each takes the arguments after its name and returns the exit
// status; errors that end a command are thrown as CliError.
#pragma once

#include "core/Project.h"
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

// The template as the one snapshot a command draws (the job does not change while it runs).
SnapshotPtr snapshotOf(const WatermarkTemplate& t);
// Opens the texture staged beside the program for a drawer's old film.
SnapshotDrawer::TextureOpener textureOpener();
// Builds the drawer's layers; a usage error when old film is asked for without its texture.
void prepareDrawer(SnapshotDrawer& drawer, const SnapshotPtr& snapshot);

}  // namespace qv::cli
