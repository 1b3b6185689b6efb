// The options window: what to do after a batch, the encoding threads' priority, the finish
// sound and the automatic update check. Every change is saved at once; Cancel puts back what
// the window showed when it was opened.
#pragma once

#include "platform/Settings.h"

#include <QDialog>
#include <QGroupBox>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qv {

// A titled group of radio buttons in one row, addressed by item index like a list.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& title, const QStringList& items, QWidget* parent);
    int itemIndex() const;  // -1 when none is checked
    void setItemIndex(int index);
    QAbstractButton* button(int index) const;

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup* group_;
};

class Toption_form : public QDialog {
    Q_OBJECT
public:
    explicit Toption_form(Settings settings, QWidget* parent = nullptr);

    // After-done choices in box order: 0 "No Action" ... 5 "Shut Down".
    int afterDone() const;
    void setAfterDone(int index);

    // Tests answer the sound file dialog in place of the user (empty text: cancelled).
    using FileChooser = std::function<QString(QWidget* parent, const QString& start)>;
    void setSoundFileChooser(FileChooser chooser) { soundChooser_ = std::move(chooser); }

    QComboBox* ComboBox1;
    RadioGroup* grpPriority;
    QLineEdit* Edit3;
    QToolButton* openfolderbutton;
    QCheckBox* Sound_complete;
    QCheckBox* update_check;
    QComboBox* ComboBox3;
    QPushButton* Button_now;
    QPushButton* RESETALL_BUTTON;
    QPushButton* OK_BUTTON;
    QPushButton* CANCEL_BUTTON;

signals:
    // The main window checks its after-done menu item of the same index.
    void afterDoneChanged(int index);
    // "Check now": the update check, asked for by the user.
    void checkNowRequested();

public slots:
    void RESETALL_BUTTONClick();
    void OK_BUTTONClick();
    void CANCEL_BUTTONClick();
    void openfolderbuttonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Values {
        int afterDone = 2;
        int priority = 3;
        QString soundFile;
        bool sound = true;
        bool update = true;
        int interval = 1;
    };
    Values currentValues() const;
    void applyValues(const Values& values);
    void loadSettings();
    void connectHandlers();
    void followSoundCheck();
    void followUpdateCheck();

    Settings settings_;
    Values remembered_;
    FileChooser soundChooser_;
};

}  // namespace qv
