// Shortcuts as freedesktop desktop entries (".desktop" files): a program, a document or a web
// address under a given name in a folder such as the desktop or the applications menu.
#pragma once

#include <QString>
#include <vector>

namespace qv {

class ShortcutMaker {
public:
    virtual ~ShortcutMaker() = default;
    // Writes shortcutFile (must end in ".desktop") pointing at target: a program (started with
    // arguments, working folder its own folder), another local file, or a web/mail address.
    // The entry's name is the shortcut file's base name. False with *error on failure.
    virtual bool create(const QString& target, const QString& arguments,
                        const QString& description, const QString& shortcutFile,
                        QString* error = nullptr) = 0;
};

class DesktopEntryShortcutMaker : public ShortcutMaker {
public:
    bool create(const QString& target, const QString& arguments, const QString& description,
                const QString& shortcutFile, QString* error = nullptr) override;

    // The Exec value for a program and its arguments (already split), quoted so that no
    // character of a path can change what is started.
    static QString execLine(const QString& program, const QStringList& arguments);
};

class FakeShortcutMaker : public ShortcutMaker {
public:
    struct Made {
        QString target, arguments, description, shortcutFile;
    };
    bool create(const QString& target, const QString& arguments, const QString& description,
                const QString& shortcutFile, QString* error = nullptr) override;

    std::vector<Made> made;
    bool result = true;
};

}  // namespace qv
