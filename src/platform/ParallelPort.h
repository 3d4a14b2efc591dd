#pragma once
// Byte-wide access to parallel-port data registers by I/O address (888 = 0x378 = LPT1).
//
// LinuxParallelPort goes through the kernel's ppdev driver: the address is matched to
// /dev/parportN through /proc/sys/dev/parport/parportN/base-addr (falling back to the classic
// 0x378/0x278/0x3BC = parport0/1/2). A port that cannot be opened makes writes no-ops and reads 0,
// as the outside calls of start-up are allowed to fail; openError() says why, for the places
// where a dead port must not pass for a working one (the parallel-port mount). FakeParallelPort
// keeps registers in memory and records every write for tests.

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orrinel {

class ParallelPort {
public:
    virtual ~ParallelPort() = default;
    virtual void Out32(int address, int value) = 0;
    virtual int Inp32(int address) = 0;
    // Why the port at this address cannot be used ("" when it can).
    virtual QString openError(int /*address*/) { return QString(); }
    // Read-modify-write of a data register as one step: the bits of clearMask go low, then those
    // of setMask high; returns the byte written. Ports used from more than one thread (the move
    // timer stops pulses on its own thread) take portMutex() in Out32 and Inp32 too, so no other
    // caller's write can fall between the read and the write.
    virtual int update(int address, int clearMask, int setMask);

protected:
    std::recursive_mutex& portMutex() { return mutex_; }

private:
    std::recursive_mutex mutex_;
};

// The parallel-port helpers every user of the ports goes through (mount lines, the long-exposure
// modification, the imaging camera's shutter), each a read-modify-write of the whole byte.
// A bit outside 0..7 changes nothing.
void LptSetBit(ParallelPort& port, int address, int bit);     // value OR 2^bit
void LptClearBit(ParallelPort& port, int address, int bit);   // value AND 255 AND NOT 2^bit
void LptClearMask(ParallelPort& port, int address, int mask); // value AND 255 AND NOT mask

class LinuxParallelPort final : public ParallelPort {
public:
    ~LinuxParallelPort() override;
    void Out32(int address, int value) override;
    int Inp32(int address) override;
    QString openError(int address) override;
    // The device path for an I/O address, "" when none matches.
    static QString deviceForAddress(int address);

private:
    int open(int address);
    std::map<int, int> fds_;        // address -> fd, -1 when it failed to open
    std::map<int, QString> errors_; // address -> why it failed to open
};

class FakeParallelPort final : public ParallelPort {
public:
    void Out32(int address, int value) override {
        std::lock_guard lock(portMutex());
        registers_[address] = value & 0xFF;
        writes_.emplace_back(address, value & 0xFF);
    }
    int Inp32(int address) override {
        std::lock_guard lock(portMutex());
        return registers_.count(address) ? registers_[address] : 0;
    }
    QString openError(int address) override { return errors_.count(address) ? errors_[address] : QString(); }
    // Makes the port at `address` unusable, with the reason openError() gives.
    void setUnavailable(int address, const QString& why) { errors_[address] = why; }
    const std::vector<std::pair<int, int>>& writes() const { return writes_; }
    void clear() { writes_.clear(); }

private:
    std::map<int, int> registers_;
    std::map<int, QString> errors_;
    std::vector<std::pair<int, int>> writes_;
};

} // namespace orrinel
