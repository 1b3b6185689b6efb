// The editors' preview pictures, decoded on a thread of the source's own so that seeks never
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
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qv {

class PreviewSource : public QObject {
    Q_OBJECT
public:
    enum class Request { Open, Seek, SeekKeyFrame, Next, Close };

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

    // A request is waiting or being worked on.
    bool busy() const { return answered_ < requested_; }
    // The latest picture delivered and its time stamp (µs; −1 when none).
    const QImage& picture() const { return picture_; }
    int64_t pictureTime() const { return pictureTime_; }

signals:
    // A request's result reached the owner: ok false when nothing could be decoded.
    void pictureReady(qv::PreviewSource::Request request, bool ok);

private:
    struct Job {
        Request request = Request::Seek;
        int64_t timeUs = 0;
        uint64_t serial = 0;
        QString path;
    };
    struct Result {
        bool ok = false;
        QImage picture;
        int64_t time = -1;
    };

    uint64_t submit(Job job);
    void run();
    Result work(const Job& job);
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
};

}  // namespace qv
