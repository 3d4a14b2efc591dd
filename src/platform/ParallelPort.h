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
};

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
        registers_[address] = value & 0xFF;
        writes_.emplace_back(address, value & 0xFF);
    }
    int Inp32(int address) override { return registers_.count(address) ? registers_[address] : 0; }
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
