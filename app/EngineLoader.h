// Opens the engine module Data/libqvengine.so beside the program.
#pragma once

#include "engine/EngineApi.h"

#include <QString>

namespace qv {

// The engine of the module in dataFolder with its libraries loaded, or nullptr (error says why).
IEngine* loadEngineModule(const QString& dataFolder, QString* error = nullptr);

}  // namespace qv
