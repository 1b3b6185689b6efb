// A window's preview pictures (the editors', the effects window's), decoded on a thread of the source's own so that seeks never
// hold the window up. Requests are answered in order of asking, but only the newest counts: a
// request not yet started is replaced by a newer one, and a result overtaken by a newer request
// is dropped. No widgets here: results come back on the owner's thread as pictureReady.
#pragma once

#include "engine/EngineApi.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qv {

class PreviewSource : public QObject {
    Q_OBJECT
public:
    enum class Request { Open, Seek, SeekKeyFrame, Next, Close, Reprocess };

    // Work on every decoded picture, done on the source's thread before the picture is
    // delivered (a window's effects): it gets the picture and returns the one shown beside it.
    // Each request takes the step as it was when asked, so the thread never reads what the
    // owner goes on changing.
    using PictureStep = std::function<QImage(const QImage& decoded)>;

    explicit PreviewSource(IEngine& engine, QObject* parent = nullptr);
    ~PreviewSource() override;

    // Opens the file and decodes its first picture (a seek to 0); waits for the thread, since
    // nothing can be shown before. False when either fails; the file is then closed.
    bool open(const QString& path, int64_t durationUs);
    void close();
    bool isOpen() const { return open_; }

    // The picture at timeUs (the first at or after it; a key frame at or before it when
    // keyFrame). A seek past the last picture steps back from the end, boundedly.
    void seek(int64_t timeUs, bool keyFrame = false);
    // The picture after the last one; at the end of the file one rewind to the start. A file
    // that yields nothing after that reports failure.
    void next();

    // The step for the requests from now on (none: no processed picture).
    void setPictureStep(PictureStep step) { step_ = std::move(step); }
    // The last decoded picture through the current step again (the step's values changed). A
    // request still waiting takes the new step instead, so no seek is lost to it.
    void reprocess();
    // Where a seek past the last picture starts stepping back: this long before the end.
    void setBackwardSearchOffset(int64_t beforeEndUs);

    // A request is waiting or being worked on.
    bool busy() const { return answered_ < requested_; }
    // The latest picture delivered and its time stamp (µs; −1 when none).
    const QImage& picture() const { return picture_; }
    int64_t pictureTime() const { return pictureTime_; }
    // The latest picture through the step, delivered with picture().
    const QImage& processed() const { return processed_; }
    // The duration given to open, or the file's own when none was given.
    int64_t durationUs() const { return openedDurationUs_; }

signals:
    // A request's result reached the owner: ok false when nothing could be decoded.
    void pictureReady(qv::PreviewSource::Request request, bool ok);

private:
    struct Job {
        Request request = Request::Seek;
        int64_t timeUs = 0;
        uint64_t serial = 0;
        QString path;
        PictureStep step;
    };
    struct Result {
        bool ok = false;
        QImage picture;
        int64_t time = -1;
        QImage processed;
    };

    uint64_t submit(Job job);
    void run();
    Result work(const Job& job);
    void runStep(const Job& job, Result& out);
    bool decodeInto(Result& out);
    bool seekAndDecode(int64_t timeUs, bool keyFrame, Result& out);
    bool overtaken(uint64_t serial) const;
    void deliver(const Job& job, const Result& result);
    void takeDelivery();
    void receive(Request request, uint64_t serial, const Result& result);

    IEngine& engine_;
    std::unique_ptr<TFFDecoder> decoder_;  // used on the thread only, once made
    FrameBuffer buffer_;                    // the thread's
    int64_t durationUs_ = 0;                // set before an open's job, read by the thread
    int64_t searchOffsetUs_;                // guarded by mutex_
    QImage lastDecoded_;                    // the thread's: what Reprocess works on
    int64_t lastDecodedTime_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<Job> pending_;
    uint64_t latestSerial_ = 0;   // guarded by mutex_
    uint64_t finishedSerial_ = 0; // guarded by mutex_: the last job the thread finished
    std::optional<Result> openResult_;
    struct Delivery {
        Request request;
        uint64_t serial;
        Result result;
    };
    std::optional<Delivery> delivered_;  // the newest answer not yet taken by the owner
    bool stopping_ = false;
    std::thread thread_;

    // The owner's thread only.
    uint64_t requested_ = 0;
    uint64_t answered_ = 0;
    bool open_ = false;
    QImage picture_;
    int64_t pictureTime_ = -1;
    QImage processed_;
    PictureStep step_;
    int64_t openedDurationUs_ = 0;
};

}  // namespace qv
