// The count of days on which the program was started, kept in Setup.ini ("Date", "Date_count"),
// which decides when the automatic update check is due.
#pragma once

#include <QDate>

namespace qv {

class Settings;

// 1, 7 or 30 days for the update interval choice 0, 1 or anything else.
int updateIntervalDays(int choice);

// Counts today when it is not the day last counted, writing "Date" and "Date_count". When the
// count has reached the interval it is reset to 0 and true is returned: a check is due.
bool countStartDay(const Settings& settings, const QDate& today);

}  // namespace qv
