#include "platform/DesktopShell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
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
    call << QStringList{file.toString()} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

LinuxDesktopShell::LinuxDesktopShell(UrlOpener opener, ShowItemsCall showItems)
    : opener_(opener ? std::move(opener) : UrlOpener(&QDesktopServices::openUrl)),
      showItems_(showItems ? std::move(showItems) : ShowItemsCall(&showItemsOverDBus))
{
}

bool LinuxDesktopShell::openUrl(const QUrl& url) { return url.isValid() && opener_(url); }

bool LinuxDesktopShell::openPath(const QString& path)
{
    if (path.isEmpty()) return false;
    return opener_(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool LinuxDesktopShell::showInFileManager(const QString& file)
{
    const QFileInfo info(file);
    if (showItems_(QUrl::fromLocalFile(info.absoluteFilePath()))) return true;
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
