// The plug-in loader against the simulator and against plug-ins that are missing, are not
// shared objects, lack entry points or misbehave: the program must log, answer false/0 and go on.
#include "camera/PluginLibrary.h"
#include "settings/DllAvailable.h"
#include "ui/DebugLogger.h"

#include "support/TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <vector>

using namespace orrinel;

namespace {

// The simulator plug-in sits beside the test executable, and findPluginFile with an empty argument
// must return exactly this path.
const QString kSim = QStringLiteral(ORRINEL_BIN_DIR "/interface.so");
const QString kBroken = QStringLiteral(ORRINEL_BIN_DIR "/testplugins/broken.so");
const QString kSparse = QStringLiteral(ORRINEL_BIN_DIR "/testplugins/sparse.so");

// Each test gets a fresh logger whose lines are collected in `lines`, and a PluginLibrary that
// logs to it; `log` is declared before `plugin`, so it is constructed before the loader takes its
// address and destroyed after it.
class Loader : public ::testing::Test {
protected:
    Loader() {
        log.subscribe([this](const QString& line) { lines << line; });
    }
    // Matching is by substring, so a test can check a message prefix without its variable tail.
    bool logged(const QString& part) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(part); });
    }
    // Used where a message must appear exactly once, however often the failing call is repeated.
    int count(const QString& part) const {
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(part); }));
    }

    DebugLogger log;
    QStringList lines;
    PluginLibrary plugin{&log};
};

// The broken plug-in's misbehaviour is chosen through its own test-only entry point.
void setBrokenMode(int mode) {
    // Call only after plugin.load(kBroken): dlopen then returns the already loaded instance, so
    // the mode reaches the loader's copy, and the dlclose below does not drop the last reference.
    void* handle = dlopen(ORRINEL_BIN_DIR "/testplugins/broken.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto setMode = reinterpret_cast<void (*)(int32_t)>(dlsym(handle, "broken_SetMode"));
    ASSERT_NE(setMode, nullptr);
    setMode(mode);
    dlclose(handle); // the loader's own handle keeps the library (and the mode) alive
}

} // namespace

TEST_F(Loader, FindsThePluginBesideTheExecutableUnlessOverridden) {
    ASSERT_NE(QCoreApplication::instance(),
              nullptr); // the test program lives in build/bin, beside interface.so
    EXPECT_EQ(PluginLibrary::findPluginFile({}), kSim);
    // A non-empty path is returned as given, even one that does not exist; only an empty argument
    // triggers the search.
    EXPECT_EQ(PluginLibrary::findPluginFile(kBroken), kBroken);
    EXPECT_EQ(PluginLibrary::findPluginFile(QStringLiteral("/nowhere/x.so")),
              QStringLiteral("/nowhere/x.so"));
    EXPECT_TRUE(plugin.load(PluginLibrary::findPluginFile({})));
    EXPECT_TRUE(plugin.isLoaded());
    EXPECT_EQ(plugin.path(), kSim);
}

TEST_F(Loader, RefusesMissingFilesAndFilesThatAreNotSharedObjects) {
    test::TempHome home;
    QFile text(home.file(QStringLiteral("interface.so")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a library\n");
    text.close();
    struct Case {
        QString path;
        QString logLine;
    };
    // A directory is reported as missing, like an absent file, while a text file named like a
    // plug-in gets the distinct "cannot be loaded" line.
    const Case cases[] = {
        {home.file(QStringLiteral("missing.so")), QStringLiteral("Plug-in library missing: ")},
        {home.path(), QStringLiteral("Plug-in library missing: ")},
        {text.fileName(), QStringLiteral("Plug-in library cannot be loaded: ")},
        {QString(), QStringLiteral("Plug-in library not found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Cleared per case so logged() sees only this case's output.
        lines.clear();
        EXPECT_FALSE(plugin.load(c.path));
        EXPECT_FALSE(plugin.isLoaded());
        EXPECT_TRUE(logged(c.logLine)) << lines.join('\n').toStdString();
        // Everything still answers, as false or 0, and nothing is called.
        EXPECT_FALSE(plugin.cap_IsCamDriver());
        EXPECT_FALSE(plugin.tele_IsTeleDriver());
        EXPECT_EQ(plugin.cap_GetName(), QString());
        std::vector<std::uint8_t> buffer(16);
        // cap_ReadImage signals failure with a non-zero result, so non-zero here means the read
        // was refused.
        EXPECT_NE(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    }
}

TEST_F(Loader, MissingEntryPointsAnswerFalseOrZeroAndAreLoggedOnce) {
    ASSERT_TRUE(plugin.load(kSparse));
    EXPECT_TRUE(logged(QStringLiteral("(missing: cap_GetName, cap_GetInfo, cap_Init")));
    // sparse.so exports only a few entry points; the load succeeds anyway and the 40 absent names
    // are listed in one log line.
    EXPECT_EQ(plugin.missingEntryPoints().size(), 40);
    EXPECT_TRUE(plugin.cap_IsCamDriver());
    EXPECT_FALSE(plugin.cap_Init(QStringLiteral("/tmp/config1.ini")));
    EXPECT_FALSE(plugin.cap_Init(QStringLiteral("/tmp/config1.ini")));
    // cap_Init was called twice above, yet its missing entry point is logged once.
    EXPECT_EQ(count(QStringLiteral("Plug-in entry point missing: cap_Init")), 1);
    EXPECT_FALSE(plugin.cap_HasSetup());
    EXPECT_FALSE(plugin.cap_HasFormatSettings());
    EXPECT_EQ(plugin.cap_CanSubframes(), 0);
    EXPECT_FALSE(plugin.cap_CanCooling());
    EXPECT_EQ(plugin.cap_AspectX(), 0.0f);
    // Connecting and reading need their entry points: without them they fail rather than
    // pretending success (0 would mean "connected" and "frame written").
    EXPECT_LT(plugin.cap_Connect(), 0);
    EXPECT_LT(plugin.tele_Connect(), 0);
    EXPECT_FALSE(plugin.frameGeometry());
    std::vector<std::uint8_t> buffer(16);
    EXPECT_NE(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    // A call with no result and no entry point is skipped without failing; cap_Exit below shows it
    // is still logged.
    plugin.cap_SetSubframe(0, 0, 2, 2);
    plugin.cap_Exit();
    EXPECT_TRUE(logged(QStringLiteral("Plug-in entry point missing: cap_Exit")));
}

TEST_F(Loader, AbsurdSizesAreRefusedBeforeAnyBufferIsSized) {
    ASSERT_TRUE(plugin.load(kBroken));
    // Mode 0 reports width -5, height 100000, depth 12, a NaN aspect X and an aspect Y of -3.
    setBrokenMode(0);
    EXPECT_TRUE(plugin.cap_IsCamDriver());
    EXPECT_EQ(plugin.cap_GetWidth(), -5); // raw answers stay visible for the log lines
    // Validation happens in frameGeometry, not in the raw getters, which is why cap_GetWidth above
    // still returns -5.
    EXPECT_FALSE(plugin.frameGeometry());
    EXPECT_TRUE(logged(QStringLiteral("Plug-in frame size refused: Width:-5 Height:100000 Depth:12")));
    EXPECT_EQ(plugin.cap_AspectX(), 0.0f); // NaN
    EXPECT_EQ(plugin.cap_AspectY(), 0.0f); // negative
    EXPECT_TRUE(logged(QStringLiteral("Plug-in pixel size refused: cap_AspectY = -3")));
    // Starting the exposure succeeds, but the read is refused because the geometry never passed
    // the check.
    ASSERT_TRUE(plugin.cap_StartExposure());
    std::vector<std::uint8_t> buffer(64);
    EXPECT_NE(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);

    // The bounds seen here: 1 and 16384 are accepted, 0 and 16385 refused; depths 8 and 16 pass,
    // 32 does not.
    EXPECT_FALSE(PluginLibrary::validGeometry(0, 10, 8));
    EXPECT_FALSE(PluginLibrary::validGeometry(16385, 10, 8));
    EXPECT_FALSE(PluginLibrary::validGeometry(10, 10, 32));
    EXPECT_TRUE(PluginLibrary::validGeometry(16384, 16384, 16));
    EXPECT_TRUE(PluginLibrary::validGeometry(1, 1, 8));
}

TEST_F(Loader, AFrameLargerThanTheBufferIsNeverRead) {
    ASSERT_TRUE(plugin.load(kBroken));
    // Before the exposure 64 x 64 at 16 bits needs 64*64*2 = 8192 bytes; afterwards 128*128*2 =
    // 32768, so the buffer sized from the earlier geometry is too small and the read is refused
    // instead of overrunning it.
    setBrokenMode(5); // 64x64x16 until an exposure starts, then 128x128
    const auto before = plugin.frameGeometry();
    ASSERT_TRUE(before);
    std::vector<std::uint8_t> buffer(before->bytes());
    ASSERT_TRUE(plugin.cap_StartExposure());
    EXPECT_NE(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    EXPECT_TRUE(logged(QStringLiteral("needs 32768 bytes, buffer holds 8192")));
    // Re-sizing from the current geometry makes the same read succeed, returning 0.
    buffer.resize(plugin.frameGeometry()->bytes());
    EXPECT_EQ(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
}

TEST_F(Loader, FailingAndThrowingPluginsAreSurvived) {
    ASSERT_TRUE(plugin.load(kBroken));
    // Mode 1 returns error values, and cap_Connect's own -3 is passed through unchanged.
    setBrokenMode(1); // every call answers its error value
    EXPECT_TRUE(plugin.cap_IsCamDriver());
    EXPECT_FALSE(plugin.cap_Init(QStringLiteral("/tmp/config1.ini")));
    EXPECT_EQ(plugin.cap_Connect(), -3);
    EXPECT_FALSE(plugin.cap_StartExposure());
    EXPECT_FALSE(plugin.frameGeometry());
    EXPECT_LT(plugin.tele_Connect(), 0);
    EXPECT_FALSE(plugin.tele_IsConnected());

    // Mode 3 makes every entry point throw; the loader catches, logs "Plug-in call failed: <name>
    // - <message>" and answers false, 0, negative or an empty text.
    setBrokenMode(3); // every call throws
    lines.clear();
    EXPECT_FALSE(plugin.cap_IsCamDriver());
    EXPECT_TRUE(logged(QStringLiteral("Plug-in call failed: cap_IsCamDriver - broken plug-in refuses")));
    EXPECT_FALSE(plugin.cap_Init(QStringLiteral("/tmp/config1.ini")));
    EXPECT_LT(plugin.cap_Connect(), 0);
    EXPECT_EQ(plugin.cap_GetName(), QString());
    EXPECT_EQ(plugin.tele_MOVE(100, 100, true), 0);
    EXPECT_FALSE(plugin.tele_IsMovingRA());
    plugin.cap_Close();
    plugin.cap_Exit();
    EXPECT_TRUE(logged(QStringLiteral("Plug-in call failed: cap_Exit")));
}

TEST_F(Loader, AnExposureThatNeverEndsKeepsAnsweringPromptly) {
    ASSERT_TRUE(plugin.load(kBroken));
    // Mode 2 never finishes an exposure; the loop would hang if any poll or read blocked, and each
    // read must keep failing rather than deliver a frame.
    setBrokenMode(2);
    ASSERT_TRUE(plugin.cap_StartExposure());
    const auto g = plugin.frameGeometry();
    ASSERT_TRUE(g);
    std::vector<std::uint8_t> buffer(g->bytes());
    for (int tick = 0; tick < 1000; ++tick) {
        ASSERT_TRUE(plugin.cap_IsExposing());
        ASSERT_NE(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    }
}

TEST_F(Loader, TextsAreCutToTheContractsBufferEvenWhenThePluginOverrunsIt) {
    ASSERT_TRUE(plugin.load(kBroken));
    // The plug-in writes 200 'X' bytes with no terminator; cap_GetName comes back cut to 59
    // characters and tele_GetName with kShortTextChars to 49.
    setBrokenMode(4); // 200 bytes, no terminator
    EXPECT_EQ(plugin.cap_GetName(), QString(59, 'X'));
    EXPECT_EQ(plugin.tele_GetName(PluginLibrary::kShortTextChars), QString(49, 'X'));
    // Back in mode 0, a normally terminated text is returned whole.
    setBrokenMode(0);
    EXPECT_EQ(plugin.tele_GetInfo(), QStringLiteral("Broken test plug-in"));
}

TEST_F(Loader, DllAvailableWritesItsLogLinesAndChecksFunctions) {
    // The override makes the Windows name "interface.dll" resolve to the simulator; the first log
    // line ends with the library handle, and 0 there means the load failed.
    PluginLibrary::setOverridePath(kSim);
    EXPECT_TRUE(DllAvailable(log, QStringLiteral("interface.dll")));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("dllname: interface.dll = ")));
    EXPECT_NE(lines[0], QStringLiteral("dllname: interface.dll = 0"));
    EXPECT_EQ(lines[1], QStringLiteral("interface.dll DLL exists!"));

    lines.clear();
    // With a function name, a second line reports that symbol's address, non-zero when it is
    // found, before the existence line.
    EXPECT_TRUE(DllAvailable(log, QStringLiteral("interface.dll"), QStringLiteral("tele_MOVE")));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("dllname: interface.dll Function: tele_MOVE = ")));
    EXPECT_NE(lines[1].section(' ', -1), QStringLiteral("0"));

    lines.clear();
    EXPECT_FALSE(DllAvailable(log, QStringLiteral("interface.dll"), QStringLiteral("no_such_function")));
    // The first line is compared with itself because it carries a handle value that differs from
    // run to run.
    EXPECT_EQ(lines,
              QStringList({lines[0], QStringLiteral("dllname: interface.dll Function: no_such_function = 0"),
                           QStringLiteral("interface.dll DLL NOT existing")}));

    // An override pointing at no file gives handle 0 and the "NOT existing" line, with no function
    // line since none was asked for.
    PluginLibrary::setOverridePath(QStringLiteral("/nowhere/interface.so"));
    lines.clear();
    EXPECT_FALSE(DllAvailable(log, QStringLiteral("interface.dll")));
    EXPECT_EQ(lines, QStringList({QStringLiteral("dllname: interface.dll = 0"),
                                  QStringLiteral("interface.dll DLL NOT existing")}));
    // The override is static and outlives the test, so it is cleared before anything else runs.
    PluginLibrary::setOverridePath({});

    lines.clear();
    EXPECT_FALSE(DllAvailable(log, QStringLiteral("NoSuchVendorLib.dll")));
    EXPECT_EQ(lines.last(), QStringLiteral("NoSuchVendorLib.dll DLL NOT existing"));
}

TEST(DllAvailableNames, WindowsNamesMapToTheirLinuxLibraries) {
    EXPECT_EQ(linuxLibraryFor(QStringLiteral("Videocapturelib.dll")), QStringLiteral("libv4l2.so.0"));
    EXPECT_EQ(linuxLibraryFor(QStringLiteral("EOSCamera.dll")), QStringLiteral("libgphoto2.so.6"));
    EXPECT_EQ(linuxLibraryFor(QStringLiteral("inpout32.dll")), QStringLiteral("libinpout32.so"));
    // A path that is already a Linux library passes through unchanged.
    EXPECT_EQ(linuxLibraryFor(QStringLiteral("/opt/x/libfoo.so")), QStringLiteral("/opt/x/libfoo.so"));
    PluginLibrary::setOverridePath(QStringLiteral("/opt/my/interface.so"));
    // The plug-in name matches regardless of case and follows the override path.
    EXPECT_EQ(linuxLibraryFor(QStringLiteral("INTERFACE.DLL")), QStringLiteral("/opt/my/interface.so"));
    PluginLibrary::setOverridePath({});
}
