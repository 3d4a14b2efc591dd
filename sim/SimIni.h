#pragma once
// A small INI reader for the simulator's parameter file.
//
// The plug-in cannot use the program's profile-file code (it lives in the program, not in the
// library), so it reads its own file here: "[Section]" lines, "key = value" lines, ';' and '#'
// comments. Section and key names compare without regard to case; the first occurrence wins.
// Numbers accept a decimal point or a decimal comma, so a file edited under either locale reads
// the same.

#include <map>
#include <optional>
#include <string>

namespace orrinel::sim {

class SimIni {
public:
    // Empty (every lookup answers its default) when the file cannot be read.
    static SimIni fromFile(const std::string& path);
    static SimIni fromText(const std::string& text);

    bool empty() const { return values_.empty(); }
    std::optional<std::string> text(const std::string& section, const std::string& key) const;
    // nullopt when the key is missing or its value is not a number.
    std::optional<double> number(const std::string& section, const std::string& key) const;

private:
    std::map<std::string, std::string> values_; // "section\nkey", both lower case
};

} // namespace orrinel::sim
