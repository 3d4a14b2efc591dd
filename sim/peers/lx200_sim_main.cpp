// orrinel-lx200-sim: a simulated LX200 (or MasterMount) mount on a pseudo-terminal.
//
//   orrinel-lx200-sim [simulator.ini]
//
// Prints the terminal's path; name it as a serial port in Orrinel's settings.ini
// ([SerialPorts] COM1=/dev/pts/N), choose the LX200 or Master Mount interface on COM1 and connect.
// Every command received and every move of the simulated mount is printed. Ctrl+C ends it.

#include "sim/SimClock.h"
#include "sim/SimParams.h"
#include "sim/peers/SerialPeer.h"

#include <cstdio>
#include <poll.h>
#include <string>
#include <vector>

using namespace orrinel::sim;

int main(int argc, char** argv) {
    std::vector<std::string> problems;
    const SimParams params = argc > 1 ? loadSimParams(argv[1], &problems) : SimParams{};
    for (const std::string& p : problems)
        std::fprintf(stderr, "orrinel-lx200-sim: %s\n", p.c_str());
    SteadySimClock clock;
    SimPeerMount mount(params.mount, clock);
    mount.log = [](const std::string& line) { std::printf("  %s\n", line.c_str()); };
    SerialPeer peer(mount);
    std::string error;
    if (!peer.open(&error)) {
        std::fprintf(stderr, "orrinel-lx200-sim: cannot make a pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    std::printf("LX200 / MasterMount peer on %s\n", peer.devicePath().c_str());
    std::printf("In settings.ini: [SerialPorts] COM1=%s, then choose COM1 for the mount.\n", peer.devicePath().c_str());
    std::fflush(stdout);
    for (;;) {
        pollfd p{peer.fd(), POLLIN, 0};
        ::poll(&p, 1, 500);
        for (const std::string& c : peer.pump())
            std::printf("%s\n", c.c_str());
        std::fflush(stdout);
    }
}
