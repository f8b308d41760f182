/*
 * popups_test.cpp - message, confirmation and file popups: answered by the
 * responder (and the file dialog's rules applied to its answer), and the
 * real dialogs, answered from inside their own modal loop.
 */
#include "tests/runtime/panel_test.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <string>

// Checks the popup functions in two ways. The RtTest cases queue answers with the responder, which
// records what each popup asked, so the rules applied to an answer can be tested without a window.
// The RealDialogTest cases remove the responder and let a real modal dialog open. As the popup
// call blocks until the dialog closes, the answer must be arranged beforehand with
// answerWhenShown, which posts a call that runs inside the dialog's own event loop.
TEST_F(RtTest, MessageAndConfirmPopupsGoToTheResponder)
{
    EXPECT_EQ(0, MessagePopup("Log File Error", "Cannot write \xB5"));
    popups.answerConfirm(1);
    popups.answerConfirm(0);
    EXPECT_EQ(1, ConfirmPopup("Overwritten Confirmation", "Overwrite?"));
    EXPECT_EQ(0, ConfirmPopup("Overwritten Confirmation", "Overwrite?"));
    EXPECT_EQ(0, ConfirmPopup("Restoring Factory Calibration", "Sure?")); // queue empty: No

    // One message and three confirmations; a popup is recorded even if no answer was queued for
    // it.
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
    // The expected result is 0 for no choice, 1 for an existing file and 2 for a new one. It
    // follows the disk, not the answer: "existing.csv" reported as new gives 1 because the file is
    // there. In the first case "log" becomes "log.csv" in the working directory; no such file
    // exists, so the result is 2.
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
        // Forgets the case before, so that the count of 1 below belongs to this case alone.
        popups.clear();
        popups.answerFile(c.answerResult, c.answerPath);
        // Filled beforehand, so the cases that expect an empty path show that the call really
        // cleared the buffer.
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

    // Where there is a documents folder, a start directory that does not
    // exist here starts there instead.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cwd + "/Documents")));
    // An empty start directory is treated like one that does not exist. This part must follow the
    // table above, whose cases expect the working directory and so need the Documents folder to be
    // absent.
    for (const char *missing : {"c:", ""}) {
        popups.answerFile(VAL_NO_FILE_SELECTED, "");
        char none[512];
        FileSelectPopup(missing, "*.csv", "*.*", "t", 0, 1, 1, 1, 1, none, sizeof none);
        EXPECT_EQ(cwd + "/Documents", popups.last(RT_POPUP_FILE_SELECT).defaultDirectory) << missing;
    }

    // A start directory that exists is used as it is.
    popups.answerFile(VAL_NO_FILE_SELECTED, "");
    char chosen[512];
    FileSelectPopup((cwd + "/sub").c_str(), "*.csv", "*.*", "t", 0, 1, 1, 1, 1, chosen,
                    sizeof chosen);
    EXPECT_EQ(cwd + "/sub", popups.last(RT_POPUP_FILE_SELECT).defaultDirectory);

    // A path that does not fit the caller's buffer is no choice at all.
    popups.answerFile(VAL_NEW_FILE_SELECTED, "a-rather-long-file-name.csv");
    // The name alone has 27 characters and the buffer holds 15 and the terminator. The result is 0
    // and an empty string, not a shortened path that would name another file.
    char small[16] = "garbage";
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, FileSelectPopup("", "*.csv", "*.*", "t", 0, 1, 1, 1, 1, small, sizeof small));
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ("", small);
}

/* Without a responder the popups are real modal dialogs. The test answers
 * them from inside their own modal loop, as the operator would. */
namespace {

// Returns true once it has dealt with the dialog it is given, and false to be asked again.
std::function<bool(QWidget *)> g_answer;
int g_answerTries = 0;

// Posts itself again until a modal dialog is up and accepted by g_answer. It looks at most 200
// times, so a dialog that does not appear cannot keep it going for ever.
void tryAnswer(void *)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && g_answer && g_answer(modal)) {
        // Cleared only after the call has returned; clearing it from inside would destroy the
        // function while it runs.
        g_answer = nullptr;
        return;
    }
    if (++g_answerTries < 200) { // not up yet: look again at the next event
        RT_WaitForNextEvent(10);
        RT_PostCall(tryAnswer, nullptr);
    }
}

// Call this before the popup function, which does not return until its dialog is closed. A modal
// window of another type is left alone and looked at again later.
template <typename Dialog> void answerWhenShown(std::function<void(Dialog *)> act)
{
    g_answerTries = 0;
    g_answer = [act](QWidget *modal) {
        auto *dialog = qobject_cast<Dialog *>(modal);
        if (dialog)
            act(dialog);
        return dialog != nullptr;
    };
    RT_PostCall(tryAnswer, nullptr);
}

} // namespace

class RealDialogTest : public RtTest {
protected:
    void SetUp() override
    {
        RtTest::SetUp();
        // Has to follow the base SetUp: from here on the popups open real dialogs.
        RT_SetPopupResponder(nullptr, nullptr);
    }
    void TearDown() override
    {
        // An answer that was not used may refer to locals of the finished test, so it must not be
        // called any more.
        g_answer = nullptr;
        RtTest::TearDown();
    }
};

TEST_F(RealDialogTest, ConfirmAndMessageBoxes)
{
    answerWhenShown<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
    EXPECT_EQ(1, ConfirmPopup("Save New Calibrated Results", "Save?"));

    answerWhenShown<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::No)->click(); });
    EXPECT_EQ(0, ConfirmPopup("Save New Calibrated Results", "Save?"));

    // Enter takes the default answer, Escape always says no.
    const struct {
        int defaultAnswer, key, expected;
    } keys[] = {
        {1, Qt::Key_Return, 1},
        {0, Qt::Key_Return, 0},
        {1, Qt::Key_Escape, 0},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(testing::Message() << k.defaultAnswer << " " << k.key);
        answerWhenShown<QMessageBox>([&k](QMessageBox *box) {
            QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
            // The key goes to the widget that has the focus, as a real key press would, or to the
            // box if none has. sendEvent returns after the event is handled, so the event may live
            // on the stack.
            QCoreApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
        });
        EXPECT_EQ(k.expected,
                  ConfirmPopupWithDefault("Restoring Factory Calibration", "Erase?", k.defaultAnswer));
    }

    QString shown;
    answerWhenShown<QMessageBox>([&shown](QMessageBox *box) {
        // The text has to be read here, while the box exists; after the popup returns there is
        // only the copy.
        shown = box->text();
        box->accept();
    });
    EXPECT_EQ(0, MessagePopup("Concentration Error", "Value in \xB5g/L"));
    EXPECT_EQ(QString::fromUtf8("Value in µg/L"), shown);
}

TEST_F(RealDialogTest, FileDialogGivesANewName)
{
    answerWhenShown<QFileDialog>([](QFileDialog *dialog) {
        // Given without an extension, so the .csv expected below must have been added by the popup
        // function.
        dialog->selectFile(QStringLiteral("fresh"));
        // accept is protected in QFileDialog but public in QDialog. It is virtual, so
        // QFileDialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it
    });
    char chosen[512] = "";
    const int result = FileSelectPopup("c:", "*.csv", "*.*", "Select Log File", 0, 1, 1, 1, 1,
                                       chosen, sizeof chosen);
    EXPECT_EQ(VAL_NEW_FILE_SELECTED, result);
    EXPECT_EQ(dir() + "/fresh.csv", std::string(chosen));
}

/* What a screen reader finds in a real popup: an alert (Qt's dialog role
 * for a message box) named by its title, with the message among its
 * texts. */
TEST_F(RealDialogTest, PopupsAreDialogsWithReadableText)
{
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    bool messageFound = false;
    answerWhenShown<QMessageBox>([&](QMessageBox *box) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
        // Without an interface the role stays NoRole and the checks at the end fail.
        if (iface) {
            role = iface->role();
            name = iface->text(QAccessible::Name);
            // Held in a std::function so that it can call itself through the captured reference.
            // It walks the whole tree, and the message must equal one of a node's texts exactly,
            // not just be part of it.
            std::function<void(QAccessibleInterface *)> search = [&](QAccessibleInterface *node) {
                for (auto text : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
                    messageFound = messageFound || node->text(text) == QStringLiteral("Recalibrate Sensor.");
                for (int i = 0; i < node->childCount(); i++)
                    if (QAccessibleInterface *child = node->child(i))
                        search(child);
            };
            search(iface);
        }
        // Outside the condition, so the box is closed even if nothing was found; otherwise
        // MessagePopup would not return.
        box->accept();
    });
    EXPECT_EQ(0, MessagePopup("Calibration Error", "Recalibrate Sensor."));
    EXPECT_TRUE(role == QAccessible::AlertMessage || role == QAccessible::Dialog) << role;
    EXPECT_EQ(QStringLiteral("Calibration Error"), name);
    EXPECT_TRUE(messageFound);
}
