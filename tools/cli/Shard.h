// Which part of the whole source list one task of a job array takes. Every task is given the same
// list; the one that takes a file is decided by its position alone, so N tasks cover every file
// exactly once without talking to each other.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv::cli {

struct Shard {
    int index = 0;  // K, from 0
    int count = 1;  // N
};

// "K/N", "slurm" (K and N from the array task's variables) or "k8s/N" (K from the indexed job's
// completion index). Empty with a one-line reason when the text or a variable does not fit.
std::optional<Shard> parseShard(const QString& text, const QProcessEnvironment& environment,
                                QString& error);

// The paths whose position modulo count is index, in their order.
QStringList selectShard(const QStringList& paths, const Shard& shard);

}  // namespace qv::cli
