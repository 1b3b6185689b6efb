// Waiting in window tests. GoogleTest does not see Qt Test's QTRY_ macros fail: they return from
// the function they are in, and the test passes. Assert on waitUntil instead.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace qv::test {

// Runs the event loop until done() holds or the time is up; whether it held.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace qv::test
