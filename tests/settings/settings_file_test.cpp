// The settings file, byte for byte: defaults, reads, in-place rewrites,
// and files that are not what they should be.
#include <gtest/gtest.h>

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <thread>

#include "runtime/rt_test.h"
#include "settings/settings_file.h"

namespace {

using namespace std::string_literals;

// Tests compare whole files with these bytes, CRLF line ends and the empty second line included.
// It ends in a line end, so tests can append further lines to it directly.
const std::string kDefaultFile =
    "Sondrix Information\r\n\r\nCom Port: 0\r\nBaud Rate: 9600\r\nDatalog Directory: c:\r\n";

// Gives each test a fresh temporary folder and makes it the current directory, because the
// settings file goes by a relative name. The current directory belongs to the whole process, so
// two of these tests cannot run at once in one process.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/sondrix-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Taken before the change of directory, since TearDown has to go back there.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        // Steps out first, so that the process does not stand in a folder that is being deleted. A
        // test that takes write permission from the folder has to give it back before this runs,
        // or an ordinary user could not empty it.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    // Replaces the whole content but keeps the mode of a file that already exists. The stream is a
    // temporary, so the bytes are flushed and the file closed when the statement ends, before the
    // code under test opens it.
    static void Write(const std::string &bytes)
    {
        std::ofstream(kPath, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so this alone cannot tell a missing
    // file from an empty one.
    static std::string Read(const std::string &path = kPath)
    {
        std::ifstream in(path, std::ios::binary);
        // Stream buffer iterators take the raw bytes; blanks, line ends and NULs are not skipped.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Follows symbolic links, so for a link this is the mode of its target.
    static std::filesystem::perms Mode(const std::string &path = kPath)
    {
        return std::filesystem::status(path).permissions();
    }
    static void SetMode(const std::string &path, std::filesystem::perms mode)
    {
        std::filesystem::permissions(path, mode);
    }
    static constexpr const char *kPath = "Sondrix_Info.txt";
    std::filesystem::path dir_, previous_;
};

TEST_F(SettingsFileTest, MissingFileIsCreatedWithDefaultsOnFirstRead)
{
    // No file exists yet. Asking for a single item has to write the complete default file and then
    // answer from it.
    int number = 0;
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_BAUD_RATE, &number, nullptr), 1);
    EXPECT_EQ(number, 9600);
    EXPECT_EQ(Read(), kDefaultFile);

    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_COM_PORT, &number, nullptr), 1);
    EXPECT_EQ(number, 0);
    // Text items come back through the third argument, numbers through the second; the one not
    // used may be null.
    char *text = nullptr;
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_DATALOG_DIRECTORY, nullptr, &text), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "c:");
}

TEST_F(SettingsFileTest, EmptyFileIsReplacedByDefaultsBeforeReadAndSave)
{
    Write("");
    int number = 0;
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_COM_PORT, &number, nullptr), 1);
    EXPECT_EQ(Read(), kDefaultFile);

    // The save must fill in the defaults before it rewrites its line: only the port goes from 0 to
    // 4, and the other default lines have to be there too.
    Write("");
    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_COM_PORT, 4, nullptr), 1);
    EXPECT_EQ(Read(), "Sondrix Information\r\n\r\nCom Port: 4\r\nBaud Rate: 9600\r\n"
                      "Datalog Directory: c:\r\n");
}

// One save: the file before it, the item with its number or text, and the whole file expected
// after it. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique in its table.
struct SaveCase {
    const char *name;
    std::string before;
    int item;
    int number;
    const char *text;
    std::string after;
};
// GoogleTest finds this by argument type and prints the case's name in messages instead of a dump
// of the struct's bytes.
void PrintTo(const SaveCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsSaveTest : public SettingsFileTest,
                         public ::testing::WithParamInterface<SaveCase> {};

// The saved value is what the next read finds, and no other byte moved.
TEST_P(SettingsSaveTest, RewritesOnlyTheItemsLine)
{
    const SaveCase &c = GetParam();
    Write(c.before);
    EXPECT_EQ(Sondrix_Info_SaveItemValue(c.item, c.number, c.text), 1);
    EXPECT_EQ(Read(), c.after);
    // The two text items are compared as strings, and the others as numbers, each through its own
    // destination.
    if (c.item == INFO_DATALOG_DIRECTORY || c.item == INFO_LAST_SERIAL_NUMBER) {
        char *text = nullptr;
        EXPECT_EQ(Sondrix_Info_GetItemValue(c.item, nullptr, &text), 1);
        EXPECT_STREQ(text, c.text);
    } else {
        // No case saves -1, so a read that leaves the variable alone cannot pass for a right one.
        int number = -1;
        EXPECT_EQ(Sondrix_Info_GetItemValue(c.item, &number, nullptr), 1);
        EXPECT_EQ(number, c.number);
    }
}

// "Sondrix Information\r\nCom Port: 3\r\n" as a Windows editor saves it in
// UTF-16: a byte-order mark, then every character followed by a NUL.
std::string Utf16(const std::string &ascii)
{
    // FF FE is the little-endian mark, so each low byte comes first: 'C' becomes 43 00.
    std::string bytes = "\xff\xfe";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}
const std::string kUtf16File = Utf16("Sondrix Information\r\nCom Port: 3\r\n");
const std::string kLongLine(700, 'x');
// The s suffix makes the string from the literal's full length. Built from a plain char pointer it
// would end at the first NUL, as just "Sondrix".
const std::string kNulFile = "Sondrix\0Information\r\nCom Port: 2\r\nnote\0\xff\r\n"s;

// A rewritten line takes the standard form whatever it looked like before: "Com Port:7" becomes
// "Com Port: 5", and a line that ended in LF alone gets CRLF, while its neighbours keep their LF.
// The item's whole line is replaced, so the 700 characters in front of a key in the same line go
// with it. An item without a line is added at the end, after a line end if the last line had none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSaveTest,
    ::testing::Values(
        SaveCase{"BaudRateInDefaultFile", kDefaultFile, INFO_BAUD_RATE, 19200, nullptr,
                 "Sondrix Information\r\n\r\nCom Port: 0\r\nBaud Rate: 19200\r\n"
                 "Datalog Directory: c:\r\n"},
        SaveCase{"DirectoryAppendedWhenMissing", "Sondrix Information\r\nCom Port: 2", 2, 0,
                 "/home/lab/logs/", "Sondrix Information\r\nCom Port: 2\r\n"
                                    "Datalog Directory: /home/lab/logs/\r\n"},
        // Glued onto a last line without a line end, the new line would
        // change that line's value ("/dataCom Port: 5").
        SaveCase{"AppendedAfterALastLineWithoutLineEnd", "Com Port: 2\r\nDatalog Directory: /data",
                 INFO_BAUD_RATE, 4800, nullptr,
                 "Com Port: 2\r\nDatalog Directory: /data\r\nBaud Rate: 4800\r\n"},
        SaveCase{"LfOnlyLinesAndEmptyLinesKeepTheirBytes", "A\nB\n\nCom Port: 3\n\nX\n",
                 INFO_COM_PORT, 7, nullptr, "A\nB\n\nCom Port: 7\r\n\nX\n"},
        SaveCase{"KeyWithoutBlankIsFoundBySave", "Com Port:7\r\nBaud Rate: 9600\r\n",
                 INFO_COM_PORT, 5, nullptr, "Com Port: 5\r\nBaud Rate: 9600\r\n"},
        SaveCase{"OperatorLinesAreKept", "# lab PC 4\r\nCom Port: 1\r\nnote\r\n",
                 INFO_COM_PORT, 12, nullptr, "# lab PC 4\r\nCom Port: 12\r\nnote\r\n"},
        SaveCase{"LongLineBeforeTheItemIsKeptWhole", kLongLine + "\r\nCom Port: 1\r\n",
                 INFO_COM_PORT, 4, nullptr, kLongLine + "\r\nCom Port: 4\r\n"},
        SaveCase{"KeyFarIntoALongLineIsTheOneRewritten",
                 "A\r\n" + kLongLine + "Baud Rate: 9600\r\nZ\r\n", INFO_BAUD_RATE, 57600,
                 nullptr, "A\r\nBaud Rate: 57600\r\nZ\r\n"},
        SaveCase{"BytesAboveAsciiAreKept", "Com Port: 2\r\nnote \xb5g/l\xff\r\n", INFO_COM_PORT,
                 6, nullptr, "Com Port: 6\r\nnote \xb5g/l\xff\r\n"},
        SaveCase{"SerialNumberAppendedToTheDefaultFile", kDefaultFile, INFO_LAST_SERIAL_NUMBER,
                 0, "SN10482", kDefaultFile + "Last Serial Number: SN10482\r\n"},
        SaveCase{"SerialNumberRewrittenInPlace",
                 "Com Port: 1\r\nLast Serial Number: SN-1111\r\nnote\r\n",
                 INFO_LAST_SERIAL_NUMBER, 0, "SN-2222",
                 "Com Port: 1\r\nLast Serial Number: SN-2222\r\nnote\r\n"}),
    [](const ::testing::TestParamInfo<SaveCase> &info) { return info.param.name; });

// One read: the file's content, the item asked for, the expected return value and what the
// destination must hold afterwards.
struct ReadCase {
    const char *name;
    std::string content;
    int item;
    int result;
    int number;
};
void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsReadTest : public SettingsFileTest,
                         public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsReadTest, ReadsOrRefusesWithoutCrashing)
{
    const ReadCase &c = GetParam();
    Write(c.content);
    // A value no case expects, which shows that the call writes the destination on failure too:
    // refused reads must leave -1 there, not 12345.
    int number = 12345;
    EXPECT_EQ(Sondrix_Info_GetItemValue(c.item, &number, nullptr), c.result);
    EXPECT_EQ(number, c.number);
}

// A read is stricter than a save about the blank after the colon: "Com Port:7" is refused here,
// though a save finds and rewrites that line. The twenty-digit rate does not fit even 64 bits and
// must be refused, not wrapped or clipped. The binary case passes its length, 10, because the
// literal begins with a NUL and would otherwise give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadTest,
    ::testing::Values(
        ReadCase{"SavedPort", "Com Port: 7\r\nBaud Rate: 38400\r\n", INFO_COM_PORT, 1, 7},
        ReadCase{"SavedRate", "Com Port: 7\r\nBaud Rate: 38400\r\n", INFO_BAUD_RATE, 1, 38400},
        ReadCase{"KeyWithoutBlankIsNotRead", "Com Port:7\r\n", INFO_COM_PORT, -1, -1},
        ReadCase{"MissingKey", "Sondrix Information\r\n", INFO_BAUD_RATE, -1, -1},
        ReadCase{"NotANumber", "Com Port: seven\r\n", INFO_COM_PORT, -1, -1},
        ReadCase{"NumberTooLarge", "Baud Rate: 99999999999999999999\r\n", INFO_BAUD_RATE, -1,
                 -1},
        ReadCase{"TruncatedLine", "Baud Rate: ", INFO_BAUD_RATE, -1, -1},
        // A save finds its key past a NUL byte, so a read must too.
        ReadCase{"KeyAfterBinaryBytes", std::string("\x00\xff\xb5garbage", 10) +
                                            "Com Port: 3\r\n",
                 INFO_COM_PORT, 1, 3}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

/* Files the program will not rewrite are left byte for byte, and the
 * reason said is the real one. */
TEST_F(SettingsFileTest, FilesThatAreNotOursToRewriteAreLeftWithTheirReason)
{
    struct Case {
        const char *name;
        std::string content;
        const char *told;
    };
    // The first file is 3 MB against a limit of 1024 KB. The other two have different content but
    // must give the same message.
    const Case cases[] = {
        {"huge", std::string(3 * 1024 * 1024, 'x') + "Com Port: 3\r\n",
         "Settings not saved: Sondrix_Info.txt is larger than the 1024 KB the program reads."},
        {"UTF-16", kUtf16File,
         "Settings not saved: Sondrix_Info.txt is not single-byte text (UTF-16?) and is left as "
         "it is."},
        {"NUL bytes", kNulFile,
         "Settings not saved: Sondrix_Info.txt is not single-byte text (UTF-16?) and is left as "
         "it is."},
    };
    for (const Case &c : cases) {
        // A save that works comes before each bad file, because a reason is told only once until
        // then. Without it the third case, whose message equals the second's, would have nothing
        // to tell.
        Write(kDefaultFile);
        ASSERT_EQ(Sondrix_Info_SaveItemValue(INFO_COM_PORT, 1, nullptr), 1) << "told afresh";
        Write(c.content);
        EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_COM_PORT, 1, nullptr), -1) << c.name;
        EXPECT_EQ(Read(), c.content) << c.name;
        char why[200] = "";
        EXPECT_EQ(Sondrix_Info_TakeSaveFailure(why, sizeof why), 1) << c.name;
        EXPECT_STREQ(why, c.told) << c.name;
    }
    // Reading has the same size limit: the port line is there, after 3 MB, but is not found.
    Write(std::string(3 * 1024 * 1024, 'x') + "Com Port: 3\r\n");
    int number = 0;
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_COM_PORT, &number, nullptr), -1) << "not read";
}

TEST_F(SettingsFileTest, BadItemsAndDestinationsAreRefused)
{
    int number = 0;
    char *text = nullptr;
    // One past the graph item stands for an item number that does not exist.
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_GRAPH_Y_AXIS_FIT + 1, &number, &text), -1);
    // Here and in the next two calls the destination that fits the item's type is null; the other
    // one being given does not help.
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_LAST_SERIAL_NUMBER, &number, nullptr), -1);
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_COM_PORT, nullptr, &text), -1);
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_DATALOG_DIRECTORY, &number, nullptr), -1);
    // A text item cannot be saved without its text; the number is no substitute.
    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_DATALOG_DIRECTORY, 0, nullptr), -1);
    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_GRAPH_Y_AXIS_FIT + 1, 0, "x"), -1);
    // Written as it stands, this serial number would put a second "Com Port" line into the file.
    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_LAST_SERIAL_NUMBER, 0, "SN\r\nCom Port: 9"), -1);
}

// A folder may be named with a line end in it; saved as it stands it
// would cut the item's line and add lines of its own.
TEST_F(SettingsFileTest, DirectoryWithALineEndIsRefusedAndTheFileLeftAlone)
{
    Write(kDefaultFile);
    // A line feed in the middle, a carriage return at the end, and a line end alone. The file is
    // compared after each, so a refusal that had already written something would show.
    for (const char *directory : {"/data/a\nCom Port: 7", "/data/b\r", "\n"}) {
        EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_DATALOG_DIRECTORY, 0, directory), -1)
            << directory;
        EXPECT_EQ(Read(), kDefaultFile) << directory;
    }
    char *text = nullptr;
    ASSERT_EQ(Sondrix_Info_GetItemValue(INFO_DATALOG_DIRECTORY, nullptr, &text), 1);
    EXPECT_STREQ(text, "c:");
}

// Runs save with an ordinary user's rights, in a child process that gives
// up root when the tests run as root (root's writes ignore permissions).
// Returns what save returned.
int SaveAsOrdinaryUser(int item, int number)
{
    // An ordinary user is already bound by file permissions, so the save can run in this process.
    if (geteuid() != 0)
        return Sondrix_Info_SaveItemValue(item, number, nullptr);
    // The child inherits the current directory, so the relative file name still fits. What the
    // save records in memory, such as the reason of a failure, stays in the child; the parent
    // learns only the exit code.
    pid_t child = fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Root's supplementary groups have to go as well, or they could still grant
        // access.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(100);
        // _exit leaves without running the exit handlers or flushing the output buffers copied
        // from the parent, which would print the test output twice. Code 1 means saved, 0 refused,
        // and 100 above that root could not be given up.
        _exit(Sondrix_Info_SaveItemValue(item, number, nullptr) == 1 ? 1 : 0);
    }
    int status = 0;
    // Covers a failed fork, a child ended by a signal, and exit code 100. The callers expect 1 or
    // -1, so 0 matches neither.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1)
        return 0; /* neither result: the test fails */
    return WEXITSTATUS(status) == 1 ? 1 : -1;
}

using std::filesystem::perms;

TEST_F(SettingsFileTest, WriteProtectedFileIsRefusedAndLeftAlone)
{
    Write(kDefaultFile);
    // mkdtemp makes the folder for its owner only, so without this the other user could not even
    // reach the file, and the refusal would prove nothing about the file's own mode.
    SetMode(".", perms::all); // the folder would let a rename replace it
    SetMode(kPath, perms::owner_read | perms::group_read | perms::others_read);
    EXPECT_EQ(SaveAsOrdinaryUser(INFO_BAUD_RATE, 57600), -1);
    EXPECT_EQ(Read(), kDefaultFile);
    EXPECT_EQ(Mode(), perms::owner_read | perms::group_read | perms::others_read);
    // A refused save must not leave its temporary file behind either.
    EXPECT_FALSE(std::filesystem::exists(std::string(kPath) + ".new"));
}

/* Why a save failed is there to tell once per reason, until a save
 * works again; each failing call of the rewrite leaves the file whole. */
#define kNotSaved "Settings not saved: "

TEST_F(SettingsFileTest, AFailedSaveIsToldOnceWithWhy)
{
    struct Step {
        int call, fault; // RT_FAULT_NONE: the save works
        const char *told; // nullptr: nothing to tell
    };
    // The order of the steps is part of the test. Counted from 0, step 1 repeats the reason of
    // step 0 and is silent; step 3 fails in another call than step 2 but for the same reason, so
    // it is silent too. Step 4 saves, which is why step 5 may tell the reason of step 0 again.
    const Step steps[] = {
        {RT_CALL_FILE_OPEN, RT_FAULT_READ_ONLY, kNotSaved "Permission denied."},
        {RT_CALL_FILE_OPEN, RT_FAULT_READ_ONLY, nullptr}, // the same reason again
        {RT_CALL_FILE_WRITE, RT_FAULT_NO_SPACE, kNotSaved "No space left on device."},
        {RT_CALL_FILE_REPLACE, RT_FAULT_NO_SPACE, nullptr},
        {RT_CALL_FILE_READ, RT_FAULT_NONE, nullptr},
        {RT_CALL_FILE_OPEN, RT_FAULT_READ_ONLY, kNotSaved "Permission denied."},
        // A file that cannot be looked at is not missing: no defaults over it.
        {RT_CALL_FILE_EXISTS, RT_FAULT_NO_PERMISSION, nullptr},
        {RT_CALL_FILE_LINKS, RT_FAULT_NO_SPACE, kNotSaved "Input/output error."},
        {RT_CALL_FILE_CLOSE, RT_FAULT_NO_SPACE, kNotSaved "No space left on device."},
    };
    Write(kDefaultFile);
    int n = 0;
    for (const Step &step : steps) {
        // A fault that was armed but not used up must not reach the next step.
        RT_TestClearFaults();
        if (step.fault != RT_FAULT_NONE) {
            ASSERT_EQ(RT_TestArmFault(step.call, 1, step.fault, 0, 0), 0);
        }
        EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_BAUD_RATE, 57600, nullptr),
                  step.fault == RT_FAULT_NONE ? 1 : -1)
            << "step " << n;
        char why[160] = "";
        // Returns 1 with the text when there is something to tell, otherwise 0; the buffer must
        // then still be empty.
        EXPECT_EQ(Sondrix_Info_TakeSaveFailure(why, sizeof why), step.told ? 1 : 0) << n;
        EXPECT_STREQ(why, step.told ? step.told : "") << n;
        // In the default file this key starts at byte 36. An emptied or cut file would give npos
        // or another offset, while the longer rate of the working step does not move it.
        EXPECT_EQ(Read().find("Baud Rate: "), kDefaultFile.find("Baud Rate: ")) << n;
        // Step 4 really changes the rate, so each step starts again from the defaults.
        Write(kDefaultFile);
        n++;
    }
    RT_TestClearFaults();
}

TEST_F(SettingsFileTest, FolderWithoutRoomForATemporaryFileIsRewrittenInPlace)
{
    // The folder can be entered and its files opened, but no file can be created, renamed or
    // removed in it.
    const perms readAndSearch = perms::owner_read | perms::owner_exec | perms::group_read |
                                perms::group_exec | perms::others_read | perms::others_exec;
    Write(kDefaultFile + "a last line\r\n");
    // The saving user may not be the file's owner, so everybody gets write permission; otherwise
    // the save would fail on the file and not on the folder.
    SetMode(kPath, perms::owner_read | perms::owner_write | perms::group_read |
                       perms::group_write | perms::others_read | perms::others_write);
    SetMode(".", readAndSearch);
    // Going from 0 to 12 makes the file one byte longer, so everything behind the number has to
    // move; the added last line shows that the tail arrives whole.
    EXPECT_EQ(SaveAsOrdinaryUser(INFO_COM_PORT, 12), 1);
    EXPECT_EQ(Read(), "Sondrix Information\r\n\r\nCom Port: 12\r\nBaud Rate: 9600\r\n"
                      "Datalog Directory: c:\r\na last line\r\n");

    // Content that gets shorter is refused: the cut after the write would
    // leave the old tail as a line of its own were the program killed
    // between the two.
    Write("Com Port: 12345\r\n");
    // The file would shrink from 17 bytes to 13.
    EXPECT_EQ(SaveAsOrdinaryUser(INFO_COM_PORT, 1), -1);
    EXPECT_EQ(Read(), "Com Port: 12345\r\n");
    // Gives the owner back the right to create and delete here, which TearDown needs as well.
    SetMode(".", perms::owner_all);

    // The same here, the temporary file refused by the seam: the reason.
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_OPEN, 3, RT_FAULT_NO_PERMISSION, 0, 1), 0);
    // Runs in this process and not in a child, because the reason is fetched from this process's
    // memory below.
    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_COM_PORT, 1, nullptr), -1);
    RT_TestClearFaults();
    EXPECT_EQ(Read(), "Com Port: 12345\r\n");
    char why[200] = "";
    EXPECT_EQ(Sondrix_Info_TakeSaveFailure(why, sizeof why), 1);
    EXPECT_STREQ(why, "Settings not saved: its folder takes no new file, and Sondrix_Info.txt "
                      "would get shorter.");
}

// A folder that takes no temporary file, and saves that would make the
// file shorter and longer in turn, killed at random moments: the file is
// always one whole settings file, never one with an old tail left behind.
TEST_F(SettingsFileTest, KilledInPlaceRewritesLeaveAWholeFile)
{
    // Saving port 0 into the long file gives exactly the default file, so these two are the only
    // whole states there can be. They differ by 8 bytes.
    const std::string shortFile = kDefaultFile;
    const std::string longFile =
        "Sondrix Information\r\n\r\nCom Port: 123456789\r\nBaud Rate: 9600\r\n"
        "Datalog Directory: c:\r\n";
    const perms readAndSearch = perms::owner_read | perms::owner_exec | perms::group_read |
                                perms::group_exec | perms::others_read | perms::others_exec;
    // The fixed seed repeats the same series of delays in every run; where the kill hits still
    // depends on the scheduler.
    std::mt19937 random{7};
    for (int round = 0; round < 200; round++) {
        // Needs no right on the folder once the file exists: it is truncated and refilled in
        // place.
        Write(longFile);
        SetMode(kPath, perms::all & ~(perms::owner_exec | perms::group_exec | perms::others_exec));
        SetMode(".", readAndSearch);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const uid_t nobody = 65534;
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 ||
                                   setuid(nobody) != 0))
                _exit(100);
            // Results are ignored, since a refused save also has to leave a whole file. The count
            // is far more than fits into the few milliseconds before the kill.
            for (int n = 0; n < 1000000; n++)
                Sondrix_Info_SaveItemValue(INFO_COM_PORT, n % 2 ? 123456789 : 0, nullptr);
            _exit(0);
        }
        // Between 200 and 3199 microseconds, so kills fall at different points of the child's
        // start and saves.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        // SIGKILL cannot be caught, so the child gets no chance to tidy up.
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone; reading earlier could race with its last write.
        waitpid(child, &status, 0);
        // Comes before the ASSERT, which returns from the test on failure; TearDown could
        // otherwise be left with a folder it cannot empty.
        SetMode(".", perms::owner_all);
        // A normal exit means the child could not give up root or ran out of saves, so this round
        // was not killed during a save.
        ASSERT_FALSE(WIFEXITED(status)) << "the saving child ended by itself: " << status;
        const std::string after = Read();
        EXPECT_TRUE(after == shortFile || after == longFile) << "round " << round << ":\n" << after;
    }
}

TEST_F(SettingsFileTest, RewriteKeepsTheFilesMode)
{
    Write(kDefaultFile);
    // Mode 0640 is not what a new file gets under the common umask 022, which is 0644, so a
    // replacement that does not take over the old mode is noticed.
    const perms mode = perms::owner_read | perms::owner_write | perms::group_read;
    SetMode(kPath, mode);
    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_BAUD_RATE, 38400, nullptr), 1);
    EXPECT_EQ(Mode(), mode);
}

TEST_F(SettingsFileTest, SymbolicLinkIsFollowedAndItsTargetRewritten)
{
    std::filesystem::create_directory("shared");
    Write(kDefaultFile);
    std::filesystem::rename(kPath, "shared/info.txt");
    // The link's target is relative to the folder of the link.
    std::filesystem::create_symlink("shared/info.txt", kPath);

    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_COM_PORT, 9, nullptr), 1);
    // Renaming a new file over the link's own name would turn it into a plain file and leave the
    // shared one with its old content.
    EXPECT_TRUE(std::filesystem::is_symlink(kPath));
    EXPECT_EQ(Read("shared/info.txt"), "Sondrix Information\r\n\r\nCom Port: 9\r\n"
                                       "Baud Rate: 9600\r\nDatalog Directory: c:\r\n");
    // Looks beside the target, not beside the link, for a temporary file left over.
    EXPECT_FALSE(std::filesystem::exists("shared/info.txt.new"));
}

TEST_F(SettingsFileTest, TemporaryFileLeftByAKilledSaveIsRemovedNotWrittenThrough)
{
    Write(kDefaultFile);
    // What a killed save leaves: a half-written temporary file; here it is
    // even a link to some other file, which must not be overwritten.
    std::ofstream("other.txt", std::ios::binary) << "not ours";
    std::filesystem::create_symlink("other.txt", std::string(kPath) + ".new");

    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_COM_PORT, 3, nullptr), 1);
    EXPECT_EQ(Read("other.txt"), "not ours");
    // exists() follows links and is false for one whose target is gone, so the next line also asks
    // about the link itself.
    EXPECT_FALSE(std::filesystem::exists(std::string(kPath) + ".new"));
    EXPECT_FALSE(std::filesystem::is_symlink(std::string(kPath) + ".new"));
    int number = 0;
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_COM_PORT, &number, nullptr), 1);
    EXPECT_EQ(number, 3);
}

TEST_F(SettingsFileTest, AppModeTextsAreOptionalLettersOnlyLines)
{
    Write(kDefaultFile);
    // The default file has no such line, and that must be reported as -1 and not as an empty text.
    char text[32] = "unchanged";
    EXPECT_EQ(Sondrix_Info_GetAppModeText(INFO_APP_MODE_ENTRY_TEXT, text, sizeof text), -1);

    Write(kDefaultFile + "App Mode Entry Text: QWERTYUIOP\r\nApp Mode Exit Text: AB-CD\r\n");
    EXPECT_EQ(Sondrix_Info_GetAppModeText(INFO_APP_MODE_ENTRY_TEXT, text, sizeof text), 1);
    EXPECT_STREQ(text, "QWERTYUIOP");
    // The hyphen in "AB-CD" is not a letter, so the whole text is refused.
    EXPECT_EQ(Sondrix_Info_GetAppModeText(INFO_APP_MODE_EXIT_TEXT, text, sizeof text), -1);
    // The ten letters and their NUL need 11 bytes. A buffer of 5 is refused instead of being given
    // a shortened text.
    EXPECT_EQ(Sondrix_Info_GetAppModeText(INFO_APP_MODE_ENTRY_TEXT, text, 5), -1);
}

TEST_F(SettingsFileTest, CalibrationLimitsAreOptionalPositiveNumbers)
{
    Write(kDefaultFile);
    // Unlike the item reads, which store -1 on failure, this call has to leave the caller's value
    // alone, so a default put there beforehand survives.
    double value = -7;
    EXPECT_EQ(Sondrix_Info_GetCalibrationLimit(INFO_STABLE_RSD_PERCENT, &value), -1);
    EXPECT_EQ(value, -7);

    // The second line ends in a blank and a bare LF; both are accepted after the number.
    Write(kDefaultFile + "Calibration Stable RSD Percent: 0.25\r\n"
                         "Calibration Stable Drift Percent Per Minute: 2 \n");
    EXPECT_EQ(Sondrix_Info_GetCalibrationLimit(INFO_STABLE_RSD_PERCENT, &value), 1);
    // 0.25 and 2 are exact in binary, so the doubles can be compared without a tolerance.
    EXPECT_EQ(value, 0.25);
    EXPECT_EQ(Sondrix_Info_GetCalibrationLimit(INFO_STABLE_DRIFT_PERCENT_PER_MINUTE, &value), 1);
    EXPECT_EQ(value, 2.0);

    // Zero and negative limits, a character after the number, no number at all, and the two words
    // that strtod would accept as numbers.
    for (const char *bad : {"0", "-1", "1%", "", "nan", "inf"}) {
        Write(kDefaultFile + "Calibration Stable RSD Percent: " + bad + "\r\n");
        // Set again each time, because EXPECT goes on after a failure and a value stored for one
        // text would spoil the checks of the next.
        value = -7;
        EXPECT_EQ(Sondrix_Info_GetCalibrationLimit(INFO_STABLE_RSD_PERCENT, &value), -1) << bad;
        EXPECT_EQ(value, -7) << bad;
    }
}

} // namespace

TEST_F(SettingsFileTest, TheGraphsYAxisLineIsOptionalAndAddedAtTheEnd)
{
    Write(kDefaultFile);
    // A missing line replaces this 7 by -1, which no saved 0 or 1 can be mistaken for.
    int fit = 7;
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_GRAPH_Y_AXIS_FIT, &fit, nullptr), -1);
    EXPECT_EQ(fit, -1) << "no line: the caller keeps the specified scaling";

    ASSERT_EQ(Sondrix_Info_SaveItemValue(INFO_GRAPH_Y_AXIS_FIT, 1, nullptr), 1);
    EXPECT_EQ(Read(), std::string(kDefaultFile) + "Graph Y Axis Fit: 1\r\n");
    // The line exists by now and must be rewritten in place; appending again would leave two lines
    // for one item.
    ASSERT_EQ(Sondrix_Info_SaveItemValue(INFO_GRAPH_Y_AXIS_FIT, 0, nullptr), 1);
    EXPECT_EQ(Read(), std::string(kDefaultFile) + "Graph Y Axis Fit: 0\r\n");
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_GRAPH_Y_AXIS_FIT, &fit, nullptr), 1);
    EXPECT_EQ(fit, 0);
}
