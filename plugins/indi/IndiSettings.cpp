/*
 * Reads and writes the plug-in's INDI settings as a small INI file with one [INDI] section.
 * readSection turns the file into a map from lower-cased key names to trimmed values. loadSettings
 * starts from the IndiSettings defaults and parses each known key from that map; a value its
 * parser rejects leaves that field's default. saveSettings writes every field back under the same
 * key names. Numbers are read and written through the classic locale, so the file reads the same
 * under any user locale.
 */
#include "IndiSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace orrinel::indi {
namespace {

constexpr const char* kSection = "INDI";

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Keys of the [INDI] section, names in lower case.
std::map<std::string, std::string> readSection(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // Section names match in any case, so "[indi]" also opens the section. A header with
            // no closing bracket closes whatever section was open.
            inSection = close != std::string::npos && lower(trim(line.substr(1, close - 1))) == lower(kSection);
            continue;
        }
        if (!inSection) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Example: "  Port = 7624 " becomes key "port" with value "7624". emplace keeps the first
        // of duplicate keys, so a repeated key later in the section is ignored.
        keys.emplace(lower(trim(line.substr(0, eq))), trim(line.substr(eq + 1)));
    }
    return keys;
}

bool toInt(const std::string& text, int low, int high, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // end must reach the terminator, so "80x" and "7624 9" fail. errno catches values beyond long,
    // and the range test runs before the cast, so the int conversion cannot overflow.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// Decimal point or comma, so a file edited by hand in either habit reads the same.
bool toPositiveDouble(std::string text, double& out) {
    for (char& c : text)
        if (c == ',') c = '.';
    if (text.empty()) return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    // eof requires the whole text to be consumed, so "4.6um" fails. Zero and negative sizes are
    // rejected, and so is anything above 1000.
    if (!(in >> v) || !in.eof() || !(v > 0.0) || v > 1000.0) return false;
    out = v;
    return true;
}

std::string number(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Default stream precision gives six significant digits, so 3.759999 is written as "3.76".
    out << v;
    return out.str();
}

} // namespace

std::string settingsPathFor(const std::string& configFile) {
    const auto slash = configFile.find_last_of('/');
    // Example: "/data/app.cfg" gives "/data/indi.ini", and a bare "app.cfg" gives "./indi.ini".
    const std::string folder = slash == std::string::npos ? std::string(".") : configFile.substr(0, slash);
    return folder + '/' + kSettingsFileName;
}

IndiSettings loadSettings(const std::string& path) {
    IndiSettings s;
    const auto keys = readSection(path);
    auto get = [&](const char* key) -> const std::string* {
        const auto it = keys.find(key);
        return it == keys.end() ? nullptr : &it->second;
    };
    // An empty Host keeps "localhost", while an empty Camera or Mount is taken as it is, meaning
    // the first device of that kind.
    if (auto v = get("host"); v && !v->empty()) s.host = *v;
    if (auto v = get("port")) toInt(*v, 1, 65535, s.port);
    if (auto v = get("camera")) s.camera = *v;
    if (auto v = get("mount")) s.mount = *v;
    int n = 0;
    // Chip and PulsesVia parse into n first, so only 0 or 1 ever reaches the enum cast.
    if (auto v = get("chip"); v && toInt(*v, 0, 1, n)) s.chip = static_cast<Chip>(n);
    if (auto v = get("pulsesvia"); v && toInt(*v, 0, 1, n)) s.pulsesVia = static_cast<PulseRoute>(n);
    if (auto v = get("connecttimeoutms")) toInt(*v, 100, 120000, s.connectTimeoutMs);
    if (auto v = get("pulsegracems")) toInt(*v, 100, 600000, s.pulseGraceMs);
    if (auto v = get("pixelwidth")) toPositiveDouble(*v, s.pixelWidthUm);
    if (auto v = get("pixelheight")) toPositiveDouble(*v, s.pixelHeightUm);
    return s;
}

bool saveSettings(const std::string& path, const IndiSettings& s) {
    std::ostringstream text;
    text << '[' << kSection << "]\n"
         << "Host=" << s.host << '\n'
         << "Port=" << s.port << '\n'
         << "Camera=" << s.camera << '\n'
         << "Chip=" << static_cast<int>(s.chip) << '\n'
         << "Mount=" << s.mount << '\n'
         << "PulsesVia=" << static_cast<int>(s.pulsesVia) << '\n'
         << "ConnectTimeoutMs=" << s.connectTimeoutMs << '\n'
         << "PulseGraceMs=" << s.pulseGraceMs << '\n';
    // Sizes not above zero are left out. loadSettings would reject them anyway, so the defaults
    // return on the next load.
    if (s.pixelWidthUm > 0) text << "PixelWidth=" << number(s.pixelWidthUm) << '\n';
    if (s.pixelHeightUm > 0) text << "PixelHeight=" << number(s.pixelHeightUm) << '\n';
    const std::string temp = path + ".tmp";
    {
        // The inner scope closes the stream before the rename, so all text is written under the
        // temporary name first.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text.str();
        out.flush();
        if (!out) {
            out.close();
            ::unlink(temp.c_str());
            return false;
        }
    }
    // rename replaces the old file in one step, so a reader sees either the old file or the new
    // one, never a half-written one. On failure the temporary file is removed and the old file
    // stays.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace orrinel::indi
