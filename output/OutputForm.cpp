/*
 * Builds the "Output Process" dialog: a destination choice, an output profile with video and audio
 * combo boxes, a subtitle check and a progress panel with Start, Pause, Stop and Back buttons.
 * Choosing a profile refills the encoder, norm, size and rate boxes from the profile table, and
 * settings() gathers every control into one OutputSettings. The first showing after each close
 * resets the progress panel and re-enables the setting controls. activated_ guards this: done()
 * clears it, while merely hiding keeps it set. Folder browsing goes through FolderBrowseDialog, so
 * a chooser function can stand in for the platform dialog.
 */
#include "output/OutputForm.h"

#include "core/Profiles.h"
#include "platform/FolderChooser.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

FolderBrowseDialog::FolderBrowseDialog(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FolderBrowseDlg1"));
}

QString FolderBrowseDialog::execute(QWidget* parent, const QString& start) const
{
    // A set chooser_ replaces the platform dialog; either way, empty text means nothing was
    // chosen.
    return chooser_ ? chooser_(parent, start) : chooseFolderWithDialog(parent, start);
}

// session_ may be null; activateProgress checks it before use.
TOutPut_form::TOutPut_form(Settings settings, BatchSession* session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(std::move(settings)), session_(session)
{
    setObjectName(QStringLiteral("OutPut_form"));
    setWindowTitle(QStringLiteral("Output Process"));
    folderBrowser = new FolderBrowseDialog(this);

    auto* layout = new QVBoxLayout(this);
    // The build helpers both lay out the widgets and set the member pointers used by the
    // connections below, so they must all run first.
    layout->addWidget(buildDestination());
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel(QStringLiteral("Output Format :"), this));
    // The profile table is indexed by the same positions as this list, which profileChanged relies
    // on.
    profileBox = makeBox(QStringLiteral("ComboBox_format"), profileItems());
    formatRow->addWidget(profileBox, 1);
    layout->addLayout(formatRow);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(buildVideoBoxes());
    boxes->addWidget(buildAudioBoxes());
    layout->addLayout(boxes);
    subtitlesCheck = new QCheckBox(QStringLiteral("Subtitle (if have subtitle)"), this);
    subtitlesCheck->setObjectName(QStringLiteral("text_check"));
    // Subtitles are included by default.
    subtitlesCheck->setChecked(true);
    layout->addWidget(subtitlesCheck);
    layout->addWidget(buildProgress());

    // Connected after the box has selected index 0, so profileChanged does not run for it; the
    // other boxes keep the initial lists given in the build helpers.
    connect(profileBox, &QComboBox::currentIndexChanged, this,
            &TOutPut_form::profileChanged);
    connect(originalFoldersRadio, &QRadioButton::clicked, this, &TOutPut_form::destinationClicked);
    connect(newFolderRadio, &QRadioButton::clicked, this, &TOutPut_form::destinationClicked);
    connect(browseFolderButton, &QToolButton::clicked, this, &TOutPut_form::browseFolderClicked);
    connect(vbrCheck, &QCheckBox::clicked, this, &TOutPut_form::vbrClicked);
    connectRunControls();
    observeSession();

    // Fills the folder from settings_; browseFolderClicked is what writes a chosen folder back.
    folderEdit->setText(settings_.outputDir());
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QComboBox* TOutPut_form::makeBox(const QString& name, const QStringList& items)
{
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->addItems(items);
    // With an empty item list the box stays at -1, and settings() then reports -1 with empty text
    // for it.
    box->setCurrentIndex(0);
    return box;
}

QWidget* TOutPut_form::buildDestination()
{
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    originalFoldersRadio = new QRadioButton(QStringLiteral("Original Folder(s)"), group);
    originalFoldersRadio->setObjectName(QStringLiteral("RadioButton1"));
    newFolderRadio = new QRadioButton(QStringLiteral("To New Folder"), group);
    newFolderRadio->setObjectName(QStringLiteral("RadioButton2"));
    // The new-folder destination is the default, and destinationClicked enables the folder edit
    // and button to match.
    newFolderRadio->setChecked(true);
    folderEdit = new QLineEdit(group);
    folderEdit->setObjectName(QStringLiteral("Edit1"));
    browseFolderButton = new QToolButton(group);
    browseFolderButton->setObjectName(QStringLiteral("openfolderbutton"));
    browseFolderButton->setText(QStringLiteral("..."));
    browseFolderButton->setToolTip(QStringLiteral("Browse"));
    grid->addWidget(originalFoldersRadio, 0, 0);
    grid->addWidget(newFolderRadio, 0, 1);
    // The folder edit spans both radio columns, with the browse button in a third column.
    grid->addWidget(folderEdit, 1, 0, 1, 2);
    grid->addWidget(browseFolderButton, 1, 2);
    return group;
}

QWidget* TOutPut_form::buildVideoBoxes()
{
    auto* group = new QGroupBox(QStringLiteral("Video"), this);
    auto* form = new QFormLayout(group);
    // These are the lists before any profile is chosen; profileChanged replaces them later.
    frameSizeBox = makeBox(QStringLiteral("cboFrameSize"), standardFrameSizes());
    videoBitrateBox = makeBox(QStringLiteral("VideoBitrate"), videoBitrates());
    vbrCheck = new QCheckBox(QStringLiteral("VBR"), group);
    vbrCheck->setObjectName(QStringLiteral("VBR_CHECK"));
    videoEncoderBox = makeBox(QStringLiteral("Video_Encoder"), initialVideoEncoders());
    frameRateBox = makeBox(QStringLiteral("grpFrameRate"), frameRates());
    aspectRatioBox = makeBox(QStringLiteral("grpAspectRatio"), aspectRatios());
    normBox = makeBox(QStringLiteral("Norm"), defaultNorms());
    auto* bitrateRow = new QHBoxLayout;
    bitrateRow->addWidget(videoBitrateBox, 1);
    bitrateRow->addWidget(vbrCheck);
    form->addRow(QStringLiteral("Resolution:"), frameSizeBox);
    form->addRow(QStringLiteral("Bit Rate(Quality):"), bitrateRow);
    form->addRow(QStringLiteral("Encoder:"), videoEncoderBox);
    form->addRow(QStringLiteral("Frame Rate:"), frameRateBox);
    form->addRow(QStringLiteral("Aspect Ratio:"), aspectRatioBox);
    form->addRow(QStringLiteral("Norm:"), normBox);
    return group;
}

QWidget* TOutPut_form::buildAudioBoxes()
{
    auto* group = new QGroupBox(QStringLiteral("Audio"), this);
    auto* form = new QFormLayout(group);
    audioChannelsBox = makeBox(QStringLiteral("grpAudioChannels"), audioChannelChoices());
    audioEncoderBox = makeBox(QStringLiteral("Audio_Encoder"), initialAudioEncoders());
    audioBitrateBox = makeBox(QStringLiteral("AudioBitrate"), audioBitrates());
    sampleRateBox = makeBox(QStringLiteral("Audio_SampleRate"), sampleRates());
    volumeBox = makeBox(QStringLiteral("AudioVolume"), volumes());
    form->addRow(QStringLiteral("Channels:"), audioChannelsBox);
    form->addRow(QStringLiteral("Encoder:"), audioEncoderBox);
    form->addRow(QStringLiteral("Bit Rate(Kbps):"), audioBitrateBox);
    form->addRow(QStringLiteral("Sample Rate(Hz):"), sampleRateBox);
    form->addRow(QStringLiteral("Volume:"), volumeBox);
    return group;
}

QWidget* TOutPut_form::buildProgress()
{
    auto* panel = new QWidget(this);
    auto* grid = new QGridLayout(panel);
    auto makeGauge = [panel](const QString& name) {
        auto* gauge = new QProgressBar(panel);
        gauge->setObjectName(name);
        gauge->setRange(0, 100);
        gauge->setValue(0);
        // The format is literal text and does not follow the value; activateProgress writes it
        // again on each showing.
        gauge->setFormat(QStringLiteral("0 %"));
        return gauge;
    };
    auto makeLabel = [panel](const QString& name, const QString& text) {
        auto* label = new QLabel(text, panel);
        label->setObjectName(name);
        return label;
    };
    auto makeButton = [panel](const QString& name, const QString& text) {
        auto* button = new QPushButton(text, panel);
        button->setObjectName(name);
        button->setAutoDefault(false);
        return button;
    };
    fileProgressBar = makeGauge(QStringLiteral("Gauge"));
    batchProgressBar = makeGauge(QStringLiteral("Main_Gauge"));
    // A placeholder; activateProgress replaces it with the real file count.
    currentClipLabel = makeLabel(QStringLiteral("Label20"), QStringLiteral("Current Clip [1/1]:"));
    elapsedCaption = makeLabel(QStringLiteral("ElapsedCaption"), QStringLiteral("Elapsed time:"));
    elapsedLabel = makeLabel(QStringLiteral("Label16"), QStringLiteral("00:00:00"));
    elapsedCaption->hide();
    elapsedLabel->hide();
    remainingLabel = makeLabel(QStringLiteral("Label19"), QStringLiteral("00:00:00"));
    startButton = makeButton(QStringLiteral("run_button"), QStringLiteral("Start"));
    pauseButton = makeButton(QStringLiteral("pause"), QStringLiteral("Pause"));
    // Start and Pause share one place in the button row, so only one of them is shown at a time.
    pauseButton->hide();
    stopButton = makeButton(QStringLiteral("YCLButton2"), QStringLiteral("Stop"));
    backButton = makeButton(QStringLiteral("back_button"), QStringLiteral("Back"));
    backButton->setToolTip(QStringLiteral("Minimize to the notification area"));
    // activateProgress disables it again on every showing.
    backButton->setEnabled(false);

    grid->addWidget(currentClipLabel, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Current Progress:"), panel), 1, 0);
    grid->addWidget(fileProgressBar, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Total Progress:"), panel), 2, 0);
    grid->addWidget(batchProgressBar, 2, 1, 1, 3);
    grid->addWidget(elapsedCaption, 3, 0);
    grid->addWidget(elapsedLabel, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Remaining time:"), panel), 3, 2);
    grid->addWidget(remainingLabel, 3, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(backButton);
    buttons->addWidget(startButton);  // pause takes the same place while a batch runs
    buttons->addWidget(pauseButton);
    buttons->addWidget(stopButton);
    grid->addLayout(buttons, 4, 0, 1, 4);

    // The run clock is the session's; this one ends the batch once its last event is handled.
    endTimer = new QTimer(this);
    endTimer->setObjectName(QStringLiteral("Timer2"));
    // With a single shot of 1 ms, each start() fires once, after control returns to the event
    // loop.
    endTimer->setSingleShot(true);
    endTimer->setInterval(1);
    return panel;
}

QList<QComboBox*> TOutPut_form::settingBoxes() const
{
    // Lists all twelve combo boxes so activateSettings can enable them together.
    return {profileBox, frameSizeBox,  videoBitrateBox,     videoEncoderBox,
            frameRateBox,    aspectRatioBox, normBox,            audioChannelsBox,
            audioEncoderBox,   audioBitrateBox,   sampleRateBox, volumeBox};
}

void TOutPut_form::profileChanged(int index)
{
    // Ignores -1, sent while the box is cleared, and any index beyond the profile table.
    if (index < 0 || index >= ProfileCount) return;
    const OutputProfile& profile = outputProfile(index);
    auto refill = [](QComboBox* box, const QStringList& items, int selected) {
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(selected);
    };
    refill(videoEncoderBox, profile.videoEncoders, 0);
    refill(audioEncoderBox, profile.audioEncoders, 0);
    // The norm starts at the profile's own selection, unlike the encoders, which start at the
    // first item.
    refill(normBox, profile.norms, profile.normSelected);
    // Auto-only profiles get a single "Auto" for both size and rate. Only the size box is
    // disabled, and the early return skips re-enabling it.
    if (profile.sizes == ProfileSizes::AutoOnly) {
        refill(frameSizeBox, {QStringLiteral("Auto")}, 0);
        refill(frameRateBox, {QStringLiteral("Auto")}, 0);
        frameSizeBox->setEnabled(false);
        return;
    }
    // Any other profile gets the full frame-rate list back, reset to its first item.
    refill(frameRateBox, frameRates(), 0);
    if (profile.sizes == ProfileSizes::ThreeGpp)
        refill(frameSizeBox, threeGppFrameSizes(), threeGppSelectedSize());
    else
        refill(frameSizeBox, standardFrameSizes(), 0);
    // Undoes the disabling left behind by an earlier auto-only profile.
    frameSizeBox->setEnabled(true);
}

void TOutPut_form::destinationClicked()
{
    // The folder edit and its browse button are usable only while "To New Folder" is checked.
    const bool newFolder = newFolderRadio->isChecked();
    folderEdit->setEnabled(newFolder);
    browseFolderButton->setEnabled(newFolder);
}

void TOutPut_form::browseFolderClicked()
{
    // Browsing starts from the saved folder, not from the text typed in the edit.
    const QString chosen = folderBrowser->execute(this, settings_.outputDir());
    // A cancelled choice leaves both the edit and the saved folder unchanged.
    if (chosen.isEmpty()) return;
    folderEdit->setText(chosen);
    settings_.setOutputDir(chosen);
}

// While VBR is checked, the fixed bit rate box is disabled.
void TOutPut_form::vbrClicked() { videoBitrateBox->setEnabled(!vbrCheck->isChecked()); }

OutputSettings TOutPut_form::settings() const
{
    // Each box gives both its index and its text; an empty box gives -1 and empty text.
    auto choice = [](const QComboBox* box) { return BoxChoice{box->currentIndex(), box->currentText()}; };
    OutputSettings s;
    s.toNewFolder = newFolderRadio->isChecked();
    s.folder = folderEdit->text();
    // Only the profile's text is passed on, not its index.
    s.profileItem = profileBox->currentText();
    s.frameSize = choice(frameSizeBox);
    s.videoBitrate = choice(videoBitrateBox);
    s.videoEncoder = choice(videoEncoderBox);
    s.frameRate = choice(frameRateBox);
    s.aspectRatio = choice(aspectRatioBox);
    s.norm = choice(normBox);
    s.audioChannels = choice(audioChannelsBox);
    s.audioEncoder = choice(audioEncoderBox);
    s.audioBitrate = choice(audioBitrateBox);
    s.sampleRate = choice(sampleRateBox);
    s.volume = choice(volumeBox);
    s.vbr = vbrCheck->isChecked();
    s.subtitles = subtitlesCheck->isChecked();
    return s;
}

void TOutPut_form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows, such as a restore from the notification area, change nothing until done()
    // clears the flag.
    if (activated_) return;
    activated_ = true;
    activateProgress();
    activateSettings();
}

void TOutPut_form::closeEvent(QCloseEvent* event)
{
    // When closeRequest refuses, the event is ignored and the window stays open.
    if (!closeRequest()) {
        event->ignore();
        return;
    }
    event->accept();
    // Going through done() ends any modal loop and clears activated_ for the next showing.
    done(QDialog::Rejected);
}

// Hiding (as when the program goes to the notification area) keeps the window activated;
// only closing ends the showing.
void TOutPut_form::done(int result)
{
    // The flag is cleared after the base class has hidden the window.
    QDialog::done(result);
    activated_ = false;
}

void TOutPut_form::activateProgress()
{
    // No message pumping here: a close handled inside the showing would leave the modal loop
    // that follows running without a window.
    if (session_ && session_->state() == BatchSession::State::Idle) session_->flags().StopRequested = false;
    // Uses the host's file list when its callback is set, otherwise fileCount_; five files give
    // "Current Clip [1/5]: ".
    const int files = host_.files ? int(host_.files().size()) : fileCount_;
    currentClipLabel->setText(QStringLiteral("Current Clip [1/%1]: ").arg(files));
    elapsedLabel->setText(QStringLiteral("00:00:00"));
    remainingLabel->setText(QStringLiteral("00:00:00"));
    for (QProgressBar* gauge : {fileProgressBar, batchProgressBar}) {
        gauge->setValue(0);
        gauge->setFormat(QStringLiteral("0 %"));
    }
    // Every showing starts with Start visible, Pause hidden and Back disabled.
    startButton->show();
    pauseButton->hide();
    backButton->setEnabled(false);
}

void TOutPut_form::activateSettings()
{
    originalFoldersRadio->setEnabled(true);
    newFolderRadio->setEnabled(true);
    // Reapplies the enabled states that follow the destination radio.
    destinationClicked();
    // Every box is enabled first, and the bit rate box is then disabled again when VBR is checked;
    // the order of these two steps matters.
    for (QComboBox* box : settingBoxes()) box->setEnabled(true);
    videoBitrateBox->setEnabled(!vbrCheck->isChecked());
    vbrCheck->setToolTip(vbrHint());
    // The tooltip stays up for 5000 ms, i.e. five seconds.
    vbrCheck->setToolTipDuration(5000);
}

QString TOutPut_form::vbrHint()
{
    return QStringLiteral(
        "What is VBR:\n"
        "Variable bitrate (VBR) is a dynamic bitrate that used in video encoding. As opposed to\n"
        "constant bitrate (CBR), VBR files vary the amount of output data per time segment. VBR\n"
        "allows a higher bitrate (and therefore more storage space) to be allocated to the more\n"
        "complex segments of media files while less space is allocated to less complex segments.\n"
        "The average of these rates can be calculated to produce an average bitrate for the file.\n"
        "\n"
        "Advantages and disadvantages of VBR:\n"
        "The advantages of VBR are that it produces a better quality-to-space ratio compared to a\n"
        "CBR file of the same data.\n"
        "The disadvantages are that it may take more time to encode,as the process is more complex,\n"
        "and that some older hardware might not be compatible with VBR files.\n"
        "\n"
        "Help Me Choose:\n"
        "Video with longer film, complex scene or high-resolution please choose VBR.\n"
        "Short video or low-resolution video clip please do not choose VBR.");
}

}  // namespace qv
