/*
 * Decides when the automatic update check is due by counting the distinct days the program starts,
 * stored in the settings.
 */
#include "app/DayCount.h"

#include "platform/Settings.h"

namespace qv {

int updateIntervalDays(int choice)
{
    switch (choice) {
    case 0: return 1;
    case 1: return 7;
    default: return 30;
    }
}

bool countStartDay(const Settings& settings, const QDate& today)
{
    const QString todayText = today.toString(QStringLiteral("yyyy-MM-dd"));
    int count = settings.dateCount();
    if (settings.date() != todayText) {
        ++count;
        settings.setDateCount(count);
        settings.setDate(todayText);
    }
    // With choice 1 the interval is 7 days. A new day that raises the count from 6 to 7 returns
    // true and sets the count back to 0.
    if (count < updateIntervalDays(settings.autoupdata())) return false;
    settings.setDateCount(0);
    return true;
}

}  // namespace qv
