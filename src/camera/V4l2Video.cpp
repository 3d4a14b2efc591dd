/*
 * Finds Video4Linux capture nodes in a folder and opens one through libv4l2, settling on a pixel
 * format that convertToLuma accepts. When the device's own format is not accepted, the library is
 * asked to convert it to planar YUV. Once started, a device runs a capture thread that takes
 * frames by mmap streaming or, failing that, by read(), converts each to a LumaFrame and publishes
 * it under the mutex. The caller calls requestFrame(), polls grabStatus() until it reports Ready,
 * then calls takeFrame(). setMode() and the destructor stop and join the thread before changing
 * anything it uses.
 */
#include "camera/V4l2Video.h"

#include <QDir>
#include <QFile>

#include <libv4l2.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace orrinel {
namespace {

// Safe on the capture thread too (strerror is not).
QString errnoText(int code) {
    return qt_error_string(code);
}

// Device strings sit in fixed arrays that may lack a terminating NUL, so strnlen bounds the length
// to the array size.
QString fixedText(const __u8* text, std::size_t size) {
    const char* chars = reinterpret_cast<const char*>(text);
    return QString::fromUtf8(chars, static_cast<qsizetype>(strnlen(chars, size))).trimmed();
}

// Retries an ioctl interrupted by a signal.
int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        // Going through v4l2_ioctl rather than ioctl lets libv4l2 apply its format conversion on
        // this descriptor.
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// The number after "video" in a node name, -1 for any other name.
int videoIndex(const QString& name) {
    if (!name.startsWith(QLatin1String("video"))) return -1;
    bool ok = false;
    // "video12" gives 12. "video" (empty rest), "videoX" and "video-1" all give -1.
    const int n = name.mid(5).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

std::uint32_t captureCaps(const v4l2_capability& cap) {
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node rather than the whole
    // device.
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

// Sizes offered for a camera that takes any size within a range.
const int kStandardSizes[][2] = {{160, 120},  {320, 240},  {640, 480},  {800, 600},
                                 {1024, 768}, {1280, 720}, {1280, 960}, {1920, 1080}};

// Consecutive failed reads after which the stream counts as broken.
constexpr int kMaxReadErrors = 25;

class V4l2Device final : public VideoDevice {
public:
    V4l2Device(VideoDeviceInfo info, int fd) : info_(std::move(info)), fd_(fd) {
        // A failure leaves stopFd_ at -1, and start() then reports it. Writing to the eventfd
        // wakes the capture thread's poll.
        stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~V4l2Device() override {
        // The thread polls both descriptors, so it must be joined before either is closed.
        stopStreaming();
        if (stopFd_ >= 0) ::close(stopFd_);
        if (fd_ >= 0) v4l2_close(fd_);
    }

    bool start() {
        if (stopFd_ < 0) return setError(errno);
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_G_FMT, &fmt) < 0) return setError(errno);
        if (!canConvertToLuma(fmt.fmt.pix.pixelformat)) {
            // Let the library convert what the program cannot (MJPEG, Bayer, ...).
            v4l2_format yuv = fmt;
            yuv.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
            // A bytesperline of 0 lets the driver and library pick the stride for the new format.
            yuv.fmt.pix.bytesperline = 0;
            // On refusal fmt keeps the original format, and the check below rejects it.
            if (xioctl(fd_, VIDIOC_S_FMT, &yuv) == 0) fmt = yuv;
        }
        if (!canConvertToLuma(fmt.fmt.pix.pixelformat)) {
            setError(EINVAL, QStringLiteral("Pixel format %1 cannot be converted")
                                 .arg(fourccText(fmt.fmt.pix.pixelformat)));
            return false;
        }
        // format_ must be set before startStreaming(), whose thread takes its own copy of
        // format_.fmt.pix.
        format_ = fmt;
        return startStreaming();
    }

    const VideoDeviceInfo& info() const override { return info_; }

    std::optional<VideoMode> mode() override {
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_G_FMT, &fmt) < 0) {
            setError(errno);
            return std::nullopt;
        }
        // The device is asked each time, so a converted mode reports YUV420 rather than the
        // camera's native format.
        return VideoMode{fmt.fmt.pix.pixelformat, static_cast<int>(fmt.fmt.pix.width),
                         static_cast<int>(fmt.fmt.pix.height)};
    }

    std::vector<VideoPixelFormat> pixelFormats() override {
        std::vector<VideoPixelFormat> list;
        for (__u32 i = 0; i < 64; ++i) {
            v4l2_fmtdesc desc{};
            desc.index = i;
            desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // Enumeration ends at the first index the driver rejects, and stops after 64 entries
            // in any case.
            if (xioctl(fd_, VIDIOC_ENUM_FMT, &desc) < 0) break;
            QString text = fixedText(desc.description, sizeof desc.description);
            if (desc.flags & V4L2_FMT_FLAG_EMULATED) text += QStringLiteral(" (converted)");
            list.push_back({desc.pixelformat, text, (desc.flags & V4L2_FMT_FLAG_COMPRESSED) != 0});
        }
        return list;
    }

    std::vector<VideoMode> frameSizes(std::uint32_t pixelFormat) override {
        std::vector<VideoMode> sizes;
        for (__u32 i = 0; i < 256; ++i) {
            v4l2_frmsizeenum fs{};
            fs.index = i;
            fs.pixel_format = pixelFormat;
            if (xioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &fs) < 0) break;
            // Discrete sizes come one per index. The first stepwise or continuous entry ends the
            // loop.
            if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.push_back(
                    {pixelFormat, static_cast<int>(fs.discrete.width), static_cast<int>(fs.discrete.height)});
                continue;
            }
            const auto& sw = fs.stepwise;
            auto fits = [&sw](int w, int h) {
                return w >= static_cast<int>(sw.min_width) && w <= static_cast<int>(sw.max_width) &&
                       h >= static_cast<int>(sw.min_height) && h <= static_cast<int>(sw.max_height);
            };
            // For example, a range of 100x100 to 1000x800 offers 100x100, 160x120, 320x240,
            // 640x480, 800x600 and 1000x800.
            sizes.push_back({pixelFormat, static_cast<int>(sw.min_width), static_cast<int>(sw.min_height)});
            for (const auto& s : kStandardSizes)
                if (fits(s[0], s[1])) sizes.push_back({pixelFormat, s[0], s[1]});
            sizes.push_back({pixelFormat, static_cast<int>(sw.max_width), static_cast<int>(sw.max_height)});
            break;
        }
        std::sort(sizes.begin(), sizes.end(), [](const VideoMode& a, const VideoMode& b) {
            return a.width != b.width ? a.width < b.width : a.height < b.height;
        });
        // Sorting by width and then height places equal modes next to each other, and std::unique
        // drops all but one of them.
        sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
        return sizes;
    }

    bool setMode(const VideoMode& wanted) override {
        // Streaming is stopped and the buffers are freed first, because V4L2 refuses a format
        // change while buffers are allocated.
        stopStreaming();
        const v4l2_format previous = format_;
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.pixelformat = wanted.pixelFormat;
        fmt.fmt.pix.width = static_cast<__u32>(std::max(wanted.width, 0));
        fmt.fmt.pix.height = static_cast<__u32>(std::max(wanted.height, 0));
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        bool ok = xioctl(fd_, VIDIOC_S_FMT, &fmt) == 0;
        if (!ok) {
            setError(errno);
        } else if (static_cast<int>(fmt.fmt.pix.width) != wanted.width ||
                   static_cast<int>(fmt.fmt.pix.height) != wanted.height) {
            ok = false;
            setError(
                EINVAL,
                QStringLiteral("The camera answered %1 x %2").arg(fmt.fmt.pix.width).arg(fmt.fmt.pix.height));
        } else if (!canConvertToLuma(fmt.fmt.pix.pixelformat)) {
            // A compressed or raw format: the library converts it to planar YUV of that size.
            v4l2_format yuv = fmt;
            yuv.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
            yuv.fmt.pix.bytesperline = 0;
            // The conversion is accepted only if the library keeps YUV420 at exactly the size the
            // camera took.
            ok = xioctl(fd_, VIDIOC_S_FMT, &yuv) == 0 && yuv.fmt.pix.pixelformat == V4L2_PIX_FMT_YUV420 &&
                 yuv.fmt.pix.width == fmt.fmt.pix.width && yuv.fmt.pix.height == fmt.fmt.pix.height;
            if (ok)
                fmt = yuv;
            else
                setError(EINVAL, QStringLiteral("Pixel format %1 cannot be converted")
                                     .arg(fourccText(wanted.pixelFormat)));
        }
        if (ok) {
            format_ = fmt;
        } else {
            // On failure the previous format is put back, so the restarted stream runs the old
            // mode and format_ is unchanged.
            v4l2_format back = previous;
            xioctl(fd_, VIDIOC_S_FMT, &back);
        }
        // A failed restart returns false whatever happened above. Otherwise the result says
        // whether the wanted mode took effect.
        if (!startStreaming()) return false;
        return ok;
    }

    std::vector<VideoControl> controls() override {
        std::vector<VideoControl> list;
        v4l2_queryctrl q{};
        // V4L2_CTRL_FLAG_NEXT_CTRL with id 0 asks for the first control. OR-ing it into each
        // returned id moves on to the next one.
        q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
        // Listing stops after 256 controls.
        while (xioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0 && list.size() < 256) {
            const __u32 id = q.id;
            // The id is advanced before any continue, so disabled controls and unsupported types,
            // skipped by the switch's default, do not stall the loop.
            q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
            if (q.flags & V4L2_CTRL_FLAG_DISABLED) continue;
            VideoControl c;
            switch (q.type) {
            case V4L2_CTRL_TYPE_INTEGER:
                c.type = VideoControl::Type::Integer;
                break;
            case V4L2_CTRL_TYPE_BOOLEAN:
                c.type = VideoControl::Type::Boolean;
                break;
            case V4L2_CTRL_TYPE_MENU:
            case V4L2_CTRL_TYPE_INTEGER_MENU:
                c.type = VideoControl::Type::Menu;
                break;
            case V4L2_CTRL_TYPE_BUTTON:
                c.type = VideoControl::Type::Button;
                break;
            default:
                continue;
            }
            c.id = id;
            c.name = fixedText(q.name, sizeof q.name);
            c.minimum = q.minimum;
            c.maximum = q.maximum;
            // The step is at least 1, never 0.
            c.step = std::max(1, q.step);
            c.defaultValue = q.default_value;
            // A control held by another user (grabbed) cannot be set now, so it is listed as
            // read-only.
            c.readOnly = (q.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED)) != 0;
            if (c.type == VideoControl::Type::Menu) {
                // Items are indexed from the minimum, and at most 64 are read. An unreadable index
                // adds an empty string, so menuItems[k] always belongs to value minimum + k. For
                // example, minimum 1 and maximum 3 give three entries, for 1, 2 and 3.
                for (int i = q.minimum; i <= q.maximum && i - q.minimum < 64; ++i) {
                    v4l2_querymenu m{};
                    m.id = id;
                    m.index = static_cast<__u32>(i);
                    if (xioctl(fd_, VIDIOC_QUERYMENU, &m) < 0)
                        c.menuItems << QString();
                    else if (q.type == V4L2_CTRL_TYPE_INTEGER_MENU)
                        c.menuItems << QString::number(m.value);
                    else
                        c.menuItems << fixedText(m.name, sizeof m.name);
                }
            }
            // Buttons and write-only controls have no value to read. A failed read falls back to
            // the default value.
            if (c.type != VideoControl::Type::Button && !(q.flags & V4L2_CTRL_FLAG_WRITE_ONLY)) {
                v4l2_control value{};
                value.id = id;
                c.value = xioctl(fd_, VIDIOC_G_CTRL, &value) == 0 ? value.value : q.default_value;
            }
            list.push_back(std::move(c));
        }
        return list;
    }

    bool setControl(std::uint32_t id, int value) override {
        v4l2_control c{};
        c.id = id;
        c.value = value;
        // The value is not read back, so any clamping by the driver is not reported.
        if (xioctl(fd_, VIDIOC_S_CTRL, &c) == 0) return true;
        return setError(errno);
    }

    void requestFrame() override {
        std::lock_guard lock(mutex_);
        requested_ = true;
        // Only a frame delivered after this call counts. For example, with completed_ at 7,
        // wanted_ becomes 8, and grabStatus stays Waiting until deliver() raises completed_ to 8.
        wanted_ = completed_ + 1;
    }

    GrabStatus grabStatus() override {
        std::lock_guard lock(mutex_);
        // A failed capture thread outranks any pending request.
        if (failed_) return GrabStatus::Failed;
        if (!requested_) return GrabStatus::Idle;
        return completed_ >= wanted_ ? GrabStatus::Ready : GrabStatus::Waiting;
    }

    LumaFrame takeFrame() override {
        std::lock_guard lock(mutex_);
        // Until a frame is ready this returns an empty frame. After a take, the next frame needs
        // another requestFrame().
        if (!requested_ || failed_ || completed_ < wanted_) return {};
        requested_ = false;
        // latest_ is left moved-from until the next deliver() swaps a fresh frame into it.
        return std::move(latest_);
    }

    QString lastError() const override {
        std::lock_guard lock(mutex_);
        return error_;
    }
    int lastErrorCode() const override {
        std::lock_guard lock(mutex_);
        return errorCode_;
    }

private:
    struct Buffer {
        void* start = MAP_FAILED;
        std::size_t length = 0;
    };

    bool setError(int code, const QString& text = QString()) {
        std::lock_guard lock(mutex_);
        // The thread also reaches this through fail(), so the lock keeps error_ and errorCode_
        // consistent for lastError().
        errorCode_ = code;
        error_ = text.isEmpty() ? errnoText(code) : text;
        return false;
    }
    void fail(int code) {
        // std::mutex is not recursive, so setError's lock is released before this function takes
        // its own.
        setError(code);
        std::lock_guard lock(mutex_);
        failed_ = true;
    }

    bool startStreaming() {
        v4l2_requestbuffers req{};
        // The driver may grant a different number of buffers, and it writes that number back into
        // req.count.
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        readMode_ = false;
        if (xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) {
            // A device without streaming I/O is read frame by frame.
            v4l2_capability cap{};
            if (xioctl(fd_, VIDIOC_QUERYCAP, &cap) < 0 || !(captureCaps(cap) & V4L2_CAP_READWRITE))
                return setError(errno ? errno : EINVAL);
            readMode_ = true;
        } else {
            for (__u32 i = 0; i < req.count; ++i) {
                v4l2_buffer b{};
                b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                b.memory = V4L2_MEMORY_MMAP;
                b.index = i;
                // abortStreaming() unmaps every buffer mapped so far and frees the driver's
                // buffers.
                if (xioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) return abortStreaming(errno);
                Buffer buffer;
                buffer.length = b.length;
                buffer.start =
                    v4l2_mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
                if (buffer.start == MAP_FAILED) return abortStreaming(errno);
                buffers_.push_back(buffer);
                // Each buffer is queued as soon as it is mapped, so the driver can fill all of
                // them once streaming starts.
                if (xioctl(fd_, VIDIOC_QBUF, &b) < 0) return abortStreaming(errno);
            }
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) return abortStreaming(errno);
        }
        stop_ = false;
        // The thread gets its own copy of the pixel format, so later changes to format_ do not
        // reach a running loop.
        thread_ = std::thread([this, fmt = format_.fmt.pix] { captureLoop(fmt); });
        return true;
    }

    bool abortStreaming(int code) {
        setError(code);
        releaseBuffers();
        return false;
    }

    void releaseBuffers() {
        for (Buffer& b : buffers_)
            if (b.start != MAP_FAILED) v4l2_munmap(b.start, b.length);
        buffers_.clear();
        v4l2_requestbuffers req{};
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // A REQBUFS count of 0 frees the driver's buffers. In read mode none were requested.
        if (!readMode_) xioctl(fd_, VIDIOC_REQBUFS, &req);
    }

    void stopStreaming() {
        // When no thread is running, for example on a second call or when streaming never started,
        // this returns at once.
        if (!thread_.joinable()) return;
        // stop_ is set before the eventfd write, so the thread stops on whichever it sees first.
        stop_ = true;
        const std::uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0) {
            // The thread still sees stop_ within its poll timeout.
        }
        thread_.join();
        std::uint64_t drained = 0;
        // Draining the eventfd counter keeps the next capture thread's poll from waking at once.
        if (::read(stopFd_, &drained, sizeof drained) < 0) {
            // Nothing was pending.
        }
        if (!readMode_) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // Streaming is turned off before the buffers are unmapped and freed.
            xioctl(fd_, VIDIOC_STREAMOFF, &type);
        }
        releaseBuffers();
    }

    void deliver(const std::uint8_t* data, std::size_t bytes, const v4l2_pix_format& fmt) {
        // Converting into spare_, which only this thread touches, keeps the lock free during the
        // conversion. The swap then gives spare_ the older frame to reuse.
        if (!convertToLuma(data, bytes, fmt.pixelformat, static_cast<int>(fmt.width),
                           static_cast<int>(fmt.height), static_cast<int>(fmt.bytesperline), spare_))
            return; // a short or damaged frame: wait for the next one
        std::lock_guard lock(mutex_);
        std::swap(latest_, spare_);
        // completed_ counts published frames, and requestFrame() and grabStatus() compare it with
        // wanted_.
        ++completed_;
    }

    void captureLoop(v4l2_pix_format fmt) {
        std::vector<std::uint8_t> readBuffer;
        // A read-mode buffer holds one full image and is never smaller than 1 byte.
        if (readMode_) readBuffer.resize(std::max<std::size_t>(fmt.sizeimage, 1));
        int errors = 0;
        while (!stop_) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            // The 1000 ms timeout means stop_ is checked at least once a second, even if the
            // eventfd write failed.
            const int r = ::poll(fds, 2, 1000);
            if (r < 0) {
                if (errno == EINTR) continue;
                fail(errno);
                return;
            }
            // A stop request wins over a frame that is ready at the same time.
            if (fds[1].revents || stop_) return;
            if (r == 0) continue; // a slow camera; frames may take longer than a second
            // An error or hang-up with no data to read means the device has gone.
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
                fail(ENODEV);
                return;
            }
            bool ok = false;
            int code = 0;
            if (readMode_) {
                const ssize_t n = v4l2_read(fd_, readBuffer.data(), readBuffer.size());
                if (n >= 0) {
                    // Even a read of 0 bytes goes to deliver(). convertToLuma rejects short
                    // frames.
                    deliver(readBuffer.data(), static_cast<std::size_t>(n), fmt);
                    ok = true;
                } else {
                    code = errno;
                }
            } else {
                v4l2_buffer b{};
                b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                b.memory = V4L2_MEMORY_MMAP;
                if (xioctl(fd_, VIDIOC_DQBUF, &b) == 0) {
                    // Buffers flagged with an error, or with an index outside the mapped set, are
                    // skipped but still requeued.
                    if (b.index < buffers_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR))
                        deliver(static_cast<const std::uint8_t*>(buffers_[b.index].start),
                                std::min<std::size_t>(b.bytesused, buffers_[b.index].length), fmt);
                    // Requeueing keeps every buffer in the driver's cycle, and a failed requeue
                    // counts as a read error.
                    ok = xioctl(fd_, VIDIOC_QBUF, &b) == 0;
                    if (!ok) code = errno;
                } else {
                    code = errno;
                }
            }
            // EAGAIN only means no frame was ready on the non-blocking descriptor, so it also
            // resets the error count.
            if (ok || code == EAGAIN) {
                errors = 0;
                continue;
            }
            // Codes meaning the device is gone fail at once. Other errors are tolerated until 25
            // occur in a row.
            if (code == ENODEV || code == ENXIO || code == EBADF || ++errors >= kMaxReadErrors) {
                fail(code);
                return;
            }
        }
    }

    VideoDeviceInfo info_;
    int fd_ = -1;
    int stopFd_ = -1;
    v4l2_format format_{};
    bool readMode_ = false;
    std::vector<Buffer> buffers_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Only the capture thread touches spare_, so it needs no lock.
    LumaFrame spare_; // the capture thread's own

    // The caller's thread and the capture thread share everything from here on.
    mutable std::mutex mutex_; // guards everything below
    LumaFrame latest_;
    std::uint64_t completed_ = 0;
    std::uint64_t wanted_ = 0;
    bool requested_ = false;
    bool failed_ = false;
    QString error_;
    int errorCode_ = 0;
};

} // namespace

QString fourccText(std::uint32_t code) {
    QString text;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte comes first, so bytes 'Y','U','Y','V' from low to high give "YUYV".
        // Unprintable bytes show as '?', and trimming removes padding spaces.
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        text += c >= 32 && c < 127 ? QChar::fromLatin1(c) : QChar(u'?');
    }
    return text.trimmed();
}

V4l2VideoSystem::V4l2VideoSystem(QString deviceFolder) : folder_(std::move(deviceFolder)) {}

std::vector<VideoDeviceInfo> V4l2VideoSystem::devices(int* error) {
    // A missing folder sets ENOENT. An existing folder with no usable node leaves 0 and an empty
    // list.
    if (error) *error = 0;
    std::vector<VideoDeviceInfo> list;
    const QDir dir(folder_);
    if (!dir.exists()) {
        if (error) *error = ENOENT;
        return list;
    }
    QStringList names =
        dir.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    names.erase(
        std::remove_if(names.begin(), names.end(), [](const QString& n) { return videoIndex(n) < 0; }),
        names.end());
    // Sorting by number puts video10 after video2, which a name sort would not do.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return videoIndex(a) < videoIndex(b); });
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // A plain open and ioctl are enough to read capabilities. O_NONBLOCK keeps a busy device
        // from blocking the open.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        if (!ok) continue;
        const std::uint32_t caps = captureCaps(cap);
        // A node must capture video and offer at least one way, streaming or read(), to get
        // frames.
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & (V4L2_CAP_STREAMING | V4L2_CAP_READWRITE))) continue;
        VideoDeviceInfo info;
        info.path = path;
        info.card = fixedText(cap.card, sizeof cap.card);
        info.driver = fixedText(cap.driver, sizeof cap.driver);
        // The version packs major << 16 | minor << 8 | patch, so 0x060803 gives 6.8.3.
        info.version = QStringLiteral("%1.%2.%3")
                           .arg((cap.version >> 16) & 0xFF)
                           .arg((cap.version >> 8) & 0xFF)
                           .arg(cap.version & 0xFF);
        info.canOverlay = (caps & V4L2_CAP_VIDEO_OVERLAY) != 0;
        list.push_back(std::move(info));
    }
    return list;
}

std::unique_ptr<VideoDevice> V4l2VideoSystem::open(const VideoDeviceInfo& device, QString* error) {
    // Opening with v4l2_open attaches libv4l2's conversion to this descriptor.
    const int fd = v4l2_open(QFile::encodeName(device.path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = device.path + QStringLiteral(": ") + errnoText(errno);
        return nullptr;
    }
    // From here the device owns fd. If start() fails, destroying the device closes it.
    auto dev = std::make_unique<V4l2Device>(device, fd);
    if (!dev->start()) {
        if (error) *error = device.path + QStringLiteral(": ") + dev->lastError();
        return nullptr;
    }
    return dev;
}

} // namespace orrinel
