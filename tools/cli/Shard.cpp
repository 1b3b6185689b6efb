/*
 * Turns the --shard text into a task index and count, and picks that task's files from the list.
 * parseShard accepts literal "K/N", "slurm" (the index from the array task's id, first id and
 * step, the count from the task count) and "k8s/N" (the index from JOB_COMPLETION_INDEX). Each
 * accepted form ends in checked, which holds 1 <= count <= kMostShards and 0 <= index < count.
 * selectShard then takes every count-th path, starting at index.
 */
#include "Shard.h"

namespace qv::cli {
namespace {

// Largest task count we accept: far beyond any array a scheduler would run, small enough that
// K/N arithmetic cannot overflow.
constexpr int kMostShards = 1000000;

std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Text with spaces around it, or empty text, is refused: " 3" fails even though toInt would
    // read it. Text out of int range fails inside toInt.
    if (!ok || text.trimmed() != text || text.isEmpty()) return std::nullopt;
    return value;
}

std::optional<int> variable(const QProcessEnvironment& environment, const QString& name, QString& error)
{
    // An unset variable gets its own message, apart from one that is set but unusable.
    if (!environment.contains(name)) {
        error = QStringLiteral("--shard needs %1, which is not set").arg(name);
        return std::nullopt;
    }
    const QString text = environment.value(name);
    const auto value = wholeNumber(text);
    // A value that is set but is not a non-negative whole number, such as "a" or "-1", is refused,
    // and the message names the variable and quotes its text.
    if (!value || *value < 0) {
        error = QStringLiteral("--shard needs %1 as a whole number, not \"%2\"").arg(name, text);
        return std::nullopt;
    }
    return value;
}

std::optional<Shard> checked(int index, int count, const QString& what, QString& error)
{
    if (count < 1 || count > kMostShards) {
        error = QStringLiteral("--shard: the task count %1 must be from 1 to %2").arg(count).arg(kMostShards);
        return std::nullopt;
    }
    if (index < 0 || index >= count) {
        error = QStringLiteral("--shard: task %1 does not fit %2 tasks (%3)").arg(index).arg(count).arg(what);
        return std::nullopt;
    }
    return Shard{index, count};
}

std::optional<Shard> slurmShard(const QProcessEnvironment& environment, QString& error)
{
    const auto id = variable(environment, QStringLiteral("SLURM_ARRAY_TASK_ID"), error);
    if (!id) return std::nullopt;
    const auto lowest = variable(environment, QStringLiteral("SLURM_ARRAY_TASK_MIN"), error);
    if (!lowest) return std::nullopt;
    const auto count = variable(environment, QStringLiteral("SLURM_ARRAY_TASK_COUNT"), error);
    if (!count) return std::nullopt;
    int step = 1;
    // The step variable may be missing; the step is then 1.
    if (environment.contains(QStringLiteral("SLURM_ARRAY_TASK_STEP"))) {
        const auto given = variable(environment, QStringLiteral("SLURM_ARRAY_TASK_STEP"), error);
        if (!given) return std::nullopt;
        step = *given;
    }
    // An array such as 1,4,9 has no step that maps its ids onto 0..N-1: refuse it rather than
    // leave files untaken.
    if (step < 1 || *id < *lowest || (*id - *lowest) % step != 0) {
        error = QStringLiteral("--shard slurm: array task %1 is not on the array's steps (first %2, step %3)")
                    .arg(*id).arg(*lowest).arg(step);
        return std::nullopt;
    }
    // The task's place in the array becomes its index. With ids 10, 13 and 16 (first 10, step 3),
    // id 16 gives (16 − 10) / 3 = 2, and the task count must be above 2.
    return checked((*id - *lowest) / step, *count, QStringLiteral("from SLURM_ARRAY_TASK_*"), error);
}

}  // namespace

std::optional<Shard> parseShard(const QString& text, const QProcessEnvironment& environment, QString& error)
{
    // "slurm" must match exactly and takes no "/N"; both numbers come from the environment.
    if (text == QLatin1String("slurm")) return slurmShard(environment, error);
    const int slash = int(text.indexOf(QLatin1Char('/')));
    // slash > 0 needs text before the slash, so "/4" falls through to the final error.
    if (slash > 0) {
        const QString left = text.left(slash);
        const auto count = wholeNumber(text.mid(slash + 1));
        // "k8s/N" takes only N from the text. It is tested before the left part is read as a
        // number, so "k8s" is never mistaken for a bad K.
        if (count && left == QLatin1String("k8s")) {
            const auto index = variable(environment, QStringLiteral("JOB_COMPLETION_INDEX"), error);
            if (!index) return std::nullopt;
            return checked(*index, *count, QStringLiteral("from JOB_COMPLETION_INDEX"), error);
        }
        const auto index = wholeNumber(left);
        // "2/5" gives task 2 of 5. "5/5" parses but is refused by checked, and "a/5" falls through
        // to the general error.
        if (count && index) return checked(*index, *count, QStringLiteral("K/N needs 0 <= K < N"), error);
    }
    error = QStringLiteral("--shard expects K/N, slurm or k8s/N, not \"%1\"").arg(text);
    return std::nullopt;
}

QStringList selectShard(const QStringList& paths, const Shard& shard)
{
    QStringList taken;
    // Stepping by count from index puts each position in exactly one shard. With 7 paths and 1/3,
    // positions 1 and 4 are taken; an index past the end takes nothing.
    for (qsizetype i = shard.index; i < paths.size(); i += shard.count) taken.append(paths[i]);
    return taken;
}

}  // namespace qv::cli
