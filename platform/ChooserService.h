// The folder and colour choosers of the program, replaceable so that tests can answer them.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <deque>
#include <vector>

namespace qv {

class ChooserService {
public:
    virtual ~ChooserService() = default;
    // A modal folder browser starting at start; empty when the user cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& caption, const QString& start) = 0;
    // A modal colour chooser; an invalid colour when the user cancelled.
    virtual QColor chooseColour(QWidget* parent, const QColor& initial) = 0;

    // The program's service; the real dialogs unless a test installed another one.
    static ChooserService& instance();
    static void install(ChooserService* service);  // nullptr restores the real one
};

// For tests: answers from scripts (empty script: cancelled) and records where each browser started.
class FakeChooserService : public ChooserService {
public:
    FakeChooserService() { install(this); }
    ~FakeChooserService() override { install(nullptr); }
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& start) override;
    QColor chooseColour(QWidget* parent, const QColor& initial) override;

    std::deque<QString> folders;
    std::deque<QColor> colours;
    std::vector<QString> folderStarts;
};

}  // namespace qv
