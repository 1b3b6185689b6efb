// Opening files, folders, web and mail addresses with the desktop's handlers, and showing a file
// selected in the file manager.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

namespace qv {

class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // Opens a web or mail address ("mailto:") with the user's program for it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Opens a local file or folder with its usual program.
    virtual bool openPath(const QString& path) = 0;
    // Shows the folder of file in a new file manager window with the file selected.
    virtual bool showInFileManager(const QString& file) = 0;
};

// The freedesktop implementation: QDesktopServices, and org.freedesktop.FileManager1.ShowItems
// over the session bus; when no file manager answers there, the folder is opened instead.
class LinuxDesktopShell : public DesktopShell {
public:
    using UrlOpener = std::function<bool(const QUrl&)>;
    using ShowItemsCall = std::function<bool(const QUrl& file)>;
    // Both default to the real desktop; tests pass their own.
    explicit LinuxDesktopShell(UrlOpener opener = {}, ShowItemsCall showItems = {});

    bool openUrl(const QUrl& url) override;
    bool openPath(const QString& path) override;
    bool showInFileManager(const QString& file) override;

private:
    UrlOpener opener_;
    ShowItemsCall showItems_;
};

// For tests: records what would have been opened.
class FakeDesktopShell : public DesktopShell {
public:
    bool openUrl(const QUrl& url) override;
    bool openPath(const QString& path) override;
    bool showInFileManager(const QString& file) override;

    std::vector<QUrl> openedUrls;
    std::vector<QString> openedPaths;
    std::vector<QString> shownFiles;
    bool result = true;
};

}  // namespace qv
