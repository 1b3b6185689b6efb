// The output window driven as a user would: profile choices rebuild the boxes, the folder
// controls follow the radio buttons, and only the browse button saves the folder.
#include "core/Profiles.h"
#include "output/OutputForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace qv;

// Collects a combo box's item texts in order, for comparing with expected lists.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

class OutputFormTest : public ::testing::Test {
protected:
    // Creates data/OutputVideo, which becomes the default output folder when no folder is saved.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        folders.programFolder = home.path() + "/program/";
        folders.userDataFolder = home.path() + "/data/";
        folders.fallbackFolder = home.path() + "/fallback/";
        QDir().mkpath(folders.programFolder);
        QDir().mkpath(folders.userDataFolder + "OutputVideo");
    }

    QString iniValue(const QString& key) const
    {
        return QSettings(folders.setupIniPath(), QSettings::IniFormat).value("Setup/" + key).toString();
    }

    void clickLeft(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }

    QTemporaryDir home;
    AppFolders folders;
};

TEST_F(OutputFormTest, StartsWithTheBuiltInListsAndStates)
{
    TOutPut_form form{Settings(folders)};
    EXPECT_EQ(form.windowTitle(), "Output Process");
    // Twelve setting boxes, each checked for its startup items and for selecting its first item.
    const std::pair<const char*, QStringList> boxes[] = {
        {"ComboBox_format", profileItems()},
        {"cboFrameSize", standardFrameSizes()},
        {"VideoBitrate", videoBitrates()},
        {"Video_Encoder", {"Auto", "DivX", "XviD", "H264", "MPEG4"}},
        {"grpFrameRate", {"Keep Original", "10", "12", "15", "23.97", "25", "29.97", "30"}},
        {"grpAspectRatio", {"Auto", "4:3", "16:9", "37:20", "47:20"}},
        {"Norm", {"Auto", "PAL", "NTSC"}},
        {"grpAudioChannels", {"Keep Original", "Mono", "Stereo", "5.1 Channel Surround"}},
        {"Audio_Encoder", {"Auto", "AAC", "AC3", "FLAC", "MP3"}},
        {"AudioBitrate", {"Smart Fit", "16", "32", "64", "80", "96", "128", "160", "192", "256",
                          "320", "360", "400", "480"}},
        {"Audio_SampleRate", {"Keep Original", "8000", "11025", "22050", "44100", "48000"}},
        {"AudioVolume", {"Keep Original", "255", "225", "200", "180", "150", "100", "50", "0"}},
    };
    for (const auto& [name, items] : boxes) {
        auto* box = form.findChild<QComboBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_EQ(itemsOf(box), items) << name;
        EXPECT_EQ(box->currentIndex(), 0) << name;
    }
    EXPECT_EQ(form.profileBox->currentText(), "AVI  (*.avi) Audio Video Interleaved");
    // The frame size and video bitrate lists come from shared tables; these checks pin their
    // length and one entry.
    EXPECT_EQ(form.frameSizeBox->count(), 21);
    EXPECT_EQ(form.videoBitrateBox->itemText(26), "50000");
    EXPECT_FALSE(form.originalFoldersRadio->isChecked());
    EXPECT_TRUE(form.newFolderRadio->isChecked());
    EXPECT_FALSE(form.vbrCheck->isChecked());
    EXPECT_TRUE(form.subtitlesCheck->isChecked());
    EXPECT_EQ(form.subtitlesCheck->text(), "Subtitle (if have subtitle)");
    EXPECT_NE(form.findChild<QObject*>("FolderBrowseDlg1"), nullptr);

    // The run controls keep their names as object names.
    auto* gauge = form.findChild<QProgressBar*>("Gauge");
    auto* mainGauge = form.findChild<QProgressBar*>("Main_Gauge");
    auto* clip = form.findChild<QLabel*>("Label20");
    auto* elapsed = form.findChild<QLabel*>("Label16");
    auto* remaining = form.findChild<QLabel*>("Label19");
    auto* run = form.findChild<QPushButton*>("run_button");
    auto* pause = form.findChild<QPushButton*>("pause");
    auto* stop = form.findChild<QPushButton*>("YCLButton2");
    auto* back = form.findChild<QPushButton*>("back_button");
    auto* endTimer = form.findChild<QTimer*>("Timer2");
    for (QObject* o : std::initializer_list<QObject*>{gauge, mainGauge, clip, elapsed, remaining, run, pause, stop,
                                                      back, endTimer})
        ASSERT_NE(o, nullptr);
    EXPECT_EQ(gauge, form.fileProgressBar);
    EXPECT_EQ(mainGauge, form.batchProgressBar);
    EXPECT_EQ(clip, form.currentClipLabel);
    EXPECT_EQ(elapsed, form.elapsedLabel);
    EXPECT_EQ(remaining, form.remainingLabel);
    EXPECT_EQ(run, form.startButton);
    EXPECT_EQ(pause, form.pauseButton);
    EXPECT_EQ(stop, form.stopButton);
    EXPECT_EQ(back, form.backButton);
    EXPECT_EQ(gauge->value(), 0);
    EXPECT_EQ(gauge->text(), "0 %");
    EXPECT_EQ(mainGauge->text(), "0 %");
    EXPECT_EQ(clip->text(), "Current Clip [1/1]:");
    EXPECT_TRUE(elapsed->isHidden());
    EXPECT_EQ(elapsed->text(), "00:00:00");
    EXPECT_EQ(remaining->text(), "00:00:00");
    EXPECT_EQ(run->text(), "Start");
    EXPECT_FALSE(run->isHidden());
    EXPECT_TRUE(pause->isHidden());
    EXPECT_EQ(stop->text(), "Stop");
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(endTimer->isActive());
    // The end timer exists but is idle, with a 1 ms interval.
    EXPECT_EQ(endTimer->interval(), 1);
    // The run clock is the batch session's.
    BatchSession session{{}};
    auto* clock = session.findChild<QTimer*>("Timer1");
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->isActive());
    EXPECT_EQ(clock->interval(), 1000);
}

// What each setting box should hold after the given profile is chosen.
struct Rebuild {
    int profile;
    QStringList video, audio, norms;
    QString norm;
    QString size;  // selected size; "Auto" for the disc profiles
    int sizeCount;
};

TEST_F(OutputFormTest, EveryProfileRebuildsTheBoxesFromTheKeyboard)
{
    const QStringList autoPalNtsc{"Auto", "PAL", "NTSC"};
    // The rows follow the profile order after AVI, since each one is reached with one Key_Down;
    // the ASSERT below ties each row to its index. The VCD and DVD rows offer only PAL and NTSC, a
    // single disabled "Auto" size, and a single "Auto" frame rate.
    const Rebuild rows[] = {
        {ProfileMpg, {"Auto", "MPEG1VIDEO", "MPEG2VIDEO"}, {"Auto"}, autoPalNtsc, "NTSC", "Keep Original", 21},
        {ProfileMp4, {"Auto", "MPEG4", "H264"}, {"Auto", "AAC", "AC3", "MP3"}, autoPalNtsc, "Auto", "Keep Original", 21},
        {ProfileWmv, {"Auto", "WMV1", "WMV2", "WMV3"}, {"Auto", "WMAV1", "WMAV2"}, autoPalNtsc, "Auto", "Keep Original", 21},
        {ProfileMkv, {"Auto", "H264", "AVC1"}, {"Auto", "AAC", "AC3"}, autoPalNtsc, "Auto", "Keep Original", 21},
        {ProfileMov, {"Auto", "MPEG4", "H264"}, {"Auto", "AAC", "AC3", "MP3"}, autoPalNtsc, "Auto", "Keep Original", 21},
        {ProfileRm, {"Auto", "RV10", "RV20"}, {"Auto"}, autoPalNtsc, "Auto", "Keep Original", 21},
        {Profile3gp, {"Auto", "H263"}, {"Auto"}, autoPalNtsc, "Auto", "176x144", 4},
        {ProfileFlv, {"Auto", "FLV"}, {"Auto", "AAC", "MP3"}, autoPalNtsc, "Auto", "Keep Original", 21},
        {ProfileSwf, {"Auto", "FLV"}, {"Auto", "MP3"}, autoPalNtsc, "Auto", "Keep Original", 21},
        {ProfileVcd, {"Auto"}, {"Auto"}, {"PAL", "NTSC"}, "NTSC", "Auto", 1},
        {ProfileDvd, {"Auto"}, {"Auto"}, {"PAL", "NTSC"}, "NTSC", "Auto", 1},
    };
    TOutPut_form form{Settings(folders)};
    form.show();
    form.profileBox->setFocus();
    for (const Rebuild& row : rows) {
        // Leave the rebuilt boxes away from their first items to see them reset.
        form.videoEncoderBox->setCurrentIndex(form.videoEncoderBox->count() - 1);
        form.frameRateBox->setCurrentIndex(form.frameRateBox->count() - 1);
        form.frameSizeBox->setCurrentIndex(form.frameSizeBox->count() - 1);
        QTest::keyClick(form.profileBox, Qt::Key_Down);
        ASSERT_EQ(form.profileBox->currentIndex(), row.profile);
        const QString p = form.profileBox->currentText();
        EXPECT_EQ(itemsOf(form.videoEncoderBox), row.video) << p.toStdString();
        EXPECT_EQ(form.videoEncoderBox->currentIndex(), 0) << p.toStdString();
        EXPECT_EQ(itemsOf(form.audioEncoderBox), row.audio) << p.toStdString();
        EXPECT_EQ(itemsOf(form.normBox), row.norms) << p.toStdString();
        EXPECT_EQ(form.normBox->currentText(), row.norm) << p.toStdString();
        EXPECT_EQ(form.frameSizeBox->currentText(), row.size) << p.toStdString();
        EXPECT_EQ(form.frameSizeBox->count(), row.sizeCount) << p.toStdString();
        // Only the disc profiles select "Auto" as their size, so that text marks them here.
        const bool disc = row.size == "Auto";
        EXPECT_EQ(form.frameSizeBox->isEnabled(), !disc) << p.toStdString();
        EXPECT_EQ(itemsOf(form.frameRateBox), disc ? QStringList{"Auto"} : frameRates()) << p.toStdString();
        EXPECT_EQ(form.frameRateBox->currentIndex(), 0) << p.toStdString();
    }
}

TEST_F(OutputFormTest, LeavingThreeGppBringsBackTheStandardSizes)
{
    TOutPut_form form{Settings(folders)};
    // Changing the index in code rebuilds the boxes just as the keyboard does.
    form.profileBox->setCurrentIndex(Profile3gp);
    EXPECT_EQ(itemsOf(form.frameSizeBox), (QStringList{"128x96", "176x144", "352x288", "704x576"}));
    EXPECT_EQ(form.frameSizeBox->currentText(), "176x144");
    form.profileBox->setCurrentIndex(ProfileDvd);
    // Passing through DVD disables the size box; choosing AVI must re-enable it and restore the
    // standard list.
    form.profileBox->setCurrentIndex(ProfileAvi);
    EXPECT_EQ(itemsOf(form.frameSizeBox), standardFrameSizes());
    EXPECT_EQ(form.frameSizeBox->currentText(), "Keep Original");
    EXPECT_TRUE(form.frameSizeBox->isEnabled());
    // The rebuilt AVI encoder lists are the profile's own, not the lists checked at startup.
    EXPECT_EQ(itemsOf(form.videoEncoderBox), (QStringList{"Auto", "DivX", "XviD", "MPEG4", "H264"}));
    EXPECT_EQ(itemsOf(form.audioEncoderBox), (QStringList{"Auto", "MP3"}));
}

TEST_F(OutputFormTest, OriginalFolderDisablesTheFolderControls)
{
    TOutPut_form form{Settings(folders)};
    form.show();
    // Choosing original folders disables both the folder text and its browse button; the
    // new-folder radio enables them again.
    clickLeft(form.originalFoldersRadio);
    ASSERT_TRUE(form.originalFoldersRadio->isChecked());
    EXPECT_FALSE(form.folderEdit->isEnabled());
    EXPECT_FALSE(form.browseFolderButton->isEnabled());
    clickLeft(form.newFolderRadio);
    ASSERT_TRUE(form.newFolderRadio->isChecked());
    EXPECT_TRUE(form.folderEdit->isEnabled());
    EXPECT_TRUE(form.browseFolderButton->isEnabled());
}

TEST_F(OutputFormTest, VbrDisablesTheVideoBitrate)
{
    TOutPut_form form{Settings(folders)};
    form.show();
    // Checking VBR disables the video bitrate box, and unchecking it enables the box again.
    clickLeft(form.vbrCheck);
    ASSERT_TRUE(form.vbrCheck->isChecked());
    EXPECT_FALSE(form.videoBitrateBox->isEnabled());
    clickLeft(form.vbrCheck);
    EXPECT_TRUE(form.videoBitrateBox->isEnabled());
}

TEST_F(OutputFormTest, OnlyTheBrowseButtonSavesTheFolder)
{
    // Stores the folder in the ini first, so the form opens showing it.
    Settings(folders).setOutputDir(home.path() + "/before");
    TOutPut_form form{Settings(folders)};
    EXPECT_EQ(form.folderEdit->text(), home.path() + "/before");
    form.show();

    // The typed text is appended after the existing path, giving ".../before/typed"; typing alone
    // writes nothing.
    QTest::keyClicks(form.folderEdit, "/typed");
    EXPECT_EQ(iniValue("OutputDIR"), home.path() + "/before");

    QString startedAt;
    QString answer;
    form.folderBrowser->setChooser([&](QWidget*, const QString& start) {
        startedAt = start;
        return answer;
    });
    QTest::mouseClick(form.browseFolderButton, Qt::LeftButton);  // cancelled
    // The browser starts from the saved folder, not from the text in the edit box.
    EXPECT_EQ(startedAt, home.path() + "/before");
    EXPECT_EQ(iniValue("OutputDIR"), home.path() + "/before");
    EXPECT_EQ(form.folderEdit->text(), home.path() + "/before/typed");

    answer = home.path() + "/chosen";
    // A chosen folder replaces the text and is stored as OutputDIR.
    QTest::mouseClick(form.browseFolderButton, Qt::LeftButton);
    EXPECT_EQ(form.folderEdit->text(), answer);
    EXPECT_EQ(iniValue("OutputDIR"), answer);
}

TEST_F(OutputFormTest, DefaultFolderWithoutSetting)
{
    {
        TOutPut_form form{Settings(folders)};
        EXPECT_EQ(QDir::cleanPath(form.folderEdit->text()), QDir::cleanPath(folders.userDataFolder + "OutputVideo"));
    }
    QDir(folders.userDataFolder + "OutputVideo").removeRecursively();
    TOutPut_form form{Settings(folders)};
    // Without that folder, the program folder is shown instead, and nothing is saved.
    EXPECT_EQ(form.folderEdit->text(), folders.programFolder);
    EXPECT_TRUE(iniValue("OutputDIR").isEmpty());
}

TEST_F(OutputFormTest, ActivationEnablesTheSettingsAndResetsProgress)
{
    // The form's state is disturbed before showing, so the checks below can see what activation
    // resets.
    TOutPut_form form{Settings(folders)};
    form.originalFoldersRadio->setChecked(true);
    form.vbrCheck->setChecked(true);
    for (QComboBox* box : form.settingBoxes()) box->setEnabled(false);
    form.fileProgressBar->setValue(40);
    form.fileProgressBar->setFormat("40 %");
    form.pauseButton->show();
    form.startButton->hide();
    form.setFileCount(3);
    form.show();

    ASSERT_EQ(form.settingBoxes().size(), 12);
    // Every box is enabled except the video bitrate, which stays off because VBR is checked.
    for (QComboBox* box : form.settingBoxes())
        EXPECT_EQ(box->isEnabled(), box != form.videoBitrateBox) << box->objectName().toStdString();
    // The folder controls stay disabled because original folders is still chosen.
    EXPECT_FALSE(form.folderEdit->isEnabled());
    EXPECT_FALSE(form.browseFolderButton->isEnabled());
    EXPECT_TRUE(form.vbrCheck->toolTip().startsWith("What is VBR:\nVariable bitrate (VBR)"));
    EXPECT_TRUE(form.vbrCheck->toolTip().endsWith("please do not choose VBR."));
    EXPECT_EQ(form.fileProgressBar->value(), 0);
    EXPECT_EQ(form.fileProgressBar->text(), "0 %");
    // The count given to setFileCount appears as the total: "[1/3]".
    EXPECT_EQ(form.currentClipLabel->text(), "Current Clip [1/3]: ");
    EXPECT_TRUE(form.pauseButton->isHidden());
    EXPECT_FALSE(form.startButton->isHidden());

    // Once per showing: changes made while shown stay until it is shown again.
    form.videoEncoderBox->setEnabled(false);
    form.hide();
    form.show();
    // Hiding and showing again does not activate the window a second time; closing it or rejecting
    // it does.
    EXPECT_FALSE(form.videoEncoderBox->isEnabled());
    form.close();
    form.show();
    EXPECT_TRUE(form.videoEncoderBox->isEnabled());
    form.videoEncoderBox->setEnabled(false);
    form.reject();
    EXPECT_FALSE(form.activated());
    form.show();
    EXPECT_TRUE(form.videoEncoderBox->isEnabled());
}

TEST_F(OutputFormTest, SettingsFeedTheOptionBuilder)
{
    // An encoder query with no default guess and "aac" as the AAC encoder name, so the options do
    // not depend on the engine.
    class NoEncoders : public EncoderQuery {
        std::string GuessDefaultEncoder(const std::string&, const std::string&) override { return {}; }
        std::string AacEncoderName() override { return "aac"; }
    } encoders;
    TOutPut_form form{Settings(folders)};
    form.folderEdit->setText("/videos");
    // VCD selects NTSC at index 1 and the "Auto" size. The new-folder radio is still on from
    // startup, so toNewFolder is true.
    form.profileBox->setCurrentIndex(ProfileVcd);
    form.subtitlesCheck->setChecked(false);
    const OutputSettings s = form.settings();
    EXPECT_EQ(s.norm.index, 1);
    EXPECT_EQ(s.norm.text, "NTSC");
    EXPECT_EQ(s.frameSize.text, "Auto");
    EXPECT_TRUE(s.toNewFolder);

    TList_item clip;
    clip.FileName = "/media/clip.avi";
    clip.Width = 320;
    clip.Height = 240;
    clip.VideoBitRateText = "1000";
    clip.AudioBitRateText = "128";
    clip.FrameRateText = "25";
    BuildEnvironment env;
    env.encoders = &encoders;
    // The builder sees no existing file at the output path.
    env.fileExists = [](const QString&) { return false; };
    const TOutputOptions out = BuildOutputOptions(s, clip, env);
    // The output goes in the chosen folder, named from the clip's base name with "_(new)_ntsc_vcd"
    // and the .mpg extension.
    EXPECT_EQ(out.FileName, "/videos/clip_(new)_ntsc_vcd.mpg");
    // The options carry the clip's 1000k video rate, the NTSC VCD target, the 320/240 aspect
    // (1.33333333333333), two channels at 44100 Hz, and -sn because subtitles are unchecked.
    EXPECT_EQ(out.Options, " -b:v 1000k -target ntsc-vcd -aspect 1.33333333333333 -ac 2 -ar 44100 -sn");
}

}  // namespace
