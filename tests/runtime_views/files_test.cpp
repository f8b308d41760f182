/*
 * files_test.cpp - data files and paths: open modes, bytes kept exactly,
 * the handle table, the working directory, path splitting, existence,
 * replacing and removing.
 */
#include "tests/support/rt_fixture.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <functional>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Adds to the base fixture two ways to look at the disk, both taking names relative to the test's
// own directory. read() goes through a plain stream instead of the calls under test, so a wrong
// write cannot be hidden by an equally wrong read. exists() does use a call under test,
// FileExists, so a fault armed for that call reaches it too.
class ViewsFilesTest : public RtTest {
protected:
    std::string read(const std::string &name)
    {
        // Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an
        // empty string, the same as an empty file, so a test that must tell the two apart has to
        // ask exists() as well.
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Only 1 counts as present: 0 (no such file, or a directory) and a failed look-up both come
    // out as false.
    bool exists(const std::string &name) { return FileExists(path(name).c_str(), nullptr) == 1; }
};

// Tells the open modes apart by writing the same two bytes over a four-byte file. What is left of
// "abcd" shows where the write began: "XY" after a truncation, "abcdXY" when appending, and "XYcd"
// when the file is opened as it is and overwritten from its start.
TEST_F(ViewsFilesTest, OpenModesCreateTruncateAppendOrKeep)
{
    struct Case {
        const char *what;
        const char *before; // nullptr: no file
        int mode;
        int action;
        const char *after;  // nullptr: still no file
    };
    const Case cases[] = {
        {"write, truncate", "abcd", VAL_WRITE_ONLY, VAL_TRUNCATE, "XY"},
        {"write, append", "abcd", VAL_WRITE_ONLY, VAL_APPEND, "abcdXY"},
        {"write, as is", "abcd", VAL_WRITE_ONLY, VAL_OPEN_AS_IS, "XYcd"},
        {"read-write, as is", "abcd", VAL_READ_WRITE, VAL_OPEN_AS_IS, "XYcd"},
        {"write creates", nullptr, VAL_WRITE_ONLY, VAL_TRUNCATE, "XY"},
        {"append creates", nullptr, VAL_WRITE_ONLY, VAL_APPEND, "XY"},
        {"read-write creates", nullptr, VAL_READ_WRITE, VAL_TRUNCATE, "XY"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "mode" + std::to_string(n++) + ".dat";
        // Each row has its own file name, so a row that starts without a file cannot find one left
        // by an earlier row.
        if (c.before) {
            ASSERT_TRUE(writeFile(name, c.before));
        }
        const int handle = CVI_OpenFile(path(name).c_str(), c.mode, c.action, VAL_BINARY);
        ASSERT_GE(handle, 0) << c.what;
        EXPECT_EQ(CVI_WriteFile(handle, "XY", 2), 2) << c.what;
        EXPECT_EQ(CVI_CloseFile(handle), 0) << c.what;
        // Read only after the close, so that bytes still held back by the handle would have
        // reached the file.
        EXPECT_EQ(read(name), c.after) << c.what;
    }

    // Read-only never creates, and never writes.
    EXPECT_EQ(CVI_OpenFile(path("missing.dat").c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY),
              -1);
    // Asking for truncation does not turn a read-only open into one that creates.
    EXPECT_EQ(CVI_OpenFile(path("missing.dat").c_str(), VAL_READ_ONLY, VAL_TRUNCATE, VAL_BINARY),
              -1);
    EXPECT_FALSE(exists("missing.dat"));
    ASSERT_TRUE(writeFile("kept.dat", "keep me"));
    // The truncate action has no effect on a read-only handle: the seven bytes of "keep me" must
    // still be there to read afterwards.
    const int handle =
        CVI_OpenFile(path("kept.dat").c_str(), VAL_READ_ONLY, VAL_TRUNCATE, VAL_BINARY);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(CVI_WriteFile(handle, "X", 1), -1);
    // Zeroed and larger than the file, so the seven bytes read are followed by a terminator and
    // can be compared as a string.
    char buffer[16] = {};
    EXPECT_EQ(CVI_ReadFile(handle, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "keep me");
    CVI_CloseFile(handle);

    // Opening creates the file at most, not the directories leading to it.
    EXPECT_EQ(CVI_OpenFile(path("no/such/dir/f.dat").c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE,
                           VAL_BINARY),
              -1);
    // An access mode that is not accepted fails the open, even with an action that creates files
    // in the rows above.
    EXPECT_EQ(CVI_OpenFile(path("bad.dat").c_str(), 7, VAL_TRUNCATE, VAL_BINARY), -1);
}

// Sends bytes that text translation would alter through a write and a read, and compares length
// and content at each stage: the reported size, the file seen by a plain stream, and the bytes
// read back.
TEST_F(ViewsFilesTest, BytesGoInAndOutUnchanged)
{
    // The text holds a zero byte, so its length must come from the array: sizeof less one drops
    // only the final terminator, where a plain conversion to a string would stop after "zero".
    const char raw[] = "line\r\nnext\n\rzero\0micro\xB5\r\r\n\n";
    std::string bytes(raw, sizeof raw - 1);
    // Adds every byte value once. With the 27 bytes above that makes 283, so the read further down
    // asks for 293 and must report 283.
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    for (int type : {VAL_BINARY, VAL_ASCII}) { // no translation here either way
        // Truncating lets the second pass reuse the name: nothing of the first pass's content can
        // make it succeed.
        const int out = CVI_OpenFile(path("bytes.dat").c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, type);
        ASSERT_GE(out, 0);
        ASSERT_EQ(CVI_WriteFile(out, bytes.data(), int(bytes.size())), int(bytes.size()));
        ASSERT_EQ(CVI_CloseFile(out), 0);

        // Starts at a value no file can have, so a call that succeeded without storing the size
        // would show.
        long long size = -1;
        ASSERT_EQ(FileExists(path("bytes.dat").c_str(), &size), 1);
        EXPECT_EQ(size, (long long)bytes.size());
        EXPECT_EQ(read("bytes.dat"), bytes);

        // One read of more than the file holds gives what it holds.
        std::vector<char> back(bytes.size() + 10, 'x');
        const int in = CVI_OpenFile(path("bytes.dat").c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, type);
        ASSERT_GE(in, 0);
        ASSERT_EQ(CVI_ReadFile(in, back.data(), int(back.size())), int(bytes.size()));
        EXPECT_EQ(std::string(back.data(), bytes.size()), bytes);
        // The end of the file is 0, which a caller can tell from the -1 of a failed read.
        EXPECT_EQ(CVI_ReadFile(in, back.data(), 4), 0); // at the end
        ASSERT_EQ(CVI_CloseFile(in), 0);
        // A closed handle is no longer usable.
        EXPECT_EQ(CVI_ReadFile(in, back.data(), 4), -1);
        // Closing twice is an error and not a silent success. No file is opened in between, so the
        // number cannot have been given out again.
        EXPECT_EQ(CVI_CloseFile(in), -1);
    }
    char one;
    // Numbers below and far above those handed out are refused with -1 and not taken as places in
    // the table.
    EXPECT_EQ(CVI_ReadFile(-1, &one, 1), -1);
    EXPECT_EQ(CVI_WriteFile(100000, &one, 1), -1);
}

// Fills the handle table until an open is refused, then checks that one close makes room for
// exactly the open that follows.
TEST_F(ViewsFilesTest, HandleTableIsBoundedAndClosingFreesHandles)
{
    std::vector<int> handles;
    // The 1000 is only a stop for the loop. The exact limit is left open: any number of handles
    // above 8 and below 1000 passes.
    for (int i = 0; i < 1000; ++i) {
        const int h = CVI_OpenFile(path("h" + std::to_string(i)).c_str(), VAL_WRITE_ONLY,
                                   VAL_TRUNCATE, VAL_BINARY);
        if (h < 0)
            break;
        handles.push_back(h);
    }
    ASSERT_GT(handles.size(), 8u);
    ASSERT_LT(handles.size(), 1000u) << "the table has a limit";
    // The table is full here, so the next open can succeed only if this close really gave its
    // place back.
    ASSERT_EQ(CVI_CloseFile(handles.back()), 0);
    handles.pop_back();
    const int again =
        CVI_OpenFile(path("again").c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_BINARY);
    EXPECT_GE(again, 0);
    // Put back in the list so that the loop below closes every handle and leaves none open for
    // later tests.
    handles.push_back(again);
    for (int h : handles)
        EXPECT_EQ(CVI_CloseFile(h), 0);
}

// Relies on the fixture having made its own directory the current one before the test body starts.
TEST_F(ViewsFilesTest, WorkingDirectoryAndSeparator)
{
    char resolved[PATH_MAX];
    // GetDir is expected to report the path with links resolved. If the test directory were
    // reached through a link, comparing with dir() itself would fail.
    ASSERT_NE(realpath(dir().c_str(), resolved), nullptr);
    char cwd[PATH_MAX];
    ASSERT_EQ(GetDir(cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, resolved);

    // The length leaves out the terminator: a path of 10 characters needs a buffer of 11, and one
    // of 10 must be refused.
    const int length = int(strlen(resolved));
    char exact[PATH_MAX];
    EXPECT_EQ(GetDir(exact, length + 1), 0);
    EXPECT_LT(GetDir(exact, length), 0) << "a directory that does not fit is an error";
    EXPECT_EQ(RT_PathSeparator(), '/');
}

// The path is cut behind its last separator. The directory keeps that separator and the name keeps
// all its dots, so drive, directory and name joined together give the input again:
// "logs/run.1.csv" becomes "logs/" and "run.1.csv".
TEST_F(ViewsFilesTest, SplitPathIntoDriveDirectoryAndName)
{
    struct Case {
        const char *path;
        const char *drive;
        const char *directory;
        const char *file;
    };
    const Case cases[] = {
#ifdef _WIN32
        {"C:\\logs\\run1.csv", "C:", "\\logs\\", "run1.csv"},
        {"c:run1.csv", "c:", "", "run1.csv"},
        {"D:/logs/sub\\run1.csv", "D:", "/logs/sub\\", "run1.csv"},
        {"\\\\server\\share\\f", "", "\\\\server\\share\\", "f"},
#else
        {"/home/op/logs/run1.csv", "", "/home/op/logs/", "run1.csv"},
        {"C:\\logs\\run1.csv", "", "", "C:\\logs\\run1.csv"}, // no drives here
#endif
        {"run1.csv", "", "", "run1.csv"},
        {"/home/op/", "", "/home/op/", ""},
        {"/", "", "/", ""},
        {"", "", "", ""},
        {"logs/run.1.csv", "", "logs/", "run.1.csv"},
    };
    for (const Case &c : cases) {
        // The question marks show whether a part was written at all: one that is missing from the
        // path must come back as an empty string, not be left alone.
        char drive[8] = "?", directory[64] = "?", file[64] = "?";
        EXPECT_EQ(SplitPath(c.path, drive, sizeof drive, directory, sizeof directory, file,
                            sizeof file),
                  0)
            << c.path;
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_STREQ(file, c.file) << c.path;
    }

    // Outputs may be left out; one that is too small is an error, and
    // still holds a terminated start.
    char file[16] = "?";
    EXPECT_EQ(SplitPath("/a/b/name.csv", nullptr, 0, nullptr, 0, file, sizeof file), 0);
    EXPECT_STREQ(file, "name.csv");
    // "/a/b/" needs six bytes with its terminator. Four hold "/a/" and the terminator, and the
    // call fails although the name would have fitted.
    char directory[4] = "?";
    EXPECT_LT(SplitPath("/a/b/name.csv", nullptr, 0, directory, sizeof directory, file,
                        sizeof file),
              0);
    EXPECT_STREQ(directory, "/a/");
    EXPECT_LT(SplitPath(nullptr, nullptr, 0, nullptr, 0, nullptr, 0), 0);
}

// Covers the pieces used to save a file by way of a temporary one: look whether it is there, put
// the new file in the old one's place, remove it.
TEST_F(ViewsFilesTest, ExistsReplaceAndRemove)
{
    long long size = -1;
    EXPECT_EQ(FileExists(path("none.csv").c_str(), &size), 0);
    EXPECT_EQ(FileExists(dir().c_str(), &size), 0) << "a directory is not a file";
    ASSERT_TRUE(writeFile("empty.csv", ""));
    // An empty file exists: the result and the size are separate answers.
    EXPECT_EQ(FileExists(path("empty.csv").c_str(), &size), 1);
    EXPECT_EQ(size, 0);

    ASSERT_TRUE(writeFile("settings.txt", "old content"));
    ASSERT_TRUE(writeFile("settings.tmp", "new"));
    // The first name is the new content and the second the file it replaces. Afterwards only the
    // second name is left.
    ASSERT_EQ(RT_ReplaceFile(path("settings.tmp").c_str(), path("settings.txt").c_str()), 0);
    EXPECT_EQ(read("settings.txt"), "new");
    EXPECT_FALSE(exists("settings.tmp"));
    // A missing source leaves the target as it was.
    EXPECT_LT(RT_ReplaceFile(path("settings.tmp").c_str(), path("settings.txt").c_str()), 0);
    EXPECT_EQ(read("settings.txt"), "new");

    ASSERT_EQ(RT_RemoveFile(path("settings.txt").c_str()), 0);
    EXPECT_FALSE(exists("settings.txt"));
    // Removing a name that is already gone is reported as a failure, so callers who do not mind
    // must allow for it.
    EXPECT_LT(RT_RemoveFile(path("settings.txt").c_str()), 0);
}

#ifndef _WIN32
// A lone 0xB5 is not valid UTF-8, so any conversion of the name on its way to the system would
// change it or fail.
TEST_F(ViewsFilesTest, PathBytesReachTheSystemUnchanged)
{
    // A Latin-1 name (0xB5, the micro sign) is the file's name, byte for byte.
    const std::string name = "\xB5S.csv";
    const int handle =
        CVI_OpenFile(path(name).c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_BINARY);
    ASSERT_GE(handle, 0);
    CVI_CloseFile(handle);
    EXPECT_EQ(FileExists(path(name).c_str(), nullptr), 1);

    // Looks at the directory itself, because FileExists alone proves little: if it altered names
    // in the same way as the open, the two would agree about a wrongly named file.
    bool found = false;
    DIR *d = opendir(dir().c_str());
    ASSERT_NE(d, nullptr);
    while (dirent *entry = readdir(d))
        found = found || name == entry->d_name;
    closedir(d);
    EXPECT_TRUE(found);
    EXPECT_EQ(RT_RemoveFile(path(name).c_str()), 0);
    EXPECT_EQ(FileExists(path(name).c_str(), nullptr), 0);
}
#endif

} // namespace

namespace {

/* Each armed file fault fails its call as the system would: the return,
 * errno, and what the disk holds afterwards. */
TEST_F(ViewsFilesTest, ArmedFaultsFailFileCallsAsTheDiskWould)
{
    struct Case {
        const char *what;
        int call;
        int fault;
        long bytes;
        int result; // of the faulted call
        int error;  // errno after it, 0: not looked at
        const char *after; // the file afterwards, nullptr: gone
    };
    // Every row appends "XY" to "abcd". A short write of 1 leaves "abcdX" and returns 1, one of 0
    // has nothing to report and returns -1, and a limit of 9 lies beyond the two bytes, so all is
    // written. A file removed before the open is created anew and holds only "XY". Removed before
    // the write, it still takes both bytes through the open handle, but its name is gone.
    const Case cases[] = {
        {"open, disk full", RT_CALL_FILE_OPEN, RT_FAULT_NO_SPACE, 0, -1, ENOSPC, "abcd"},
        {"open, not allowed", RT_CALL_FILE_OPEN, RT_FAULT_NO_PERMISSION, 0, -1, EACCES, "abcd"},
        {"open, removed first", RT_CALL_FILE_OPEN, RT_FAULT_VANISHED, 0, 0, 0, "XY"},
        {"write, disk full", RT_CALL_FILE_WRITE, RT_FAULT_NO_SPACE, 0, -1, ENOSPC, "abcd"},
        {"write, not allowed", RT_CALL_FILE_WRITE, RT_FAULT_NO_PERMISSION, 0, -1, EACCES, "abcd"},
        {"write, short after 1", RT_CALL_FILE_WRITE, RT_FAULT_SHORT_WRITE, 1, 1, ENOSPC, "abcdX"},
        {"write, short after 0", RT_CALL_FILE_WRITE, RT_FAULT_SHORT_WRITE, 0, -1, ENOSPC, "abcd"},
        {"write, short beyond", RT_CALL_FILE_WRITE, RT_FAULT_SHORT_WRITE, 9, 2, 0, "abcdXY"},
        {"write, removed first", RT_CALL_FILE_WRITE, RT_FAULT_VANISHED, 0, 2, 0, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "fault" + std::to_string(n++) + ".dat";
        ASSERT_TRUE(writeFile(name, "abcd"));
        // Armed before the open: an open fault strikes there, while a write fault lets the open
        // pass and waits for the write.
        ASSERT_EQ(RT_TestArmFault(c.call, 1, c.fault, c.bytes, 1), 0);
        errno = 0;
        const int handle = CVI_OpenFile(path(name).c_str(), VAL_WRITE_ONLY, VAL_APPEND, VAL_BINARY);
        // Stands for the open as 0 or -1, since the handle's number may vary. Only write rows
        // replace it with the count written, so "open, removed first" expects 0 although its write
        // returns 2.
        int result = handle < 0 ? -1 : 0;
        int error = errno;
        if (handle >= 0) {
            errno = 0;
            const int written = CVI_WriteFile(handle, "XY", 2);
            // Taken at once, before the close or the later look at the file can change errno.
            error = errno;
            if (c.call == RT_CALL_FILE_WRITE)
                result = written;
            CVI_CloseFile(handle);
        }
        EXPECT_EQ(result, c.result) << c.what;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.what;
        }
        if (c.after)
            EXPECT_EQ(read(name), c.after) << c.what;
        else
            EXPECT_FALSE(exists(name)) << c.what;
        // Keeps a fault that did not strike from reaching the next row.
        RT_TestClearFaults();
    }
}

TEST_F(ViewsFilesTest, ArmedFaultsFailReadsAndReplaces)
{
    ASSERT_TRUE(writeFile("source.dat", "new"));
    ASSERT_TRUE(writeFile("target.dat", "old"));
    for (int fault : {RT_FAULT_NO_SPACE, RT_FAULT_NO_PERMISSION}) {
        ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_REPLACE, 1, fault, 0, 1), 0);
        errno = 0;
        EXPECT_LT(RT_ReplaceFile(path("source.dat").c_str(), path("target.dat").c_str()), 0);
        EXPECT_EQ(errno, fault == RT_FAULT_NO_SPACE ? ENOSPC : EACCES);
        EXPECT_EQ(read("target.dat"), "old");
    }
    // Comes last of the replaces because this fault takes source.dat away, and the loop above
    // needs it.
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_REPLACE, 1, RT_FAULT_VANISHED, 0, 1), 0);
    EXPECT_LT(RT_ReplaceFile(path("source.dat").c_str(), path("target.dat").c_str()), 0)
        << "the new content is gone before it could take the old one's place";
    EXPECT_EQ(read("target.dat"), "old");

    const int handle = CVI_OpenFile(path("target.dat").c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS,
                                    VAL_BINARY);
    ASSERT_GE(handle, 0);
    char buffer[8] = "";
    // Armed only after the open, with the file at its start. The failed read must not move on: the
    // next one still gets all three bytes of "old".
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_READ, 1, RT_FAULT_NO_PERMISSION, 0, 1), 0);
    errno = 0;
    EXPECT_EQ(CVI_ReadFile(handle, buffer, 3), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(CVI_ReadFile(handle, buffer, 3), 3) << "one failing call only";
    CVI_CloseFile(handle);
    // The failed call is counted along with the one that worked.
    EXPECT_EQ(RT_TestCallCount(RT_CALL_FILE_READ), 2u);
}

#ifndef _WIN32
/* A file the program makes for itself is made new or not at all: no name
 * that is taken in any form is written, least of all what a link names. */
TEST_F(ViewsFilesTest, CreateNewFileTakesOnlyAFreeNameAndAppendingNeverCreates)
{
    ASSERT_TRUE(writeFile("victim.txt", "keep"));
    ASSERT_TRUE(writeFile("taken.csv", "old"));
    ASSERT_EQ(symlink(path("victim.txt").c_str(), path("link.csv").c_str()), 0);
    // The link's target does not exist, nor does its directory. EEXIST therefore shows that the
    // link itself counts as a taken name; following it would have ended in a different error.
    ASSERT_EQ(symlink(path("elsewhere/nothing.txt").c_str(), path("dangling.csv").c_str()), 0);
    for (const char *taken : {"taken.csv", "link.csv", "dangling.csv"}) {
        errno = 0;
        EXPECT_EQ(RT_CreateNewFile(path(taken).c_str()), -1) << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    EXPECT_EQ(read("victim.txt"), "keep");
    EXPECT_EQ(read("taken.csv"), "old");
    EXPECT_FALSE(exists("elsewhere/nothing.txt"));

    const int handle = RT_CreateNewFile(path("new.csv").c_str());
    ASSERT_GE(handle, 0);
    // RT_WriteAll returns 0 when everything is written, not a byte count as CVI_WriteFile does.
    EXPECT_EQ(RT_WriteAll(handle, "rows\r", 5), 0);
    EXPECT_EQ(CVI_CloseFile(handle), 0);
    EXPECT_EQ(read("new.csv"), "rows\r");

    // Appending never creates: a missing name stays missing, a link is
    // followed to the file it names.
    errno = 0;
    EXPECT_EQ(RT_OpenToAppend(path("dangling.csv").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(exists("elsewhere/nothing.txt"));
    // Opened through the link, so the added byte lands in victim.txt and turns "keep" into
    // "keep!".
    const int append = RT_OpenToAppend(path("link.csv").c_str());
    ASSERT_GE(append, 0);
    EXPECT_EQ(RT_WriteAll(append, "!", 1), 0);
    CVI_CloseFile(append);
    EXPECT_EQ(read("victim.txt"), "keep!");
}

// A write cut short counts as a failure, but the bytes that landed stay in the file. Here "ab" is
// written before the call returns -1, and sending "cd" afterwards completes "abcd"; sending all
// four bytes again would double the start.
TEST_F(ViewsFilesTest, WriteAllSaysWhenNotEveryByteLanded)
{
    const int handle = RT_CreateNewFile(path("cut.dat").c_str());
    ASSERT_GE(handle, 0);
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_SHORT_WRITE, 2, 1), 0);
    errno = 0;
    EXPECT_EQ(RT_WriteAll(handle, "abcd", 4), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(RT_WriteAll(handle, "cd", 2), 0);
    CVI_CloseFile(handle);
    EXPECT_EQ(read("cut.dat"), "abcd");
}

/* The calls around opening and writing pass the seam too: each armed
 * fault fails its call with the system's errno, once. */
TEST_F(ViewsFilesTest, ArmedFaultsFailTheLookUpsAndHouseKeepingCalls)
{
    ASSERT_TRUE(writeFile("a.dat", "abcd"));
    ASSERT_TRUE(writeFile("b.dat", "x"));
    const std::string a = path("a.dat"), b = path("b.dat");
    RT_FileIdentity identity;
    char text[RT_PATH_SIZE];
    struct Case {
        int call;
        // Run twice for each fault, first to fail and then to succeed, so a run must leave things
        // fit for the next one or the loop has to restore them.
        std::function<int()> run; // what the call returns
        int failed;               // its result under the fault
    };
    const Case cases[] = {
        {RT_CALL_FILE_EXISTS, [&] { return FileExists(a.c_str(), nullptr); }, -1},
        {RT_CALL_FILE_IDENTITY, [&] { return RT_GetFileIdentity(a.c_str(), &identity); }, -1},
        {RT_CALL_FILE_REMOVE, [&] { return RT_RemoveFile(b.c_str()); }, -1},
        {RT_CALL_DIR, [&] { return GetDir(text, sizeof text); }, RT_ERR_GENERAL},
        {RT_CALL_FILE_LINKS, [&] { return RT_ResolveLinks(a.c_str(), text, sizeof text); }, -1},
        {RT_CALL_FILE_MODE, [&] { return RT_CopyFileMode(a.c_str(), b.c_str()); }, -1},
        {RT_CALL_FILE_LENGTH,
         [&] {
             // Opened as it is, so that there is content to cut: the length of 1 leaves "a" of
             // "abcd". The open and the close are other calls than the armed one and go through.
             const int h = CVI_OpenFile(a.c_str(), VAL_WRITE_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
             const int cut = RT_SetFileLength(h, 1);
             CVI_CloseFile(h);
             return cut;
         },
         -1},
        {RT_CALL_FILE_CLOSE,
         [&] {
             const int h = CVI_OpenFile(a.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
             return CVI_CloseFile(h);
         },
         -1},
    };
    for (const Case &c : cases) {
        for (int fault : {RT_FAULT_NO_SPACE, RT_FAULT_NO_PERMISSION}) {
            // Also sets the call counts back, without which the check for exactly two calls would
            // fail on the second fault.
            RT_TestClearFaults();
            ASSERT_EQ(RT_TestArmFault(c.call, 1, fault, 0, 1), 0);
            errno = 0;
            EXPECT_EQ(c.run(), c.failed) << c.call;
            // Lack of permission is EACCES for every call. A full disk is ENOSPC only where the
            // length is set or the file closed; the others report it as EIO, for example
            // FileExists.
            const int expected = fault == RT_FAULT_NO_PERMISSION                        ? EACCES
                                 : c.call == RT_CALL_FILE_LENGTH || c.call == RT_CALL_FILE_CLOSE ? ENOSPC
                                                                                       : EIO;
            EXPECT_EQ(errno, expected) << c.call;
            // Success is anything from 0 up, because the calls differ: FileExists gives 1 for a
            // file that is there, RT_RemoveFile 0.
            EXPECT_GE(c.run(), 0) << c.call << ": one failing call only";
            EXPECT_EQ(RT_TestCallCount(c.call), 2u) << c.call;
            // The second run really removed b.dat, and both the next fault and the file mode row
            // need it.
            if (c.call == RT_CALL_FILE_REMOVE) {
                ASSERT_TRUE(writeFile("b.dat", "x"));
            }
        }
    }
    RT_TestClearFaults();
    EXPECT_EQ(read("a.dat"), "a") << "the length call cut it once the fault had passed";
    // Without a fault a missing file is 0, so a caller can tell "not there" from "could not look",
    // which is -1.
    EXPECT_EQ(FileExists(path("no such file").c_str(), nullptr), 0);
}

/* Links are followed to the file they name, a link to nothing to the name
 * it holds; a mode goes from one file to another. */
TEST_F(ViewsFilesTest, ResolvesLinksAndCopiesModes)
{
    ASSERT_EQ(mkdir(path("shared").c_str(), 0700), 0);
    ASSERT_TRUE(writeFile("shared/info.txt", "x"));
    // The link targets are relative and count from the directory that holds the link. Resolving
    // hop2 goes by hop1 to shared/info.txt, and the result carries the test directory in front.
    ASSERT_EQ(symlink("shared/info.txt", path("hop1").c_str()), 0);
    ASSERT_EQ(symlink("hop1", path("hop2").c_str()), 0);
    ASSERT_EQ(symlink("gone.txt", path("dangling").c_str()), 0);
    char target[RT_PATH_SIZE];
    ASSERT_EQ(RT_ResolveLinks(path("hop2").c_str(), target, sizeof target), 0);
    EXPECT_EQ(std::string(target), path("shared/info.txt"));
    // Succeeds although gone.txt does not exist, unlike realpath, which fails on a missing target.
    ASSERT_EQ(RT_ResolveLinks(path("dangling").c_str(), target, sizeof target), 0);
    EXPECT_EQ(std::string(target), path("gone.txt"));
    // A link that names itself has no end, so following must give up with ELOOP.
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    errno = 0;
    EXPECT_EQ(RT_ResolveLinks(path("loop").c_str(), target, sizeof target), -1);
    EXPECT_EQ(errno, ELOOP);

    ASSERT_TRUE(writeFile("plain.txt", "y"));
    ASSERT_EQ(chmod(path("shared/info.txt").c_str(), 0640), 0);
    // Returns 1 when the mode was copied and 0 when the first file does not exist, as checked at
    // the end; the -1 of a real failure is a third answer.
    EXPECT_EQ(RT_CopyFileMode(path("shared/info.txt").c_str(), path("plain.txt").c_str()), 1);
    struct stat st;
    ASSERT_EQ(stat(path("plain.txt").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode carries beside the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(RT_CopyFileMode(path("gone.txt").c_str(), path("plain.txt").c_str()), 0);
}

#endif

} // namespace
