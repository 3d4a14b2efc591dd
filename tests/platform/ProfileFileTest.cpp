/*
 * Tests ProfileFile, which reads and writes Windows-style profile settings files. Lookups ignore
 * case, reads trim blanks and quotes, and integers come from the leading number. A write changes
 * only the one affected line and keeps every other byte, each line's own encoding and its line
 * ending. Each test builds a fresh file in a TempHome through writeBytes, which clears
 * ProfileFile's cache so the next read sees the new bytes. Later tests fork child processes: one
 * writes as an unprivileged user in a folder it cannot write, others are killed with SIGKILL in
 * the middle of writing, to check the file stays whole.
 */
#include "platform/ProfileFile.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using orrinel::ProfileFile;
using orrinel::test::TempHome;

namespace {

// Writes raw bytes with no conversion, so each test controls encoding and line endings exactly;
// clearCache afterwards is needed because ProfileFile may otherwise answer reads of the same path
// from its cache of the previous content.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ProfileFile::clearCache();
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty expected content.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Covers the parsing rules in one file: a comment line, CRLF endings, a padded key and value, a
// quoted value, a repeated key, a line without '=', a second section whose name differs only in
// case, and Global values for integer parsing such as a number followed by text and one above the
// int range.
const QByteArray kSample = "; a comment kept as it is\r\n"
                           "[Setup]\r\n"
                           "Version=2.0.24\r\n"
                           "  Gain = 12 \r\n"
                           "Name=\"quoted text\"\r\n"
                           "Dup=first\r\n"
                           "Dup=second\r\n"
                           "garbage line without equals\r\n"
                           "\r\n"
                           "[setup]\r\n"
                           "Other=from the duplicate section\r\n"
                           "[Global]\r\n"
                           "guidescope=800\r\n"
                           "Long=abcdefghijklmnop\r\n"
                           "Num=12abc\r\n"
                           "Neg=-7x\r\n"
                           "Text=abc\r\n"
                           "Huge=99999999999\r\n";

// buffer is the size passed to readString, which limits the result to buffer - 1 characters: 5
// gives "abcd" from "abcdefghijklmnop", and 1 gives an empty string.
struct ReadCase {
    const char* section;
    const char* key;
    int buffer;
    const char* expected;
};

TEST(ProfileFileRead, StringsFollowTheProfileRules) {
    TempHome home;
    const QString path = home.file("settings.ini");
    writeBytes(path, kSample);
    const ReadCase cases[] = {
        {"setup", "VERSION", 20, "2.0.24"},   // names compare without case
        {"Setup", "gain", 20, "12"},          // blanks around key and value trimmed
        {"Setup", "Name", 60, "quoted text"}, // surrounding quotes dropped
        {"Setup", "Dup", 20, "first"},        // first key of a name wins
        {"Setup", "Other", 20, "dflt"},       // a later duplicate section is not merged
        {"Global", "Long", 5, "abcd"},        // at most buffer - 1 characters
        {"Global", "Long", 1, ""},
        {"Global", "missing", 20, "dflt"},  // missing key
        {"Nowhere", "Version", 20, "dflt"}, // missing section
        {"Setup", "garbage line without equals", 20, "dflt"},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(ProfileFile::readString(c.section, c.key, "dflt", c.buffer, path), QString(c.expected))
            << c.section << "/" << c.key << " buffer " << c.buffer;
    }
    // A file that does not exist yields the default rather than an error.
    EXPECT_EQ(ProfileFile::readString("Setup", "Version", "0", 20, home.file("absent.ini")), "0");
}

// Huge is 99999999999, above the int range, and the expected 2147483647 shows the value is clamped
// to the int maximum; Num and Neg show text after the digits is ignored, and Text, with no digits,
// gives 0 rather than the default 55.
TEST(ProfileFileRead, IntegersTakeTheLeadingNumber) {
    TempHome home;
    const QString path = home.file("settings.ini");
    writeBytes(path, kSample);
    const std::pair<const char*, int> cases[] = {
        {"guidescope", 800}, {"Num", 12}, {"Neg", -7}, {"Text", 0}, {"Huge", 2147483647}, {"missing", 55},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(ProfileFile::readInt("Global", key, 55, path), expected) << key;
    EXPECT_EQ(ProfileFile::readInt("Global", "x", -3, home.file("absent.ini")), -3);
}

TEST(ProfileFileWrite, ChangesExactlyOneLineAndKeepsTheRest) {
    TempHome home;
    const QString path = home.file("settings.ini");
    writeBytes(path, kSample);

    // Section and key match without case, but the rewritten line takes the key's spelling as
    // passed ("version"), and no other byte of the file changes.
    ASSERT_TRUE(ProfileFile::writeString("SETUP", "version", "2.0.25", path));
    QByteArray expected = kSample;
    expected.replace("Version=2.0.24\r\n", "version=2.0.25\r\n");
    EXPECT_EQ(readBytes(path), expected);

    // A new key in an existing section goes after its last non-blank line, here the line without
    // '=', so the blank line before the next section stays where it is.
    ASSERT_TRUE(ProfileFile::writeString("Setup", "InvertRA", "1", path));
    // after the last non-blank line of the section
    expected.replace("garbage line without equals\r\n", "garbage line without equals\r\nInvertRA=1\r\n");
    EXPECT_EQ(readBytes(path), expected);

    // An unknown section is appended at the end of the file together with its key, using the
    // file's CRLF ending.
    ASSERT_TRUE(ProfileFile::writeString("New", "Key", "v", path));
    expected += "[New]\r\nKey=v\r\n";
    EXPECT_EQ(readBytes(path), expected);
    EXPECT_EQ(ProfileFile::readString("new", "KEY", "", 10, path), "v");
}

TEST(ProfileFileWrite, CreatesFolderAndFileAndNeverSplitsALine) {
    TempHome home;
    const QString path = home.file("sub/dir/config1.ini");
    // The newline in the value becomes a space, so "lines=injected" stays part of Note's value and
    // never becomes a key of its own; a new file gets LF endings and its missing folders are
    // created.
    ASSERT_TRUE(ProfileFile::writeString("CAM", "Note", "two\nlines=injected", path));
    EXPECT_EQ(readBytes(path), QByteArray("[CAM]\nNote=two lines=injected\n"));
    EXPECT_EQ(ProfileFile::readString("CAM", "lines", "none", 20, path), "none");
}

TEST(ProfileFileWrite, ReportsAFolderThatCannotBeWritten) {
    TempHome home;
    writeBytes(home.file("plainfile"), "x");
    // A path below a regular file cannot be created, so writeString returns false and
    // lastWriteError holds a message.
    EXPECT_FALSE(ProfileFile::writeString("Setup", "Version", "1", home.file("plainfile/settings.ini")));
    EXPECT_FALSE(ProfileFile::lastWriteError().isEmpty());
}

TEST(ProfileFileEncoding, WindowsFilesReadAndKeepTheirBytes) {
    TempHome home;
    const QString path = home.file("language.lng");
    // Bytes 0xE9 and 0x80 are not valid UTF-8, so the line is read as Windows-1252, where they
    // stand for é and €.
    writeBytes(path, "[Global]\r\nAuthor=Jos\xe9 \x80uro\r\n");
    EXPECT_EQ(ProfileFile::readString("Global", "Author", "", 40, path), QString::fromUtf8("José €uro"));
    // The added line is encoded as Windows-1252 to match the file, and the existing Author line
    // keeps its bytes.
    ASSERT_TRUE(ProfileFile::writeString("Global", "Language", QString::fromUtf8("Français"), path));
    EXPECT_EQ(readBytes(path), QByteArray("[Global]\r\nAuthor=Jos\xe9 \x80uro\r\nLanguage=Fran\xe7"
                                          "ais\r\n"));

    // A file starting with a UTF-8 byte order mark is read as UTF-8, and the mark does not hide
    // the first section header.
    writeBytes(path, "\xef\xbb\xbf[Global]\nLanguage=Fran\xc3\xa7"
                     "ais\n");
    EXPECT_EQ(ProfileFile::readString("global", "language", "", 25, path), QString::fromUtf8("Français"));
}

// A language file edited with different tools: one Windows-1252 line among UTF-8 ones garbles
// nothing else, and a line written in place of a Windows line keeps that encoding.
TEST(ProfileFileEncoding, EachLineIsDecodedOnItsOwn) {
    TempHome home;
    const QString path = home.file("language.lng");
    writeBytes(path, "[Form1]\nmImage_CAP=Zoom automatique \xc3\xa9lev\xc3\xa9\n"
                     "Darkframe_CAP=Noir \xe9t\xe9\n"
                     "Commandfocus_CAP=Mise au point \xc3\xa0 la main\n");
    EXPECT_EQ(ProfileFile::readString("Form1", "mImage_CAP", "", 100, path),
              QString::fromUtf8("Zoom automatique élevé"));
    EXPECT_EQ(ProfileFile::readString("Form1", "Darkframe_CAP", "", 100, path),
              QString::fromUtf8("Noir été"));
    EXPECT_EQ(ProfileFile::readString("Form1", "Commandfocus_CAP", "", 100, path),
              QString::fromUtf8("Mise au point à la main"));

    // The rewritten line keeps the Windows-1252 encoding of the line it replaces, while the new
    // key at the end comes out as UTF-8.
    ASSERT_TRUE(ProfileFile::writeString("Form1", "Darkframe_CAP", QString::fromUtf8("Noir télé"), path));
    ASSERT_TRUE(ProfileFile::writeString("Form1", "mSetup_CAP", QString::fromUtf8("Réglages"), path));
    EXPECT_EQ(readBytes(path), QByteArray("[Form1]\nmImage_CAP=Zoom automatique \xc3\xa9lev\xc3\xa9\n"
                                          "Darkframe_CAP=Noir t\xe9l\xe9\n"
                                          "Commandfocus_CAP=Mise au point \xc3\xa0 la main\n"
                                          "mSetup_CAP=R\xc3\xa9glages\n"));
}

// Each line keeps its own ending; a new line takes the ending of the line before it.
TEST(ProfileFileWrite, MixedLineEndingsStayAsTheyAre) {
    TempHome home;
    const QString path = home.file("settings.ini");
    writeBytes(path, "[Setup]\nVersion=2.0.24\r\nGain=3\n[DEBUG]\nLOG=0");
    ASSERT_TRUE(ProfileFile::writeString("Setup", "Version", "2.0.25", path));
    EXPECT_EQ(readBytes(path), QByteArray("[Setup]\nVersion=2.0.25\r\nGain=3\n[DEBUG]\nLOG=0"));
    ASSERT_TRUE(ProfileFile::writeString("Setup", "InvertRA", "1", path));
    EXPECT_EQ(readBytes(path), QByteArray("[Setup]\nVersion=2.0.25\r\nGain=3\nInvertRA=1\n[DEBUG]\nLOG=0"));
    // LOG=0 ends the file with no line ending; appending a key after it gives LOG=0 an LF and the
    // new line an LF too.
    ASSERT_TRUE(ProfileFile::writeString("DEBUG", "COMCHECK", "0", path));
    EXPECT_EQ(readBytes(path),
              QByteArray("[Setup]\nVersion=2.0.25\r\nGain=3\nInvertRA=1\n[DEBUG]\nLOG=0\nCOMCHECK=0\n"));
    EXPECT_EQ(ProfileFile::readInt("debug", "log", -1, path), 0);
}

// The atomic replace needs the folder; a writable file in a folder that is not writable (a shared
// installation) is written in place, and the write says so.
TEST(ProfileFileWrite, AWritableFileInAFolderThatIsNotIsWrittenInPlace) {
    TempHome home;
    const QString folder = home.file("shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/settings.ini";
    writeBytes(path, "[Setup]\nVersion=2.0.24\n");
    // Home is made 0755 so the unprivileged child can reach the folder, the file 0666 so it may
    // write it, and the folder 0555 so no file can be created beside it for an atomic replace.
    ASSERT_EQ(chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0666), 0);
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const pid_t child = fork(); // as a user who may write the file but not the folder
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root the child drops to uid 65534, since root would ignore the folder's permissions;
        // exit code 1 means the write failed, 2 that it succeeded without the in-place note.
        if (getuid() == 0 && setuid(65534) != 0) _exit(3);
        const bool written = ProfileFile::writeString("Setup", "Version", "2.0.25", path);
        _exit(!written ? 1 : ProfileFile::lastWriteNote().contains("written in place") ? 0 : 2);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // Folder write permission is restored before any assertion can return, so TempHome can remove
    // it afterwards.
    chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readBytes(path), QByteArray("[Setup]\nVersion=2.0.25\n"));
    // Only settings.ini remains, so no temporary or backup file was left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"settings.ini"}));
}

TEST(ProfileFileRead, BinaryAndEmptyFilesGiveDefaults) {
    TempHome home;
    const QString path = home.file("settings.ini");
    static const char binary[] = "\0\xff\xfe[\0=\n\n]]]==";
    // Passing the size explicitly keeps the embedded zero bytes, and sizeof - 1 drops the
    // literal's terminating null.
    writeBytes(path, QByteArray(binary, sizeof binary - 1));
    EXPECT_EQ(ProfileFile::readInt("Setup", "Gain", 4, path), 4);
    writeBytes(path, QByteArray());
    EXPECT_EQ(ProfileFile::readString("Setup", "Version", "0", 20, path), "0");
}

// A process killed in the middle of writing never leaves a truncated or mixed file: every
// reader sees either the state before or after one whole write.
TEST(ProfileFileWrite, KilledWriterLeavesACompleteFile) {
    TempHome home;
    const QString path = home.file("settings.ini");
    // 2000 keys make the file large enough that a kill can land in the middle of a write.
    QByteArray big = "[Setup]\n";
    for (int i = 0; i < 2000; ++i)
        big += "Key" + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\n";
    writeBytes(path, big);
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child rewrites Counter without end until it is killed, so the _exit after the
            // loop is never reached.
            for (int i = 0;; ++i)
                ProfileFile::writeString("Setup", "Counter", QString::number(i), path);
            _exit(0);
        }
        // Each round waits a different time, from 20 ms up to 48 ms, so the kill lands at
        // different points of a write.
        usleep(20000 + round * 7000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        // The parent clears its cache so the reads check the bytes on disk, including the first
        // and last keys that a truncated file would lose.
        ProfileFile::clearCache();
        EXPECT_EQ(ProfileFile::readString("Setup", "Key1999", "", 40, path), "value number 1999") << round;
        EXPECT_EQ(ProfileFile::readString("Setup", "Key0", "", 40, path), "value number 0") << round;
    }
}

} // namespace
