/*
 * Tests countStartDay against Settings kept in a temporary folder. Each new calendar day a start
 * happens on raises the stored count and records that day, and repeated starts on one day change
 * nothing. Once the count reaches the chosen interval, the call returns true and the count goes
 * back to zero.
 */
#include "app/DayCount.h"
#include "platform/Settings.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points both the user-data and program folders at a fresh temporary folder, so every Settings in
// a test reads and writes its files there and starts with none.
struct DayCountFixture : ::testing::Test {
    QTemporaryDir temp;
    qv::AppFolders folders;
    void SetUp() override
    {
        folders.userDataFolder = temp.path() + "/";
        folders.programFolder = temp.path() + "/";
    }
};

TEST_F(DayCountFixture, CountsStartDaysOverThreeDaysNotStarts)
{
    const qv::Settings settings(folders);  // interval choice 1: a week
    const QDate day1(2026, 12, 14);
    // The count rises only on a new day: both starts on day1 leave 1, the next day's two leave 2,
    // and the third day gives 3.
    const struct { QDate day; int count; } starts[] = {
        {day1, 1}, {day1, 1}, {day1.addDays(1), 2}, {day1.addDays(1), 2}, {day1.addDays(2), 3}};
    for (const auto& start : starts) {
        EXPECT_FALSE(qv::countStartDay(settings, start.day));
        EXPECT_EQ(settings.dateCount(), start.count) << start.day.toString().toStdString();
        EXPECT_EQ(settings.date(), start.day.toString("yyyy-MM-dd"));
    }
}

TEST_F(DayCountFixture, ReachingTheIntervalResetsTheCount)
{
    struct Case {
        int choice;
        int daysUntilDue;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 7}, Case{2, 30}, Case{-4, 30}}) {
        QFile::remove(folders.setupIniPath());
        const qv::Settings settings(folders);
        settings.setAutoupdata(c.choice);
        QDate day(2026, 1, 1);
        int due = 0;
        // For choice 1, days one to six return false and day seven returns true with due at 6, so
        // due + 1 matches the 7 expected.
        for (; due < 40; ++due, day = day.addDays(1))
            if (qv::countStartDay(settings, day)) break;
        EXPECT_EQ(due + 1, c.daysUntilDue) << c.choice;
        EXPECT_EQ(settings.dateCount(), 0) << c.choice;
        // The next day starts a new round.
        EXPECT_EQ(qv::countStartDay(settings, day.addDays(1)), c.daysUntilDue == 1);
    }
}

TEST_F(DayCountFixture, FirstStartWithoutSettingsWritesTodayAndOne)
{
    const qv::Settings settings(folders);
    EXPECT_FALSE(qv::countStartDay(settings, QDate(2026, 12, 16)));
    EXPECT_EQ(settings.date(), "2026-12-16");
    EXPECT_EQ(settings.dateCount(), 1);
}

}  // namespace
