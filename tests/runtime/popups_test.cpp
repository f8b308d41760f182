/*
 * popups_test.cpp - message, confirmation and file popups: answered by the
 * responder (and the file dialog's rules applied to its answer), and the
 * real dialogs, answered from inside their own modal loop.
 */
#include "tests/runtime/panel_test.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <string>

TEST_F(RtTest, MessageAndConfirmPopupsGoToTheResponder)
{
    EXPECT_EQ(0, MessagePopup("Log File Error", "Cannot write \xB5"));
    popups.answerConfirm(1);
    popups.answerConfirm(0);
    EXPECT_EQ(1, ConfirmPopup("Overwritten Confirmation", "Overwrite?"));
    EXPECT_EQ(0, ConfirmPopup("Overwritten Confirmation", "Overwrite?"));
    EXPECT_EQ(0, ConfirmPopup("Restoring Factory Calibration", "Sure?")); // queue empty: No

    ASSERT_EQ(4u, popups.all().size());
    EXPECT_EQ(RT_POPUP_MESSAGE, popups.all()[0].kind);
    EXPECT_EQ("Log File Error", popups.all()[0].title);
    EXPECT_EQ("Cannot write \xB5", popups.all()[0].message);
    EXPECT_EQ(3, popups.count(RT_POPUP_CONFIRM));
    EXPECT_EQ("Restoring Factory Calibration", popups.last(RT_POPUP_CONFIRM).title);
}

TEST_F(RtTest, FileSelectFollowsTheDialogsRules)
{
    ASSERT_TRUE(writeFile("existing.csv", "x"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("sub"))));
    const std::string cwd = dir();
    const struct {
        const char *what;
        const char *startDir;
        int restrictExtension, allowNewFile;
        int answerResult;
        std::string answerPath;
        int result;
        std::string path;
    } cases[] = {
        {"new name gets the extension", "c:", 1, 1, VAL_NEW_FILE_SELECTED, "log", 2,
         cwd + "/log.csv"},
        {"existing file", "", 1, 1, VAL_EXISTING_FILE_SELECTED, cwd + "/existing.csv", 1,
         cwd + "/existing.csv"},
        {"said new, but it exists", "", 0, 1, VAL_NEW_FILE_SELECTED, "existing.csv", 1,
         cwd + "/existing.csv"},
        {"new names not allowed", "", 1, 0, VAL_NEW_FILE_SELECTED, "other.csv", 0, ""},
        {"extension kept when not restricted", "", 0, 1, VAL_NEW_FILE_SELECTED, "log.txt", 2,
         cwd + "/log.txt"},
        {"a directory is no file", "", 0, 1, VAL_EXISTING_FILE_SELECTED, cwd + "/sub", 0, ""},
        {"cancelled", "", 1, 1, VAL_NO_FILE_SELECTED, "ignored.csv", 0, ""},
    };
    for (const auto &c : cases) {
        popups.clear();
        popups.answerFile(c.answerResult, c.answerPath);
        char chosen[512] = "garbage";
        const int result = FileSelectPopup(c.startDir, "*.csv", "*.*", "Select Log File", 0,
                                           c.restrictExtension, 1, 1, c.allowNewFile, chosen,
                                           sizeof chosen);
        EXPECT_EQ(c.result, result) << c.what;
        EXPECT_EQ(c.path, std::string(chosen)) << c.what;
        ASSERT_EQ(1, popups.count(RT_POPUP_FILE_SELECT)) << c.what;
        const RecordedPopup asked = popups.last(RT_POPUP_FILE_SELECT);
        EXPECT_EQ(cwd, asked.defaultDirectory) << c.what; // "c:" does not exist here
        EXPECT_EQ("*.csv", asked.defaultFileSpec) << c.what;
        EXPECT_EQ(c.allowNewFile, asked.allowNewFile) << c.what;
    }

    // A start directory that exists is used as it is.
    popups.answerFile(VAL_NO_FILE_SELECTED, "");
    char chosen[512];
    FileSelectPopup((cwd + "/sub").c_str(), "*.csv", "*.*", "t", 0, 1, 1, 1, 1, chosen,
                    sizeof chosen);
    EXPECT_EQ(cwd + "/sub", popups.last(RT_POPUP_FILE_SELECT).defaultDirectory);

    // A path that does not fit the caller's buffer is no choice at all.
    popups.answerFile(VAL_NEW_FILE_SELECTED, "a-rather-long-file-name.csv");
    char small[16] = "garbage";
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, FileSelectPopup("", "*.csv", "*.*", "t", 0, 1, 1, 1, 1, small, sizeof small));
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ("", small);
}

/* Without a responder the popups are real modal dialogs. The test answers
 * them from inside their own modal loop, as the operator would. */
class RealDialogTest : public RtTest {
protected:
    void SetUp() override
    {
        RtTest::SetUp();
        RT_SetPopupResponder(nullptr, nullptr);
    }

    /* Runs act(dialog) once the modal dialog is up; waits for it if needed. */
    template <typename Dialog> static void whenShown(void (*act)(Dialog *))
    {
        struct Job {
            void (*act)(Dialog *);
            int tries;
        };
        static Job job;
        job = {act, 0};
        RT_PostCall(
            [](void *) {
                auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget());
                if (d) {
                    job.act(d);
                } else if (++job.tries < 1000) {
                    RT_WaitForNextEvent(5);
                    whenShownAgain();
                }
            },
            nullptr);
    }

private:
    static void whenShownAgain();
};

namespace {
void (*g_again)() = nullptr;
}

void RealDialogTest::whenShownAgain()
{
    if (g_again)
        g_again();
}

TEST_F(RealDialogTest, ConfirmAndMessageBoxes)
{
    g_again = [] {
        whenShown<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
    };
    g_again();
    EXPECT_EQ(1, ConfirmPopup("Save New Calibrated Results", "Save?"));

    g_again = [] {
        whenShown<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::No)->click(); });
    };
    g_again();
    EXPECT_EQ(0, ConfirmPopup("Save New Calibrated Results", "Save?"));

    g_again = [] {
        whenShown<QMessageBox>([](QMessageBox *box) {
            EXPECT_EQ(QString::fromUtf8("Value in µg/L"), box->text());
            box->accept();
        });
    };
    g_again();
    EXPECT_EQ(0, MessagePopup("Concentration Error", "Value in \xB5g/L"));
}

TEST_F(RealDialogTest, FileDialogGivesANewName)
{
    g_again = [] {
        whenShown<QFileDialog>([](QFileDialog *dialog) {
            dialog->selectFile(QStringLiteral("fresh"));
            dialog->accept();
        });
    };
    g_again();
    char chosen[512] = "";
    const int result =
        FileSelectPopup("c:", "*.csv", "*.*", "Select Log File", 0, 1, 1, 1, 1, chosen,
                        sizeof chosen);
    EXPECT_EQ(VAL_NEW_FILE_SELECTED, result);
    EXPECT_EQ(dir() + "/fresh.csv", std::string(chosen));
}
