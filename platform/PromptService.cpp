/*
 * Routes every message through instance(), which returns an installed service if there is one,
 * else a log-file service when QV_PROMPT_LOG is set, else real message boxes. The caller's
 * PromptButton bit mask becomes a set of standard buttons, and the pressed button comes back as a
 * single PromptButton value. The log and fake services answer without showing anything.
 */
#include "platform/PromptService.h"

#include <QFile>
#include <QMessageBox>

namespace qv {
namespace {

class MessageBoxPromptService : public PromptService {
public:
    int show(QWidget* parent, const QString& caption, const QString& text, int buttons,
             PromptIcon icon) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(caption);
        // Carriage returns become line breaks, so text that uses \r as its line end shows on
        // separate lines.
        box.setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        box.setIcon(toIcon(icon));
        // Paths and addresses in a message can be copied.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QMessageBox::StandardButtons standard;
        if (buttons & ButtonOk) standard |= QMessageBox::Ok;
        if (buttons & ButtonCancel) standard |= QMessageBox::Cancel;
        if (buttons & ButtonYes) standard |= QMessageBox::Yes;
        if (buttons & ButtonNo) standard |= QMessageBox::No;
        // A mask with none of the four bits still gets an Ok button, so the box always has a way
        // to close.
        box.setStandardButtons(standard ? standard : QMessageBox::StandardButtons(QMessageBox::Ok));
        switch (box.exec()) {
        case QMessageBox::Cancel: return ButtonCancel;
        case QMessageBox::Yes: return ButtonYes;
        case QMessageBox::No: return ButtonNo;
        // Ok, and any other result, comes back as ButtonOk.
        default: return ButtonOk;
        }
    }

private:
    static QMessageBox::Icon toIcon(PromptIcon icon)
    {
        switch (icon) {
        case PromptIcon::Information: return QMessageBox::Information;
        case PromptIcon::Warning: return QMessageBox::Warning;
        case PromptIcon::Error: return QMessageBox::Critical;
        case PromptIcon::Question: return QMessageBox::Question;
        // None, and any value outside the enum, gives no icon.
        default: return QMessageBox::NoIcon;
        }
    }
};

// For tests that start a program as a child process: every message is appended to the file
// named by QV_PROMPT_LOG as "caption<TAB>text" (line ends of the text as "\r"), answered with
// the first button offered, and never shown, so the child cannot wait for a click.
class LogFilePromptService : public PromptService {
public:
    explicit LogFilePromptService(QString path) : path_(std::move(path)) {}
    int show(QWidget*, const QString& caption, const QString& text, int buttons,
             PromptIcon) override
    {
        QFile log(path_);
        if (log.open(QIODevice::Append | QIODevice::Text)) {
            QString line = caption + QLatin1Char('\t') + text;
            // Line ends in the text become \r, so each message stays on one line of the log.
            line.replace(QLatin1Char('\n'), QLatin1Char('\r'));
            log.write((line + QLatin1Char('\n')).toUtf8());
        }
        // Ok when it is offered, else Yes, else Ok even if not offered; for example, a Yes|No
        // question is logged and answered ButtonYes.
        return (buttons & ButtonOk) ? ButtonOk : (buttons & ButtonYes) ? ButtonYes : ButtonOk;
    }

private:
    QString path_;
};

PromptService* g_installed = nullptr;

PromptService& defaultService()
{
    // Read once, on the first call; setting the variable later has no effect.
    static const QString logPath = qEnvironmentVariable("QV_PROMPT_LOG");
    if (!logPath.isEmpty()) {
        static LogFilePromptService logged(logPath);
        return logged;
    }
    static MessageBoxPromptService real;
    return real;
}

}  // namespace

PromptService& PromptService::instance()
{
    // An installed service takes precedence over both defaults.
    return g_installed ? *g_installed : defaultService();
}

void PromptService::install(PromptService* service) { g_installed = service; }

int prompt(QWidget* parent, const QString& caption, const QString& text, int buttons,
           PromptIcon icon)
{
    return PromptService::instance().show(parent, caption, text, buttons, icon);
}

int FakePromptService::show(QWidget*, const QString& caption, const QString& text, int buttons,
                            PromptIcon icon)
{
    shown.push_back(PromptRecord{caption, text, buttons, icon});
    // Scripted answers are used in order and returned as given, even a button that was not
    // offered. Once they run out, the default rule applies.
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return (buttons & ButtonOk) ? ButtonOk : (buttons & ButtonYes) ? ButtonYes : ButtonOk;
}

}  // namespace qv
