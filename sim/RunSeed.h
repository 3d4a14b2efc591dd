#pragma once
// The seed of a simulation run. The same seed gives the same star field, seeing and noise, so
// a run can be repeated (and tests are); a seed of 0 in simulator.ini asks for a fresh one per
// run. Every run's seed goes into "simulator.log" in the settings folder, so a fresh run that
// showed something worth a second look can be repeated by writing its seed into the file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orrinel::sim {

// The largest seed simulator.ini accepts.
inline constexpr std::uint64_t kMaxSeed = 4294967295ull;

// A seed no earlier run is likely to have had: 1..kMaxSeed.
std::uint64_t freshSeed();

// "2024-05-01 22:14:03 simulation started with seed 12345 (fresh; Seed = 12345 in
// simulator.ini repeats this run)", or "... seed 7 (from simulator.ini)".
std::string seedLogLine(std::uint64_t seed, bool fresh);

// Appends `line` to the log file; a file grown beyond `maxBytes` keeps only its newer half.
// False when the file cannot be written.
bool appendSeedLog(const std::string& path, const std::string& line, std::size_t maxBytes = 65536);

} // namespace orrinel::sim
