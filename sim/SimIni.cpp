/*
 * Parses INI text line by line into one map. Each key joins the lower-cased section and key names
 * with a newline. fromFile() reads the whole file and hands it to fromText(), and lookups rebuild
 * the same joined key. number() reads its value through text() and converts it strictly.
 */
#include "sim/SimIni.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace orrinel::sim {

namespace {

std::string lower(std::string s) {
    // Going through unsigned char keeps tolower well defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    // A line of only white space becomes empty, and the parser then skips it.
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string slot(const std::string& section, const std::string& key) {
    // getline splits on newlines, so no name holds one: "Camera", "Width" becomes "camera\nwidth"
    // and cannot clash with another section's key.
    return lower(section) + '\n' + lower(key);
}

} // namespace

SimIni SimIni::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable file gives an empty SimIni, so every lookup falls back to its default.
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return fromText(text.str());
}

SimIni SimIni::fromText(const std::string& text) {
    SimIni ini;
    std::istringstream lines(text);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // Without a closing bracket the rest of the line is the name; "[ Sky ]" gives "Sky".
            // Lines before any section go under the empty name.
            section = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        if (key.empty()) continue;
        std::string value = line.substr(eq + 1);
        // A comment may follow the value after white space: "Width = 1280 ; pixels".
        for (std::size_t i = 1; i < value.size(); ++i) {
            if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
                value.resize(i);
                break;
            }
        }
        // emplace never replaces an existing entry, so a repeated key keeps its first value.
        ini.values_.emplace(slot(section, key), trim(value));
    }
    return ini;
}

std::optional<std::string> SimIni::text(const std::string& section, const std::string& key) const {
    const auto it = values_.find(slot(section, key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<double> SimIni::number(const std::string& section, const std::string& key) const {
    auto value = text(section, key);
    if (!value || value->empty()) return std::nullopt;
    // "1,5" reads as 1.5.
    std::replace(value->begin(), value->end(), ',', '.');
    const char* begin = value->data();
    const char* end = begin + value->size();
    // from_chars does not accept a leading '+', so one is skipped here.
    if (*begin == '+') ++begin;
    double result = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, result);
    // The whole text must be a number: "12px" and values out of double's range give nullopt.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return result;
}

} // namespace orrinel::sim
