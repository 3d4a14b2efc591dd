/*
 * Parses the bytes written to a pseudo-terminal into LX200 and MasterMount commands and turns each
 * into moves on the PeerMount, directly or through AxisMotion. open() must succeed before pump()
 * reads anything. pump() drains the master side without blocking and builds commands in pending_
 * across calls, so a command split over two reads still completes on the later one.
 */
#include "sim/peers/SerialPeer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace orrinel::sim {

SerialPeer::~SerialPeer() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

bool SerialPeer::open(std::string* error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The name is fetched only when the master was opened, granted and unlocked; any failure
    // leaves it null with errno set by the failing call.
    const char* name = master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0 ? ::ptsname(master_) : nullptr;
    if (!name) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) {
        if (error) *error = path_ + ": " + std::strerror(errno);
        return false;
    }
    termios t{};
    // Raw mode turns off echo, line buffering and '\r' translation, which the MasterMount
    // terminator relies on; if tcgetattr fails the settings stay as they were.
    if (::tcgetattr(slave_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    return true;
}

std::vector<std::string> SerialPeer::pump() {
    std::vector<std::string> done;
    if (master_ < 0) return done;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        // Zero or -1, as EAGAIN on the non-blocking master once nothing is left, ends the loop.
        if (n <= 0) break;
        received_.append(buffer, static_cast<std::size_t>(n));
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            // A ':' after leftover bytes that do not start a command drops them and begins a new
            // command.
            if (c == ':' && !pending_.empty() && pending_.front() != ':') pending_.clear();
            if (c == '#' && pending_.empty()) continue; // clears the line
            pending_ += c;
            // Once pending_ starts with ":PGE?", '#' no longer ends it; '\r' does and is dropped,
            // so ":PGE? 300 -200\r" is handled as ":PGE? 300 -200".
            const bool masterMount = pending_.rfind(":PGE?", 0) == 0;
            if ((c == '#' && !masterMount) || (c == '\r' && masterMount)) {
                if (c == '\r') pending_.pop_back();
                done.push_back(pending_);
                commands_.push_back(pending_);
                handle(pending_);
                pending_.clear();
            }
        }
    }
    return done;
}

void SerialPeer::handle(const std::string& c) {
    const auto pulse = [this](char dir, int ms) {
        switch (dir) {
        case 'n': mount_.move(0, ms, true); break;
        case 's': mount_.move(0, -ms, true); break;
        case 'e': mount_.move(ms, 0, true); break;
        case 'w': mount_.move(-ms, 0, true); break;
        default: break;
        }
    };
    const auto rate = [this](bool ra) { return mount_.guideRateDegPerSec(ra); };
    if (c == ":RG#") return;
    if (c.size() >= 6 && c.rfind(":Mg", 0) == 0) {
        // For ":Mgn1230#" character 3 is the direction and the text between it and the '#' the
        // duration, 1230 ms; an unknown direction letter moves nothing and is not listed as
        // unknown.
        pulse(c[3], std::atoi(c.substr(4, c.size() - 5).c_str()));
        return;
    }
    if (c == ":Mn#") return motion_.start(false, rate(false));
    if (c == ":Ms#") return motion_.start(false, -rate(false));
    if (c == ":Me#") return motion_.start(true, rate(true));
    if (c == ":Mw#") return motion_.start(true, -rate(true));
    // Either stop letter ends the axis's motion whichever way it was going.
    if (c == ":Qn#" || c == ":Qs#") return motion_.stop(false);
    if (c == ":Qe#" || c == ":Qw#") return motion_.stop(true);
    if (c == ":Q#") {
        motion_.stop(true);
        motion_.stop(false);
        return;
    }
    if (c == ":F+#") focuser_ = 1;
    else if (c == ":F-#") focuser_ = -1;
    else if (c == ":FQ#") focuser_ = 0;
    else if (c.rfind(":PGE?", 0) == 0) {
        // Two signed integers follow ":PGE?": " 300 -200" moves RA 300 ms east and DEC 200 ms
        // south; text that does not read as two numbers is listed as unknown.
        std::istringstream in(c.substr(5));
        int ra = 0, de = 0;
        if (in >> ra >> de) mount_.move(ra, de, true);
        else unknown_.push_back(c);
    } else {
        unknown_.push_back(c);
    }
}

} // namespace orrinel::sim
