/*
 * Keeps one background thread that renders only the latest submitted job. Every field is guarded
 * by mutex_ except abandon_, an atomic the render polls without the lock; submit() and cancel()
 * raise it to cut a render short. The worker drops the mutex while rendering and keeps the result
 * only if that job is still latestId_ and was not abandoned; finished_ then wakes wait().
 */
#include "sim/FrameWorker.h"

#include <cstring>
#include <ctime>

namespace orrinel::sim {

namespace {

// Returns the CPU time of the calling thread; run() calls it on the worker, so it measures only
// the render.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

FrameWorker::~FrameWorker() {
    stop();
}

void FrameWorker::submit(ExposureJob job) {
    std::unique_lock lock(mutex_);
    latestId_ = job.id;
    queued_ = std::move(job);
    // The render under way gives up; its result would be dropped anyway, since latestId_ has moved
    // on.
    if (renderingId_ != 0) abandon_ = true;
    doneId_ = 0;
    doneBytes_ = {};
    // The thread is started on first use, and stopping_ is cleared so the new thread does not exit
    // at once.
    if (!thread_.joinable()) {
        stopping_ = false;
        thread_ = std::thread([this] { run(); });
    }
    lock.unlock();
    wake_.notify_one();
}

FrameWorker::State FrameWorker::stateLocked(std::uint64_t id) const {
    // The caller holds mutex_. After cancel() latestId_ is 0, so every id answers Unknown and
    // wait() returns.
    if (id == 0 || id != latestId_) return Unknown;
    if (doneId_ == id) return doneFailed_ ? Failed : Done;
    if ((queued_ && queued_->id == id) || renderingId_ == id) return Pending;
    return Unknown;
}

FrameWorker::State FrameWorker::state(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    return stateLocked(id);
}

FrameWorker::State FrameWorker::wait(std::uint64_t id) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return stateLocked(id) != Pending; });
    return stateLocked(id);
}

bool FrameWorker::copyFrame(std::uint64_t id, void* buffer, std::size_t bytes) const {
    std::lock_guard lock(mutex_);
    if (stateLocked(id) != Done || doneBytes_.size() != bytes || !buffer) return false;
    std::memcpy(buffer, doneBytes_.data(), bytes);
    return true;
}

void FrameWorker::cancel() {
    {
        std::lock_guard lock(mutex_);
        queued_.reset();
        latestId_ = 0;
        if (renderingId_ != 0) abandon_ = true;
        doneId_ = 0;
        doneBytes_ = {};
    }
    finished_.notify_all();
}

void FrameWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        // This is set first, so the worker leaves its wait on the next wake instead of waiting for
        // a job.
        stopping_ = true;
    }
    cancel();
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

double FrameWorker::lastRenderCpuSeconds() const {
    std::lock_guard lock(mutex_);
    return lastRenderCpuSeconds_;
}

bool FrameWorker::running() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && !stopping_;
}

void FrameWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || queued_.has_value(); });
        if (stopping_) return;
        const ExposureJob job = std::move(*queued_);
        queued_.reset();
        renderingId_ = job.id;
        // The flag is cleared for this job, since an abandon raised for an earlier render must not
        // end this one.
        abandon_ = false;
        lock.unlock();

        std::vector<std::uint8_t> bytes;
        bool failed = false;
        const double cpuStart = threadCpuSeconds();
        try {
            bytes = renderExposure(job, &abandon_);
        } catch (...) { // no memory for the frame: reported, never thrown across the thread
            failed = true;
        }

        lock.lock();
        renderingId_ = 0;
        // A render given up on, or overtaken by a newer job, is simply forgotten.
        if (!abandon_ && job.id == latestId_) {
            doneId_ = job.id;
            // A result of the wrong size, such as the empty one a cut-short render returns, counts
            // as Failed.
            doneFailed_ = failed || bytes.size() != job.frameBytes();
            doneBytes_ = std::move(bytes);
            lastRenderCpuSeconds_ = threadCpuSeconds() - cpuStart;
        }
        // Waiters are notified even for a dropped render, so they recheck.
        finished_.notify_all();
    }
}

} // namespace orrinel::sim
