/*
 * Decodes preview pictures on a private thread for an owner on another thread. The owner's calls
 * put a job, stamped with a rising serial and a copy of the picture step, into a single pending
 * slot under mutex_, so a newer job replaces one not yet started. The thread takes the slot's job,
 * decodes through the engine's decoder, runs the step and records the finished serial. Open's
 * result is awaited directly. Other results are posted back through takeDelivery to receive, which
 * drops any answer a newer request has overtaken.
 */
#include "core/PreviewSource.h"

#include "core/BackwardSearch.h"

#include <QMetaObject>

namespace qv {

PreviewSource::PreviewSource(IEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine), searchOffsetUs_(kBackwardSearchStepUs)
{
    thread_ = std::thread([this] { run(); });
}

PreviewSource::~PreviewSource()
{
    {
        // Dropping the waiting job lets the thread see stopping_ and return without starting it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    thread_.join();
    // Only after join, so the decoder is never touched by two threads at once.
    if (decoder_) decoder_->CloseFile();
}

uint64_t PreviewSource::submit(Job job)
{
    // The step is copied now, so a later setPictureStep does not affect this job.
    job.step = step_;
    {
        std::lock_guard lock(mutex_);
        job.serial = ++latestSerial_;
        pending_ = std::move(job);
        requested_ = latestSerial_;
    }
    wake_.notify_all();
    // requested_ equals the new serial here, since only the owner's thread writes it.
    return requested_;
}

bool PreviewSource::open(const QString& path, int64_t durationUs)
{
    {
        std::lock_guard lock(mutex_);
        durationUs_ = durationUs;
        // Cleared so the wait below cannot take an earlier open's result.
        openResult_.reset();
    }
    const uint64_t serial = submit(Job{Request::Open, 0, 0, path});
    Result result;
    {
        // Nothing can be shown before the first picture, so the window waits for it here;
        // the wait pumps no events.
        std::unique_lock lock(mutex_);
        // Released once this open's result is stored, or once the thread has finished this job or
        // a later one.
        done_.wait(lock, [&] { return openResult_.has_value() || finishedSerial_ >= serial; });
        if (openResult_) result = *openResult_;
        // The thread may have replaced a non-positive duration with the file's own.
        openedDurationUs_ = durationUs_;
    }
    // An open's result is never posted through the event queue, so it counts as answered here.
    answered_ = requested_;
    open_ = result.ok;
    picture_ = result.ok ? result.picture : QImage();
    pictureTime_ = result.ok ? result.time : -1;
    processed_ = result.ok ? result.processed : QImage();
    return result.ok;
}

void PreviewSource::close()
{
    open_ = false;
    submit(Job{Request::Close});
    // A close is never delivered either, so without this busy() would stay true.
    answered_ = requested_;  // nothing asked before is awaited any more
}

void PreviewSource::seek(int64_t timeUs, bool keyFrame)
{
    if (!open_) return;
    submit(Job{keyFrame ? Request::SeekKeyFrame : Request::Seek, timeUs});
}

void PreviewSource::next()
{
    if (!open_) return;
    submit(Job{Request::Next});
}

void PreviewSource::reprocess()
{
    if (!open_) return;
    {
        std::lock_guard lock(mutex_);
        const uint64_t serial = ++latestSerial_;
        // A waiting seek keeps its target but takes the new serial and step: a pending Seek with
        // serial 5 becomes serial 6 and still runs.
        if (pending_) {
            pending_->step = step_;
            pending_->serial = serial;
        } else {
            pending_ = Job{Request::Reprocess, 0, serial, {}, step_};
        }
        requested_ = latestSerial_;
    }
    wake_.notify_all();
}

void PreviewSource::setBackwardSearchOffset(int64_t beforeEndUs)
{
    std::lock_guard lock(mutex_);
    // Negative offsets become 0, so the search starts at the end itself.
    searchOffsetUs_ = std::max<int64_t>(beforeEndUs, 0);
}

bool PreviewSource::overtaken(uint64_t serial) const
{
    std::lock_guard lock(mutex_);
    // Stopping counts as overtaken, so a backward search or step gives up during destruction.
    return stopping_ || latestSerial_ > serial;
}

void PreviewSource::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || pending_.has_value(); });
            if (stopping_) return;
            job = std::move(*pending_);
            pending_.reset();
        }
        Result result = work(job);
        runStep(job, result);
        {
            std::lock_guard lock(mutex_);
            // Set even on failure, so open's wait always ends.
            finishedSerial_ = job.serial;
            if (job.request == Request::Open) openResult_ = result;
        }
        done_.notify_all();
        // Only seeks, next and reprocess are delivered; open is read by the waiting owner.
        if (job.request != Request::Open && job.request != Request::Close) deliver(job, result);
    }
}

// The step runs on a picture that will be shown: an open's, or a request's that no newer
// request has overtaken.
void PreviewSource::runStep(const Job& job, Result& out)
{
    if (!out.ok || !job.step || job.request == Request::Close) return;
    // An open's picture is always processed, since open is answered regardless of newer requests.
    if (job.request != Request::Open && overtaken(job.serial)) return;
    out.processed = job.step(out.picture);
}

PreviewSource::Result PreviewSource::work(const Job& job)
{
    Result out;
    switch (job.request) {
    case Request::Open: {
        // The decoder is made once and reused for every later open.
        if (!decoder_) decoder_ = engine_.CreateDecoder();
        if (!decoder_) return out;
        decoder_->CloseFile();
        // Cleared so that a Reprocess after a failed open reports failure.
        lastDecoded_ = {};
        decoder_->SetBitsPixel(32);
        if (!decoder_->LoadFile(job.path.toStdString())) {
            decoder_->CloseFile();
            return out;
        }
        {
            std::lock_guard lock(mutex_);
            if (durationUs_ <= 0) durationUs_ = decoder_->StreamRecords().Duration;
        }
        if (!seekAndDecode(0, false, out)) {
            decoder_->CloseFile();
            out.ok = false;
        }
        return out;
    }
    case Request::Close:
        if (decoder_) decoder_->CloseFile();
        lastDecoded_ = {};
        return out;
    case Request::Reprocess:
        out.ok = !lastDecoded_.isNull();
        out.picture = lastDecoded_;
        out.time = lastDecodedTime_;
        return out;
    case Request::Seek:
    case Request::SeekKeyFrame: {
        if (!decoder_ || !decoder_->FileLoaded()) return out;
        const bool keyFrame = job.request == Request::SeekKeyFrame;
        if (seekAndDecode(job.timeUs, keyFrame, out)) return out;
        // Past the last picture: step back from the end, boundedly, and not at all once a
        // newer request waits.
        int64_t start;
        {
            std::lock_guard lock(mutex_);
            // For example, a duration of 60,000,000 µs and an offset of 500,000 µs start the
            // search at 59,500,000 µs.
            start = durationUs_ - searchOffsetUs_;
        }
        searchBackFrom(
            start, [&](int64_t t) { return seekAndDecode(t, keyFrame, out); },
            [&] { return overtaken(job.serial); });
        return out;
    }
    case Request::Next: {
        if (!decoder_ || !decoder_->FileLoaded()) return out;
        if (decodeInto(out)) return out;
        // At the end: one rewind. A file that yields nothing after it stops the player.
        seekAndDecode(0, false, out);
        return out;
    }
    }
    return out;
}

bool PreviewSource::decodeInto(Result& out)
{
    out.ok = false;
    if (!decoder_->Decode() || !decoder_->CopyToBitmap(buffer_)) return false;
    // A picture without size or with a negative time stamp counts as no picture.
    if (buffer_.width <= 0 || buffer_.height <= 0 || decoder_->FramePTS() < 0) return false;
    out.picture = QImage(buffer_.pixels.data(), buffer_.width, buffer_.height, buffer_.stride,
                         QImage::Format_RGB32)
                      .copy();
    out.time = decoder_->FramePTS();
    out.ok = true;
    lastDecoded_ = out.picture;
    lastDecodedTime_ = out.time;
    return true;
}

bool PreviewSource::seekAndDecode(int64_t timeUs, bool keyFrame, Result& out)
{
    out.ok = false;
    // Negative times are clamped to 0 before seeking.
    if (!decoder_->Seek(keyFrame ? SeekKeyFrame : SeekAccurate, std::max<int64_t>(timeUs, 0))) return false;
    return decodeInto(out);
}

void PreviewSource::deliver(const Job& job, const Result& result)
{
    if (overtaken(job.serial)) return;  // a newer request's answer will come
    {
        // Handed over under the lock, so that what the thread wrote before is seen by the
        // owner (also by checkers that cannot see through the event queue).
        std::lock_guard lock(mutex_);
        // Only the newest answer is kept; an older one not yet taken is replaced.
        delivered_ = Delivery{job.request, job.serial, result};
    }
    // Queued, so takeDelivery runs on this object's thread, not the decoder's.
    QMetaObject::invokeMethod(this, &PreviewSource::takeDelivery, Qt::QueuedConnection);
}

void PreviewSource::takeDelivery()
{
    std::optional<Delivery> d;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the slot, so extra queued calls after a replaced answer find nothing.
        d.swap(delivered_);
    }
    if (d) receive(d->request, d->serial, d->result);
}

void PreviewSource::receive(Request request, uint64_t serial, const Result& result)
{
    // Raised even for dropped answers, so busy() clears.
    if (serial > answered_) answered_ = serial;
    // Stale when the owner has asked again since, or has closed.
    if (serial < requested_ || !open_) return;  // stale: dropped
    if (result.ok) {
        picture_ = result.picture;
        pictureTime_ = result.time;
        processed_ = result.processed;
    }
    // Emitted on failure too, with ok false; the shown picture is then left unchanged.
    emit pictureReady(request, result.ok);
}

}  // namespace qv
