/*
 * Builds the options dialog and keeps its controls and the Settings object in step. loadSettings
 * first fills the controls from settings_; only then does connectHandlers wire each control to
 * save its value at once, so loading writes nothing back. A priority clamped on load is therefore
 * not saved until the user changes it. showEvent takes a snapshot of the values shown, and Cancel
 * restores it through applyValues. That restore fires the same handlers, so the restored values
 * are saved again too. RadioGroup gives a row of radio buttons a list-like index.
 */
#include "output/OptionForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

RadioGroup::RadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // Button ids are the item positions 0..n-1, which is what itemIndex and setItemIndex work
        // with.
        group_->addButton(button, i);
        row->addWidget(button);
    }
    // idToggled fires both for the button turned off and for the one turned on; reporting only the
    // checked one makes a single click emit once.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) emit itemIndexChanged(id);
    });
}

int RadioGroup::itemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    // button() returns nullptr for an index not in the group, so an out-of-range index changes
    // nothing and keeps the current choice.
    if (QAbstractButton* b = group_->button(index)) b->setChecked(true);
}

QAbstractButton* RadioGroup::button(int index) const { return group_->button(index); }

namespace {

// The index of that item in ComboBox1's list.
constexpr int kDefaultAfterDone = 2;  // "Open Destination Folder"
// The index of "Normal" in the priority list.
constexpr int kNormalPriority = 3;

QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Without auto-default, pressing Enter in a field does not trigger these buttons.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

Toption_form::Toption_form(Settings settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(std::move(settings))
{
    setObjectName(QStringLiteral("option_form"));
    setWindowTitle(QStringLiteral("Option"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The item order is the afterDone index order used by afterDone, setAfterDone and
    // afterDoneChanged.
    ComboBox1->addItems({"No Action", "Exit", "Open Destination Folder",
                         "Exit and Open Destinaltion Folder", "Restart Computer", "Shut Down"});
    // loadSettings does not touch this box, so it keeps this default until setAfterDone or the
    // user changes it.
    ComboBox1->setCurrentIndex(kDefaultAfterDone);
    grpPriority = new RadioGroup(QStringLiteral("Thread Priority"),
                                 {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"}, this);
    grpPriority->setObjectName(QStringLiteral("grpPriority"));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    // The path changes only through openfolderbuttonClick, Reset All, Cancel or loading.
    Edit3->setReadOnly(true);
    openfolderbutton = new QToolButton(this);
    openfolderbutton->setObjectName(QStringLiteral("openfolderbutton"));
    openfolderbutton->setText(QStringLiteral("..."));
    Sound_complete = new QCheckBox(QStringLiteral("Play sound then the conversion finished."), this);
    Sound_complete->setObjectName(QStringLiteral("Sound_complete"));
    update_check = new QCheckBox(QStringLiteral("Check for updates automatically:"), this);
    update_check->setObjectName(QStringLiteral("update_check"));
    ComboBox3 = new QComboBox(this);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->addItems({"Every Day", "Every Week", "Every Month"});
    Button_now = makeButton(QStringLiteral("Button_now"), QStringLiteral("Check now"), this);
    RESETALL_BUTTON = makeButton(QStringLiteral("RESETALL_BUTTON"), QStringLiteral("Reset All"), this);
    OK_BUTTON = makeButton(QStringLiteral("OK_BUTTON"), QStringLiteral("OK"), this);
    CANCEL_BUTTON = makeButton(QStringLiteral("CANCEL_BUTTON"), QStringLiteral("Cancel"), this);

    auto* layout = new QVBoxLayout(this);
    auto* afterRow = new QHBoxLayout;
    afterRow->addWidget(new QLabel(QStringLiteral("After Done:"), this));
    afterRow->addWidget(ComboBox1, 1);
    layout->addLayout(afterRow);
    layout->addWidget(grpPriority);
    layout->addWidget(Sound_complete);
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(Edit3, 1);
    soundRow->addWidget(openfolderbutton);
    layout->addLayout(soundRow);
    auto* updateRow = new QHBoxLayout;
    updateRow->addWidget(update_check);
    updateRow->addWidget(ComboBox3, 1);
    updateRow->addWidget(Button_now);
    layout->addLayout(updateRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RESETALL_BUTTON);
    buttons->addStretch(1);
    buttons->addWidget(OK_BUTTON);
    buttons->addWidget(CANCEL_BUTTON);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    loadSettings();
    connectHandlers();
}

void Toption_form::loadSettings()
{
    Edit3->setText(settings_.soundFile());
    const int mode = settings_.threadMode();
    // Values above 5 fall back to Normal. A negative value goes to setItemIndex, which ignores it
    // and leaves no button checked.
    grpPriority->setItemIndex(mode <= 5 ? mode : kNormalPriority);
    Sound_complete->setChecked(settings_.sound());
    update_check->setChecked(settings_.updata());
    const int interval = settings_.autoupdata();
    // An interval outside the list, e.g. 7, falls back to 1, "Every Week".
    ComboBox3->setCurrentIndex(interval >= 0 && interval < ComboBox3->count() ? interval : 1);
    // The toggled handlers are not connected yet, so the enabled states are set by hand to match
    // the loaded checks.
    followSoundCheck();
    followUpdateCheck();
}

void Toption_form::connectHandlers()
{
    // Connected straight to the afterDoneChanged signal, which passes the index on to the main
    // window.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &Toption_form::afterDoneChanged);
    connect(grpPriority, &RadioGroup::itemIndexChanged, this,
            [this](int index) { settings_.setThreadMode(index); });
    connect(Edit3, &QLineEdit::textChanged, this,
            [this](const QString& file) { settings_.setSoundFile(file); });
    connect(openfolderbutton, &QToolButton::clicked, this, &Toption_form::openfolderbuttonClick);
    connect(Sound_complete, &QCheckBox::toggled, this, [this](bool on) {
        // The enabled states are refreshed before the new value is saved.
        followSoundCheck();
        settings_.setSound(on);
    });
    connect(update_check, &QCheckBox::toggled, this, [this](bool on) {
        followUpdateCheck();
        settings_.setUpdata(on);
    });
    connect(ComboBox3, &QComboBox::currentIndexChanged, this,
            [this](int index) { settings_.setAutoupdata(index); });
    connect(Button_now, &QPushButton::clicked, this, &Toption_form::checkNowRequested);
    connect(RESETALL_BUTTON, &QPushButton::clicked, this, &Toption_form::RESETALL_BUTTONClick);
    connect(OK_BUTTON, &QPushButton::clicked, this, &Toption_form::OK_BUTTONClick);
    connect(CANCEL_BUTTON, &QPushButton::clicked, this, &Toption_form::CANCEL_BUTTONClick);
}

void Toption_form::followSoundCheck()
{
    Edit3->setEnabled(Sound_complete->isChecked());
    openfolderbutton->setEnabled(Sound_complete->isChecked());
}

void Toption_form::followUpdateCheck() { ComboBox3->setEnabled(update_check->isChecked()); }

int Toption_form::afterDone() const { return ComboBox1->currentIndex(); }

void Toption_form::setAfterDone(int index) { ComboBox1->setCurrentIndex(index); }

void Toption_form::openfolderbuttonClick()
{
    QString chosen;
    // A chooser set by setSoundFileChooser takes the place of the file dialog.
    if (soundChooser_)
        chosen = soundChooser_(this, Edit3->text());
    else
        chosen = QFileDialog::getOpenFileName(this, QString(), Edit3->text(),
                                              QStringLiteral("Wave File (*.wav)"));
    // An empty answer means cancelled and keeps the old path. A new path fires textChanged, which
    // saves it.
    if (!chosen.isEmpty()) Edit3->setText(chosen);
}

Toption_form::Values Toption_form::currentValues() const
{
    // The values follow the field order of Values, because aggregate initialisation matches them
    // by position.
    return {ComboBox1->currentIndex(), grpPriority->itemIndex(), Edit3->text(),
            Sound_complete->isChecked(), update_check->isChecked(), ComboBox3->currentIndex()};
}

// Each setter fires its connected handler, so restored values are saved at once and a changed
// ComboBox1 emits afterDoneChanged.
void Toption_form::applyValues(const Values& values)
{
    ComboBox1->setCurrentIndex(values.afterDone);
    grpPriority->setItemIndex(values.priority);
    Edit3->setText(values.soundFile);
    Sound_complete->setChecked(values.sound);
    update_check->setChecked(values.update);
    ComboBox3->setCurrentIndex(values.interval);
}

void Toption_form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, e.g. a restore after minimising;
    // skipping them keeps the snapshot taken when the program opened the dialog.
    if (!event->spontaneous()) remembered_ = currentValues();
}

// Changes only four controls; the update check and its interval stay as they are. After-done goes
// to 0, "No Action", not to the constructor's default of 2. Each change is saved through the
// handlers.
void Toption_form::RESETALL_BUTTONClick()
{
    ComboBox1->setCurrentIndex(0);
    Edit3->setText(settings_.defaultSoundFile());
    grpPriority->setItemIndex(kNormalPriority);
    Sound_complete->setChecked(true);
}

// Nothing is left to save, because every change was saved as it happened.
void Toption_form::OK_BUTTONClick() { accept(); }

void Toption_form::CANCEL_BUTTONClick()
{
    // Restores the snapshot first, so its values are saved again before the dialog closes.
    applyValues(remembered_);
    reject();
}

}  // namespace qv
