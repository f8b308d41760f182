// The settings file, byte for byte: defaults, reads, in-place rewrites,
// and files that are not what they should be.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/settings_file.h"

namespace {

const std::string kDefaultFile =
    "Sondrix Information\r\n\r\nCom Port: 0\r\nBaud Rate: 9600\r\nDatalog Directory: c:\r\n";

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sondrix-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    static void Write(const std::string &bytes)
    {
        std::ofstream(kPath, std::ios::binary) << bytes;
    }
    static std::string Read()
    {
        std::ifstream in(kPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static constexpr const char *kPath = "Sondrix_Info.txt";
    std::filesystem::path dir_, previous_;
};

TEST_F(SettingsFileTest, MissingFileIsCreatedWithDefaultsOnFirstRead)
{
    int number = 0;
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_BAUD_RATE, &number, nullptr), 1);
    EXPECT_EQ(number, 9600);
    EXPECT_EQ(Read(), kDefaultFile);

    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_COM_PORT, &number, nullptr), 1);
    EXPECT_EQ(number, 0);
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

    Write("");
    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_COM_PORT, 4, nullptr), 1);
    EXPECT_EQ(Read(), "Sondrix Information\r\n\r\nCom Port: 4\r\nBaud Rate: 9600\r\n"
                      "Datalog Directory: c:\r\n");
}

struct SaveCase {
    const char *name;
    std::string before;
    int item;
    int number;
    const char *text;
    std::string after;
};

class SettingsSaveTest : public SettingsFileTest,
                         public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SettingsSaveTest, RewritesOnlyTheItemsLine)
{
    const SaveCase &c = GetParam();
    Write(c.before);
    EXPECT_EQ(Sondrix_Info_SaveItemValue(c.item, c.number, c.text), 1);
    EXPECT_EQ(Read(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSaveTest,
    ::testing::Values(
        SaveCase{"BaudRateInDefaultFile", kDefaultFile, INFO_BAUD_RATE, 19200, nullptr,
                 "Sondrix Information\r\n\r\nCom Port: 0\r\nBaud Rate: 19200\r\n"
                 "Datalog Directory: c:\r\n"},
        SaveCase{"DirectoryAppendedWhenMissing", "Sondrix Information\r\nCom Port: 2", 2, 0,
                 "/home/lab/logs/", "Sondrix Information\r\nCom Port: 2"
                                    "Datalog Directory: /home/lab/logs/\r\n"},
        SaveCase{"LfOnlyLinesBeforeGainCrLfAfterKeepLf", "A\nB\n\nCom Port: 3\nX\n\nY\n",
                 INFO_COM_PORT, 7, nullptr, "A\r\nB\r\nCom Port: 7\r\nX\n\nY\n"},
        SaveCase{"KeyWithoutBlankIsFoundBySave", "Com Port:7\r\nBaud Rate: 9600\r\n",
                 INFO_COM_PORT, 5, nullptr, "Com Port: 5\r\nBaud Rate: 9600\r\n"},
        SaveCase{"OperatorLinesAreKept", "# lab PC 4\r\nCom Port: 1\r\nnote\r\n",
                 INFO_COM_PORT, 12, nullptr, "# lab PC 4\r\nCom Port: 12\r\nnote\r\n"}),
    [](const ::testing::TestParamInfo<SaveCase> &info) { return info.param.name; });

struct ReadCase {
    const char *name;
    std::string content;
    int item;
    int result;
    int number;
};

class SettingsReadTest : public SettingsFileTest,
                         public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsReadTest, ReadsOrRefusesWithoutCrashing)
{
    const ReadCase &c = GetParam();
    Write(c.content);
    int number = 12345;
    EXPECT_EQ(Sondrix_Info_GetItemValue(c.item, &number, nullptr), c.result);
    EXPECT_EQ(number, c.number);
}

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
        ReadCase{"BinaryBeforeKey", std::string("\x00\xff\xb5garbage", 10) +
                                        "Com Port: 3\r\n",
                 INFO_COM_PORT, -1, -1}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

TEST_F(SettingsFileTest, HugeFileIsRefusedNotRead)
{
    Write(std::string(3 * 1024 * 1024, 'x') + "Com Port: 3\r\n");
    int number = 0;
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_COM_PORT, &number, nullptr), -1);
    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_COM_PORT, 1, nullptr), -1);
}

TEST_F(SettingsFileTest, BadItemsAndDestinationsAreRefused)
{
    int number = 0;
    char *text = nullptr;
    EXPECT_EQ(Sondrix_Info_GetItemValue(3, &number, &text), -1);
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_COM_PORT, nullptr, &text), -1);
    EXPECT_EQ(Sondrix_Info_GetItemValue(INFO_DATALOG_DIRECTORY, &number, nullptr), -1);
    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_DATALOG_DIRECTORY, 0, nullptr), -1);
    EXPECT_EQ(Sondrix_Info_SaveItemValue(3, 0, "x"), -1);
}

TEST_F(SettingsFileTest, FailedRewriteReportsFailureAndKeepsTheOldFile)
{
    Write(kDefaultFile);
    // The rewrite's temporary file cannot be created where a folder of that
    // name stands (permissions would not stop a root test run).
    std::filesystem::create_directory(std::string(kPath) + ".new");
    EXPECT_EQ(Sondrix_Info_SaveItemValue(INFO_BAUD_RATE, 57600, nullptr), -1);
    EXPECT_EQ(Read(), kDefaultFile);
}

TEST_F(SettingsFileTest, AppModeTextsAreOptionalLettersOnlyLines)
{
    Write(kDefaultFile);
    char text[32] = "unchanged";
    EXPECT_EQ(Sondrix_Info_GetAppModeText(INFO_APP_MODE_ENTRY_TEXT, text, sizeof text), -1);

    Write(kDefaultFile + "App Mode Entry Text: QWERTYUIOP\r\nApp Mode Exit Text: AB-CD\r\n");
    EXPECT_EQ(Sondrix_Info_GetAppModeText(INFO_APP_MODE_ENTRY_TEXT, text, sizeof text), 1);
    EXPECT_STREQ(text, "QWERTYUIOP");
    EXPECT_EQ(Sondrix_Info_GetAppModeText(INFO_APP_MODE_EXIT_TEXT, text, sizeof text), -1);
    EXPECT_EQ(Sondrix_Info_GetAppModeText(INFO_APP_MODE_ENTRY_TEXT, text, 5), -1);
}

} // namespace
