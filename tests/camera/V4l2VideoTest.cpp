// The V4L2 device list and open on folders without a capture driver (this machine has none): no
// device is invented, a missing folder is an error the caller can report, and nothing that is
// not a video device is opened as one.
#include "camera/V4l2Video.h"

#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>

using namespace orrinel;

namespace {

TEST(V4l2Video, FolderWithoutVideoDevicesListsNothing) {
    test::TempHome dev;
    for (const char* name : {"video0", "video12", "videox", "null"}) {
        QFile f(dev.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a device");
    }
    V4l2VideoSystem system(dev.path());
    int error = -1;
    EXPECT_TRUE(system.devices(&error).empty());
    EXPECT_EQ(error, 0);

    QString why;
    EXPECT_EQ(system.open(VideoDeviceInfo{dev.file("video0"), "Fake", {}, {}, false}, &why), nullptr);
    EXPECT_TRUE(why.startsWith(dev.file("video0") + ": ")) << why.toStdString();
    EXPECT_EQ(system.open(VideoDeviceInfo{dev.file("gone"), "Gone", {}, {}, false}, &why), nullptr);
    EXPECT_FALSE(why.isEmpty());
}

TEST(V4l2Video, MissingFolderIsAnError) {
    V4l2VideoSystem system(QStringLiteral("/nonexistent/orrinel-dev"));
    int error = 0;
    EXPECT_TRUE(system.devices(&error).empty());
    EXPECT_EQ(error, ENOENT);
}

TEST(V4l2Video, FourccTextIsReadable) {
    EXPECT_EQ(fourccText(fourcc('Y', 'U', 'Y', 'V')), "YUYV");
    EXPECT_EQ(fourccText(fourcc('Y', '1', '6', ' ')), "Y16");
    EXPECT_EQ(fourccText(0x01020304), "????");
}

} // namespace
