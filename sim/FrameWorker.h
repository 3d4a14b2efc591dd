#pragma once
// Renders exposures on a thread of its own, so a frame is ready when its exposure ends and
// handing it out is only a copy.
//
//   FrameWorker worker;
//   worker.submit(job);                 // at the start of the exposure
//   ...
//   if (worker.state(job.id) == FrameWorker::Done) worker.copyFrame(job.id, buffer, bytes);
//
// One job at a time: a new submit() replaces the job waiting and drops the one being rendered
// (a changed exposure makes the old frame worthless). Only a finished frame is ever handed out.
// The thread starts with the first submit() and ends in stop() or the destructor, which drop
// whatever is unfinished; a later submit() starts it again. Its owner calls it from one thread
// at a time (the simulator plug-in under its lock); the results depend only on the jobs, never
// on the timing.

#include "sim/ExposureFrame.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orrinel::sim {

class FrameWorker {
public:
    enum State { Pending, Done, Failed, Unknown };

    FrameWorker() = default;
    ~FrameWorker();
    FrameWorker(const FrameWorker&) = delete;
    FrameWorker& operator=(const FrameWorker&) = delete;

    void submit(ExposureJob job);
    // Pending: queued or being rendered; Done: the frame is ready; Failed: it could not be
    // rendered (no memory); Unknown: not the latest job submitted.
    State state(std::uint64_t id) const;
    // Blocks until job `id` is no longer Pending, and answers its state.
    State wait(std::uint64_t id);
    // Copies the finished frame of job `id` into `buffer` when it is Done and exactly `bytes`
    // long; false (nothing written) otherwise.
    bool copyFrame(std::uint64_t id, void* buffer, std::size_t bytes) const;
    // Drops the job waiting and the one being rendered, keeps the thread.
    void cancel();
    // Drops all work and ends the thread.
    void stop();
    bool running() const;
    // Processor time the last finished render took on the worker thread, seconds (benchmarks:
    // unlike the wall clock, it does not grow when other programs share the processor).
    double lastRenderCpuSeconds() const;

private:
    void run();
    State stateLocked(std::uint64_t id) const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the worker waits for a job or the stop
    std::condition_variable finished_; // callers of wait()
    std::optional<ExposureJob> queued_;
    std::uint64_t latestId_ = 0; // the job callers care about
    std::uint64_t renderingId_ = 0;
    std::atomic<bool> abandon_{false}; // raised to make the render in progress give up
    std::uint64_t doneId_ = 0;
    bool doneFailed_ = false;
    std::vector<std::uint8_t> doneBytes_;
    double lastRenderCpuSeconds_ = 0.0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace orrinel::sim
