/*
 * Loads the engine module from dataFolder with dlopen, asks its qvengine_instance entry point for
 * the engine object and has that engine load its libraries from the same folder. Each failure
 * returns nullptr and, when a pointer was given, a reason in error.
 */
#include "app/EngineLoader.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace qv {

IEngine* loadEngineModule(const QString& dataFolder, QString* error)
{
    // Every failure goes through here, so error is written only when the caller passed a non-null
    // pointer.
    auto fail = [error](const QString& why) -> IEngine* {
        if (error) *error = why;
        return nullptr;
    };
    const QString path = QDir(dataFolder).filePath(QStringLiteral("libqvengine.so"));
    if (!QFileInfo::exists(path)) return fail(QStringLiteral("%1 is missing").arg(path));
    // The module stays loaded for the rest of the program's life: never dlclose'd.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return fail(QString::fromLocal8Bit(dlerror()));
    auto instance = reinterpret_cast<QvEngineInstanceFn>(dlsym(handle, "qvengine_instance"));
    if (!instance) return fail(QStringLiteral("%1 has no engine entry point").arg(path));
    IEngine* engine = instance();
    if (!engine || !engine->LoadLibraries(QFile::encodeName(dataFolder).toStdString()))
        return fail(QStringLiteral("the engine could not start its libraries"));
    return engine;
}

}  // namespace qv
