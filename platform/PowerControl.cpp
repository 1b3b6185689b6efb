/*
 * Restarts or powers off the machine through logind. Both public methods pass a Manager method
 * name to one helper. The helper refuses when QV_TESTING is set, and otherwise sends a blocking
 * system-bus call, logging each refusal or error under qv.power.
 */
#include "platform/PowerControl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLoggingCategory>

namespace qv {
namespace {

Q_LOGGING_CATEGORY(lcPower, "qv.power")

bool callLogind(const char* method)
{
    if (!qEnvironmentVariableIsEmpty("QV_TESTING")) {
        qCWarning(lcPower) << "refusing" << method << "in the test environment";
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QString::fromLatin1(method));
    call << false;  // not interactive: no password dialog in the middle of the night
    // Waits at most 5000 ms; a timeout returns an error message and is reported as failure.
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCWarning(lcPower) << method << "failed:" << reply.errorMessage();
        return false;
    }
    // Any reply that is not an error counts as success.
    return true;
}

}  // namespace

bool LogindPowerControl::restart() { return callLogind("Reboot"); }

bool LogindPowerControl::powerOff() { return callLogind("PowerOff"); }

}  // namespace qv
