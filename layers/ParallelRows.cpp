#include "layers/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace qv {

namespace {

// One call's jobs: indices are claimed in increasing order by whoever comes first.
struct Batch {
    Batch(int n, const std::function<void(int)>& j) : count(n), job(j) {}
    const int count;
    const std::function<void(int)>& job;  // lives on the caller's stack until finished
    std::atomic<int> next{0};
    std::atomic<int> finished{0};

    // Runs jobs until none is left to claim.
    void work()
    {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            job(i);
            if (finished.fetch_add(1) + 1 == count) finished.notify_all();
        }
    }
    void waitUntilFinished()
    {
        for (int done = finished.load(); done < count; done = finished.load()) finished.wait(done);
    }
};

class Workers {
public:
    explicit Workers(int threads)
    {
        for (int i = 0; i < threads; ++i) std::thread([this] { run(); }).detach();
        threads_ = threads;
    }
    int threads() const { return threads_; }

    void run(int count, const std::function<void(int)>& job)
    {
        auto batch = std::make_shared<Batch>(count, job);
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(batch);
        }
        if (count - 1 >= threads_) wake_.notify_all();
        else for (int i = 0; i < count - 1; ++i) wake_.notify_one();
        batch->work();
        batch->waitUntilFinished();
        drop(batch);
    }

private:
    void drop(const std::shared_ptr<Batch>& batch)
    {
        std::lock_guard lock(mutex_);
        const auto at = std::find(queue_.begin(), queue_.end(), batch);
        if (at != queue_.end()) queue_.erase(at);
    }

    [[noreturn]] void run()
    {
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                batch = queue_.front();
                // Every index claimed: the batch needs no more hands (its caller waits for
                // the last ones to finish).
                if (batch->next.load() >= batch->count) {
                    queue_.pop_front();
                    continue;
                }
            }
            batch->work();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Batch>> queue_;
    int threads_ = 0;
};

Workers& workers()
{
    // Never destroyed: the detached workers may still be waiting when the process ends.
    static Workers* const all =
        new Workers(int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u)) - 1);
    return *all;
}

}  // namespace

int parallelThreads() { return workers().threads() + 1; }

void forEachStage(int count, const std::function<void(int stage)>& job)
{
    if (count <= 0) return;
    if (count == 1 || workers().threads() == 0) {
        for (int i = 0; i < count; ++i) job(i);
        return;
    }
    workers().run(count, job);
}

void forRowBands(int rows, int minRows, const std::function<void(int first, int end)>& job)
{
    if (rows <= 0) return;
    minRows = std::max(1, minRows);
    // Twice as many bands as threads evens out threads that the machine's other work delays.
    const int bands = std::clamp(rows / minRows, 1, 2 * parallelThreads());
    const auto band = [&](int i) {
        job(int(int64_t(rows) * i / bands), int(int64_t(rows) * (i + 1) / bands));
    };
    forEachStage(bands, band);
}

}  // namespace qv
