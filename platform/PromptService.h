// Every message box of the program goes through here, so that tests can script the answers
// and read what was shown.
#pragma once

#include <QString>
#include <QWidget>
#include <deque>
#include <vector>

namespace qv {

enum class PromptIcon { None, Information, Warning, Error, Question };

enum PromptButton : int {
    ButtonOk = 0x1,
    ButtonCancel = 0x2,
    ButtonYes = 0x4,
    ButtonNo = 0x8,
};

struct PromptRecord {
    QString caption;
    QString text;
    int buttons = ButtonOk;
    PromptIcon icon = PromptIcon::None;
};

class PromptService {
public:
    virtual ~PromptService() = default;
    // Shows a modal message; returns the button pressed (one PromptButton value).
    virtual int show(QWidget* parent, const QString& caption, const QString& text,
                     int buttons = ButtonOk, PromptIcon icon = PromptIcon::Information) = 0;

    // The program's service; the real message boxes unless a test installed another one.
    static PromptService& instance();
    static void install(PromptService* service);  // nullptr restores the real one
};

// Shorthand for PromptService::instance().show(...).
int prompt(QWidget* parent, const QString& caption, const QString& text, int buttons = ButtonOk,
           PromptIcon icon = PromptIcon::Information);

// For tests: records every prompt and answers from a script (default: the first button offered:
// Ok, else Yes).
class FakePromptService : public PromptService {
public:
    FakePromptService() { install(this); }
    ~FakePromptService() override { install(nullptr); }
    int show(QWidget*, const QString& caption, const QString& text, int buttons,
             PromptIcon icon) override;

    std::vector<PromptRecord> shown;
    std::deque<int> answers;
};

}  // namespace qv
