// The hook pipeline's own cost per 1920x1080 YUV 4:2:0 picture: the conversion to BGRA, finding
// the rows the hook changed and writing them back, with a hook that draws nothing, a caption
// band, or every row; each with a hook that does not say which rows it may change (the whole
// picture is converted) and, the ...Reach cases, one that declares exactly the rows it draws.
// The pictures go in and come out one at a time, so the time is the pipeline's work for one
// picture, on whatever threads it uses.
#include "engine/HookPipeline.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

qv::engine::FramePtr decodedPicture()
{
    qv::engine::FramePtr frame = qv::engine::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? kHeight / 2 : kHeight, bytes = plane ? kWidth / 2 : kWidth;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < bytes; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(40 + (x * 13 + y * 29 + plane * 71) % 170);
    }
    return frame;
}

// Rows [top, bottom) of the BGRA picture are painted over; with declareReach the hook says so.
void runPipeline(benchmark::State& state, int top, int bottom, bool declareReach = false)
{
    qv::engine::HookReachQuery reach;
    if (declareReach)
        reach = [top, bottom](int64_t, int, int) {
            return top < bottom ? qv::HookReach::rows({{top, bottom}}) : qv::HookReach::rows({});
        };
    const qv::engine::FramePtr in = decodedPicture();
    qv::engine::HookPipeline pipeline(
        [top, bottom](qv::VideoFrame& frame) {
            for (int y = top; y < bottom; ++y) {
                uint8_t* row = frame.data + ptrdiff_t(y) * frame.stride;
                for (int x = 0; x < frame.width; ++x) row[4 * x + 1] = uint8_t(row[4 * x + 1] ^ 0x55);
            }
        },
        AV_PIX_FMT_YUV420P, kWidth, kHeight, AVRational{1, 25}, reach);
    int64_t pts = 0;
    for (auto _ : state) {
        in->pts = pts++;
        pipeline.push(in.get());
        qv::engine::FramePtr out = pipeline.pop(true);
        if (!out) state.SkipWithError("the pipeline failed");
        benchmark::DoNotOptimize(out.get());
    }
}

void BM_HookNothingDrawn(benchmark::State& state) { runPipeline(state, 0, 0); }
void BM_HookCaptionBand(benchmark::State& state) { runPipeline(state, 950, 1010); }
void BM_HookEveryRow(benchmark::State& state) { runPipeline(state, 0, kHeight); }
void BM_HookNothingDrawnReach(benchmark::State& state) { runPipeline(state, 0, 0, true); }
void BM_HookCaptionBandReach(benchmark::State& state) { runPipeline(state, 950, 1010, true); }
void BM_HookEveryRowReach(benchmark::State& state) { runPipeline(state, 0, kHeight, true); }

}  // namespace

BENCHMARK(BM_HookNothingDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_HookCaptionBand)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_HookEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_HookNothingDrawnReach)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_HookCaptionBandReach)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_HookEveryRowReach)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();
