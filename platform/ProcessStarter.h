// Starting another program of ours (the installed program after setup, the program again after
// an update) without waiting for it: the child outlives the program that started it.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace qv {

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts program with arguments (passed as they are, never through a shell), in
    // workingFolder or, when empty, the program's own folder. True once the program is running.
    virtual bool startDetached(const QString& program, const QStringList& arguments = {},
                               const QString& workingFolder = {}) = 0;
};

class DetachedProcessStarter : public ProcessStarter {
public:
    bool startDetached(const QString& program, const QStringList& arguments = {},
                       const QString& workingFolder = {}) override;
};

// For tests: records what would have been started.
class FakeProcessStarter : public ProcessStarter {
public:
    struct Started {
        QString program;
        QStringList arguments;
        QString workingFolder;
    };
    bool startDetached(const QString& program, const QStringList& arguments = {},
                       const QString& workingFolder = {}) override;

    std::vector<Started> started;
    bool result = true;
};

}  // namespace qv
