/*
 * Opens addresses, paths and file-manager views on the desktop. LinuxDesktopShell sends every open
 * through one opener function and every show-items request through one bus function, and uses the
 * real desktop for either one the constructor gets empty. showInFileManager asks the bus first and
 * falls back to opening the file's folder through the same opener. FakeDesktopShell adds each
 * request to a list and returns its shared result.
 */
#include "platform/DesktopShell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>

namespace qv {
namespace {

bool showItemsOverDBus(const QUrl& file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is sent empty here.
    call << QStringList{file.toString()} << QString();
    // Blocks for at most 3000 ms. Any reply other than a normal method return, including an error
    // or a timeout, counts as no file manager answering.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Inside the test environment (QV_TESTING) a program started by a test never opens anything:
// the address is appended to the file named by QV_OPEN_LOG, when there is one, for the test.
bool openOrRecord(const QUrl& url)
{
    if (qEnvironmentVariableIsEmpty("QV_TESTING")) return QDesktopServices::openUrl(url);
    QFile log(qEnvironmentVariable("QV_OPEN_LOG"));
    // With no log file named, or one that cannot be opened, the open is reported as failed, the
    // same as a desktop with no handler.
    if (log.fileName().isEmpty() || !log.open(QIODevice::Append)) return false;
    log.write(url.toEncoded() + '\n');
    return true;
}

}  // namespace

LinuxDesktopShell::LinuxDesktopShell(UrlOpener opener, ShowItemsCall showItems)
    : opener_(opener ? std::move(opener) : UrlOpener(&openOrRecord)),
      showItems_(showItems ? std::move(showItems) : ShowItemsCall(&showItemsOverDBus))
{
}

// An invalid URL is rejected before the opener is called.
bool LinuxDesktopShell::openUrl(const QUrl& url) { return url.isValid() && opener_(url); }

bool LinuxDesktopShell::openPath(const QString& path)
{
    if (path.isEmpty()) return false;
    // A relative path is made absolute against the current working folder before it becomes a
    // file: URL.
    return opener_(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool LinuxDesktopShell::showInFileManager(const QString& file)
{
    const QFileInfo info(file);
    if (showItems_(QUrl::fromLocalFile(info.absoluteFilePath()))) return true;
    // absolutePath() is the containing folder; for /home/a/b.txt it opens /home/a.
    return openPath(info.absolutePath());
}

bool FakeDesktopShell::openUrl(const QUrl& url)
{
    openedUrls.push_back(url);
    return result;
}

bool FakeDesktopShell::openPath(const QString& path)
{
    openedPaths.push_back(path);
    return result;
}

bool FakeDesktopShell::showInFileManager(const QString& file)
{
    shownFiles.push_back(file);
    return result;
}

}  // namespace qv
