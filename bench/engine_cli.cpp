// Runs one encoder task from the command line, for the end-to-end benchmark script:
//   engine_cli [--hook] <output> "<options>" <input> [<second input>]
// Built by e2e_engine.sh against the engine's static library.
#include "engine/EngineApi.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

int main(int argc, char** argv)
{
    // --hook is dropped by shifting argv, so the positional arguments read the same with or
    // without it: argv[1] output, argv[2] options, argv[3] input, argv[4] the second input.
    bool hook = argc > 1 && std::strcmp(argv[1], "--hook") == 0;
    if (hook) ++argv, --argc;
    if (argc < 4) {
        std::fprintf(stderr, "usage: engine_cli [--hook] output options input [input2]\n");
        return 2;
    }
    qv::IEngine* engine = qvengine_instance();
    if (!engine->LoadLibraries({})) return 1;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, ok = true;
    qv::TEncoderEvents events;
    events.OnTerminate = [&](const qv::TTerminateInfo& t) {
        // The flags are changed under the same mutex the main thread waits on. Only a TaskIndex
        // below zero ends the wait, and any exception makes the exit code 1.
        std::lock_guard lock(mutex);
        if (t.Exception) {
            ok = false;
            std::fprintf(stderr, "task failed: %s\n", t.ExceptionMsg.c_str());
        }
        if (t.TaskIndex < 0) done = true;
        ended.notify_all();
    };
    if (hook) events.OnVideoInputHook = [](int, qv::VideoFrame&) {};  // draws nothing
    auto encoder = engine->CreateEncoder(std::move(events));
    const int task = encoder->AddTask(argv[3], {argv[3], ""});
    // A second input is added only when one was given; a failure in either call prints the
    // encoder's last error.
    if (task < 0 || (argc > 4 && encoder->AddInput(task, argv[4], {argv[4], ""}) < 0)) {
        std::fprintf(stderr, "%s\n", encoder->LastError().c_str());
        return 1;
    }
    qv::TOutputOptions output{argv[1], argv[2], hook};
    if (encoder->SetOutput(task, argv[1], output) < 0) {
        std::fprintf(stderr, "%s\n", encoder->LastError().c_str());
        return 1;
    }
    encoder->StartTask(1);
    std::unique_lock lock(mutex);
    // The predicate covers a spurious wakeup and a termination reported before the wait begins.
    ended.wait(lock, [&] { return done; });
    return ok ? 0 : 1;
}
