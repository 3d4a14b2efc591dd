#pragma once
// A mount on the far side of a pseudo-terminal: the program opens devicePath() as its serial
// port, and what it writes drives a PeerMount. It understands the LX200 guiding commands and the
// MasterMount pulse command:
//
//   :RG#                  guide rate for the following moves
//   :Mgn1230# (n s e w)   a timed pulse of 1230 ms
//   :Mn#  :Ms#  :Me#  :Mw#   move at the guide rate until   :Qn# :Qs# :Qe# :Qw#   or   :Q#
//   :F+#  :F-#  :FQ#      focuser in, out, stop (recorded only)
//   :PGE? <ra> <de>\r     MasterMount: both axes at once, signed milliseconds
// A '#' before a command clears the line, as on the hand controller. Nothing is answered.
//
// The peer keeps its own handle on the terminal, so the program may open and close it at will.
// pump() reads what has arrived without waiting; a stand-alone peer polls fd().

#include "sim/peers/PeerMount.h"

#include <string>
#include <vector>

namespace orrinel::sim {

class SerialPeer {
public:
    explicit SerialPeer(PeerMount& mount) : mount_(mount), motion_(mount) {}
    ~SerialPeer();
    SerialPeer(const SerialPeer&) = delete;
    SerialPeer& operator=(const SerialPeer&) = delete;

    bool open(std::string* error = nullptr);
    const std::string& devicePath() const { return path_; }
    int fd() const { return master_; }
    // Reads and acts on everything that has arrived; returns the commands completed now.
    std::vector<std::string> pump();

    // Everything received, byte for byte, and the commands as recognised (":Mgn1230#").
    const std::string& received() const { return received_; }
    const std::vector<std::string>& commands() const { return commands_; }
    // Commands that were not understood (kept, and printed by the stand-alone peer).
    const std::vector<std::string>& unknown() const { return unknown_; }
    bool focuserMoving() const { return focuser_ != 0; }

private:
    void handle(const std::string& command);

    PeerMount& mount_;
    AxisMotion motion_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::string received_;
    std::string pending_;
    std::vector<std::string> commands_;
    std::vector<std::string> unknown_;
    int focuser_ = 0;
};

} // namespace orrinel::sim
