#pragma once

// Constants shared by the guide computation, the calibration and the alignment tools.

namespace orrinel {

// Pi to the precision the angle arithmetic has always used.
inline constexpr double kPi = 3.14159265358979;

} // namespace orrinel
