#pragma once
// The SBIG camera's IPv4 address as the configuration file keeps it: one signed 32-bit integer
// a*2^24 + b*2^16 + c*2^8 + d, with a taken as a - 256 when it is 128 or more so the value stays
// in the signed range ("192.168.1.20" <-> -1062731500, "10.0.0.2" <-> 167772162).

#include <QString>
#include <cstdint>
#include <optional>

namespace orrinel {

// nullopt unless the text is four dot-separated decimal numbers 0..255.
std::optional<std::int32_t> packEthernetAddress(const QString& dotted);
QString unpackEthernetAddress(std::int32_t packed);

} // namespace orrinel
