// The options window: every change saved at once, Reset All, and Cancel writing back what the
// window showed when it opened.
#include "output/OptionForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace qv;

// Each test gets its own temporary home, so the setup ini starts absent. Only the data folder is
// created; the program folder is used only as a path prefix.
class OptionFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        folders.programFolder = home.path() + "/program/";
        folders.userDataFolder = home.path() + "/data/";
        folders.fallbackFolder = home.path() + "/fallback/";
        QDir().mkpath(folders.userDataFolder);
    }

    // Reads a key from the ini's Setup group as stored on disk, giving an empty string when it is
    // absent.
    QString ini(const QString& key) const
    {
        return QSettings(folders.setupIniPath(), QSettings::IniFormat).value("Setup/" + key).toString();
    }
    void setIni(const QString& key, const QString& value) const
    {
        QSettings s(folders.setupIniPath(), QSettings::IniFormat);
        s.setValue("Setup/" + key, value);
    }

    // Clicks near the left edge at mid-height, where check boxes and radio buttons draw their
    // indicator.
    void clickLeft(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }

    QTemporaryDir home;
    AppFolders folders;
};

TEST_F(OptionFormTest, FirstStartShowsDefaultsWithoutWriting)
{
    Toption_form form{Settings(folders)};
    EXPECT_EQ(form.windowTitle(), "Option");
    QStringList items;
    for (int i = 0; i < form.ComboBox1->count(); ++i) items << form.ComboBox1->itemText(i);
    EXPECT_EQ(items, (QStringList{"No Action", "Exit", "Open Destination Folder",
                                  "Exit and Open Destinaltion Folder", "Restart Computer",
                                  "Shut Down"}));
    // Index 2 is "Open Destination Folder", and priority index 3 is the "Normal" button.
    EXPECT_EQ(form.afterDone(), 2);
    EXPECT_EQ(form.grpPriority->itemIndex(), 3);
    EXPECT_EQ(form.grpPriority->button(3)->text(), "Normal");
    EXPECT_EQ(form.Edit3->text(), folders.programFolder + "Complete.wav");
    EXPECT_TRUE(form.Edit3->isReadOnly());
    EXPECT_TRUE(form.Sound_complete->isChecked());
    EXPECT_TRUE(form.update_check->isChecked());
    EXPECT_EQ(form.ComboBox3->currentText(), "Every Week");
    // Showing defaults writes nothing; the ini appears only when a value changes.
    EXPECT_FALSE(QFile::exists(folders.setupIniPath()));
}

TEST_F(OptionFormTest, ReadsTheSavedValues)
{
    // Keys are written with the names the form reads, as they stand: "Updata", "Autoupdata".
    setIni("SoundFile", "/sounds/done.wav");
    setIni("ThreadMode", "5");
    setIni("Sound", "0");
    setIni("Updata", "0");
    setIni("Autoupdata", "2");
    Toption_form form{Settings(folders)};
    EXPECT_EQ(form.Edit3->text(), "/sounds/done.wav");
    EXPECT_EQ(form.grpPriority->itemIndex(), 5);
    EXPECT_FALSE(form.Sound_complete->isChecked());
    // With Sound at 0, the sound path and its browse button are disabled.
    EXPECT_FALSE(form.Edit3->isEnabled());
    EXPECT_FALSE(form.openfolderbutton->isEnabled());
    EXPECT_FALSE(form.update_check->isChecked());
    EXPECT_FALSE(form.ComboBox3->isEnabled());
    // The update interval keeps its saved index even while disabled.
    EXPECT_EQ(form.ComboBox3->currentIndex(), 2);
}

TEST_F(OptionFormTest, EveryChangeIsSavedAtOnce)
{
    Toption_form form{Settings(folders)};
    // Replaces the file dialog, so the click returns this path straight away.
    form.setSoundFileChooser([](QWidget*, const QString&) { return QString("/sounds/bell.wav"); });
    form.show();

    clickLeft(form.grpPriority->button(1));
    EXPECT_EQ(ini("ThreadMode"), "1");

    QTest::mouseClick(form.openfolderbutton, Qt::LeftButton);
    EXPECT_EQ(form.Edit3->text(), "/sounds/bell.wav");
    EXPECT_EQ(ini("SoundFile"), "/sounds/bell.wav");

    clickLeft(form.Sound_complete);
    EXPECT_EQ(ini("Sound"), "0");
    EXPECT_FALSE(form.Edit3->isEnabled());
    EXPECT_FALSE(form.openfolderbutton->isEnabled());
    EXPECT_EQ(ini("SoundFile"), "/sounds/bell.wav");  // the path stays saved

    clickLeft(form.update_check);
    EXPECT_EQ(ini("Updata"), "0");
    EXPECT_FALSE(form.ComboBox3->isEnabled());
    clickLeft(form.update_check);
    EXPECT_TRUE(form.ComboBox3->isEnabled());

    form.ComboBox3->setFocus();
    // "Every Week" sits at index 1, so Key_Up selects index 0, which is saved as "0".
    QTest::keyClick(form.ComboBox3, Qt::Key_Up);
    EXPECT_EQ(ini("Autoupdata"), "0");
}

TEST_F(OptionFormTest, CancelledSoundDialogKeepsThePath)
{
    Toption_form form{Settings(folders)};
    QString startedAt;
    form.setSoundFileChooser([&](QWidget*, const QString& start) {
        startedAt = start;
        return QString();
    });
    form.show();
    QTest::mouseClick(form.openfolderbutton, Qt::LeftButton);
    // The chooser starts from the shown path. An empty answer counts as cancelled: the text stays,
    // and SoundFile is never written.
    EXPECT_EQ(startedAt, folders.programFolder + "Complete.wav");
    EXPECT_EQ(form.Edit3->text(), folders.programFolder + "Complete.wav");
    EXPECT_TRUE(ini("SoundFile").isEmpty());
}

TEST_F(OptionFormTest, ResetAllChoosesNoActionAndLeavesTheUpdateSettings)
{
    setIni("SoundFile", "/sounds/done.wav");
    setIni("ThreadMode", "0");
    setIni("Sound", "0");
    setIni("Updata", "0");
    setIni("Autoupdata", "2");
    Toption_form form{Settings(folders)};
    form.show();
    // Reset All restores the after-done choice, sound and priority, and writes the defaults. The
    // update check and interval keep their saved "0" and "2".
    QTest::mouseClick(form.RESETALL_BUTTON, Qt::LeftButton);
    EXPECT_EQ(form.ComboBox1->currentText(), "No Action");
    EXPECT_EQ(form.Edit3->text(), folders.programFolder + "Complete.wav");
    EXPECT_EQ(form.grpPriority->itemIndex(), 3);
    EXPECT_TRUE(form.Sound_complete->isChecked());
    EXPECT_EQ(ini("SoundFile"), folders.programFolder + "Complete.wav");
    EXPECT_EQ(ini("ThreadMode"), "3");
    EXPECT_EQ(ini("Sound"), "1");
    EXPECT_FALSE(form.update_check->isChecked());
    EXPECT_EQ(ini("Updata"), "0");
    EXPECT_EQ(ini("Autoupdata"), "2");
}

TEST_F(OptionFormTest, CancelWritesTheOpeningValuesBack)
{
    setIni("ThreadMode", "4");
    Toption_form form{Settings(folders)};
    form.setSoundFileChooser([](QWidget*, const QString&) { return QString("/sounds/bell.wav"); });
    form.show();
    clickLeft(form.grpPriority->button(0));
    QTest::mouseClick(form.openfolderbutton, Qt::LeftButton);
    clickLeft(form.update_check);
    form.ComboBox1->setCurrentIndex(5);
    // Changes are already written before Cancel; the ini holds priority 0 at this point.
    ASSERT_EQ(ini("ThreadMode"), "0");

    QTest::mouseClick(form.CANCEL_BUTTON, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ini("ThreadMode"), "4");
    // Cancel writes the opening sound path even though it came from the default and was never
    // stored.
    EXPECT_EQ(ini("SoundFile"), folders.programFolder + "Complete.wav");
    EXPECT_EQ(ini("Updata"), "1");
    // The after-done choice returns to 2, its value when the window opened.
    EXPECT_EQ(form.afterDone(), 2);
    EXPECT_EQ(form.grpPriority->itemIndex(), 4);
}

TEST_F(OptionFormTest, OkKeepsTheChanges)
{
    Toption_form form{Settings(folders)};
    form.show();
    clickLeft(form.grpPriority->button(5));
    QTest::mouseClick(form.OK_BUTTON, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ini("ThreadMode"), "5");
    EXPECT_EQ(form.grpPriority->itemIndex(), 5);

    // The next opening remembers the new values.
    form.show();
    // Each showing takes a new snapshot. Cancel therefore restores 5, the value at this opening,
    // not the 3 from before OK.
    clickLeft(form.grpPriority->button(1));
    QTest::mouseClick(form.CANCEL_BUTTON, Qt::LeftButton);
    EXPECT_EQ(ini("ThreadMode"), "5");
}

TEST_F(OptionFormTest, AfterDoneAndCheckNowReachTheirListeners)
{
    Toption_form form{Settings(folders)};
    QSignalSpy afterDone(&form, &Toption_form::afterDoneChanged);
    QSignalSpy checkNow(&form, &Toption_form::checkNowRequested);
    form.show();
    form.ComboBox1->setFocus();
    // Key_Down moves from index 2 to 3, and the signal carries the new index.
    QTest::keyClick(form.ComboBox1, Qt::Key_Down);
    ASSERT_EQ(afterDone.count(), 1);
    EXPECT_EQ(afterDone.takeFirst().at(0).toInt(), 3);
    QTest::mouseClick(form.Button_now, Qt::LeftButton);
    EXPECT_EQ(checkNow.count(), 1);
    EXPECT_FALSE(QFile::exists(folders.setupIniPath()));  // the after-done choice is not saved
}

}  // namespace
