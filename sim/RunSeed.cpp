/*
 * Picks run seeds, formats the line that records one, and appends it to a size-capped log file.
 */
#include "sim/RunSeed.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

namespace orrinel::sim {

std::uint64_t freshSeed() {
    std::uint64_t bits = 0;
    try {
        std::random_device device;
        // Two 32-bit draws make 64 bits; the clock readings below are mixed in either way.
        bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // No entropy source: the time of day is different enough from run to run.
    }
    bits ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    bits ^= static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) << 7;
    // The remainder 0..kMaxSeed-1 plus 1 gives 1..kMaxSeed, so a fresh seed is never 0.
    return 1 + bits % kMaxSeed;
}

std::string seedLogLine(std::uint64_t seed, bool fresh) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // The POSIX reentrant form fills local, so concurrent callers do not share a buffer.
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::ostringstream line;
    line << stamp << " simulation started with seed " << seed;
    if (fresh)
        line << " (fresh; Seed = " << seed << " in simulator.ini repeats this run)";
    else
        line << " (from simulator.ini)";
    return line.str();
}

bool appendSeedLog(const std::string& path, const std::string& line, std::size_t maxBytes) {
    std::string kept;
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            kept = text.str();
        }
    }
    // The +1 is the newline appended after the line.
    if (kept.size() + line.size() + 1 > maxBytes) {
        // Keep the newer half, from the start of a line.
        const std::size_t cut = kept.find('\n', kept.size() - std::min(kept.size(), maxBytes / 2));
        // If no newline is found, nothing of the old text is kept.
        kept = cut == std::string::npos ? std::string() : kept.substr(cut + 1);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << kept << line << '\n';
        return static_cast<bool>(out.flush());
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << line << '\n';
    return static_cast<bool>(out.flush());
}

} // namespace orrinel::sim
