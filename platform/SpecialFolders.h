// The user's special folders: documents, the applications menu (the Start-menu programs folder
// of other systems) and the desktop.
#pragma once

#include <QString>

namespace qv {

class SpecialFolders {
public:
    virtual ~SpecialFolders() = default;
    virtual QString documents() const = 0;
    virtual QString startMenuPrograms() const = 0;  // where menu entries (.desktop) live
    virtual QString desktop() const = 0;
};

class LinuxSpecialFolders : public SpecialFolders {
public:
    QString documents() const override;
    QString startMenuPrograms() const override;
    QString desktop() const override;
};

class FakeSpecialFolders : public SpecialFolders {
public:
    QString documents() const override { return documentsFolder; }
    QString startMenuPrograms() const override { return startMenuFolder; }
    QString desktop() const override { return desktopFolder; }

    QString documentsFolder;
    QString startMenuFolder;
    QString desktopFolder;
};

}  // namespace qv
