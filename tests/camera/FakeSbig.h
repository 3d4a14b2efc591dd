#pragma once
// The fake SBIG driver library (plugins/fakesbig) seen from a test: its path for the program's
// loader, and its test hooks reached through a handle of our own. The library stays loaded for
// the whole test program (the program never unloads it), so each FakeSbig starts by resetting it.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vector>

namespace orrinel::test {

class FakeSbig {
public:
    enum class Layout { Vendor, Narrow };

    static QString path(Layout layout = Layout::Vendor) {
        return layout == Layout::Vendor
                   ? QStringLiteral(ORRINEL_BIN_DIR "/testplugins/sbig/libsbigudrv.so")
                   : QStringLiteral(ORRINEL_BIN_DIR "/testplugins/sbig-narrow/libsbigudrv.so");
    }

    explicit FakeSbig(Layout layout = Layout::Vendor) {
        handle_ = dlopen(path(layout).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle_, nullptr) << dlerror();
        if (!handle_) return;
        reset_ = hook<void (*)()>("fakesbig_Reset");
        setTime_ = hook<void (*)(std::int64_t)>("fakesbig_SetTimeMs");
        fail_ = hook<void (*)(int, int, int, int)>("fakesbig_FailCommand");
        temperature_ = hook<void (*)(int, int)>("fakesbig_SetTemperature");
        overrun_ = hook<void (*)(int, int)>("fakesbig_SetOverrun");
        journal_ = hook<int (*)(char*, int)>("fakesbig_Journal");
        reset_();
    }
    ~FakeSbig() {
        if (handle_) dlclose(handle_);
    }
    FakeSbig(const FakeSbig&) = delete;
    FakeSbig& operator=(const FakeSbig&) = delete;

    void setTimeMs(std::int64_t ms) { setTime_(ms); }
    // After `skip` more successful calls, `count` calls (< 0: all) of `command` (-1: any) fail.
    void fail(int command, int error, int skip = 0, int count = -1) { fail_(command, error, skip, count); }
    void setTemperature(int raw, int power) { temperature_(raw, power); }
    void setOverrun(int command, int bytes) { overrun_(command, bytes); }

    // Every command received so far, one entry each ("27 1 888 0"), oldest first.
    QStringList journal() const {
        std::vector<char> text(static_cast<std::size_t>(journal_(nullptr, 0)) + 1);
        journal_(text.data(), static_cast<int>(text.size()));
        return QString::fromLatin1(text.data()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The entries of one command number.
    QStringList journalOf(int command) const {
        QStringList out;
        for (const QString& e : journal())
            if (e.section(u' ', 0, 0) == QString::number(command)) out << e;
        return out;
    }

private:
    template <typename F> F hook(const char* name) {
        auto f = reinterpret_cast<F>(dlsym(handle_, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    void* handle_ = nullptr;
    void (*reset_)() = nullptr;
    void (*setTime_)(std::int64_t) = nullptr;
    void (*fail_)(int, int, int, int) = nullptr;
    void (*temperature_)(int, int) = nullptr;
    void (*overrun_)(int, int) = nullptr;
    int (*journal_)(char*, int) = nullptr;
};

} // namespace orrinel::test
