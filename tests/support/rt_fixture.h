/*
 * rt_fixture.h - the fixture of every test that runs the run time (panels,
 * serial ports, the application). Derive a test's fixture from RtTest, or
 * use it directly with TEST_F(RtTest, ...).
 *
 * What each test gets:
 *  - The run time, started once per process through InitCVIRTDll on the
 *    offscreen platform (QT_QPA_PLATFORM=offscreen unless the environment
 *    already names a platform).
 *  - A fresh temporary folder, dir() (in /dev/shm where the machine has
 *    it and TMPDIR names no other place), that is the working directory for
 *    the test, with XDG_CONFIG_HOME = dir()/config (the port map lives in
 *    config/sondrix/ports) and XDG_RUNTIME_DIR = dir()/runtime (the
 *    single-instance lock). So settings files, port maps and locks never
 *    meet another test's, and `ctest -j` is safe.
 *  - A popup responder (popups) installed for the whole test: no test ever
 *    blocks on a modal window. It records every popup and answers from
 *    queues: confirmations with answerConfirm(), file dialogs with
 *    answerFile(); with an empty queue a confirmation is answered No and a
 *    file dialog is cancelled. Message popups need no answer.
 *  - At the end (and at the start) RT_TestReset(): every panel discarded,
 *    timers stopped, posted calls and a pending quit dropped.
 *
 * Helpers:
 *  - copyResource("Sondrix.uir"): copies a resource file from the build's
 *    bin folder (where the build puts them beside the programs) into the
 *    working directory, where LoadPanel looks first.
 *  - copyResourceWithTimerInterval("Sondrix.uir", 20): the same, with the
 *    interval of its timer control (PANEL_TIMER unless named) replaced,
 *    so tick-counted time-outs pass quickly.
 *    copyWithTimerInterval(source, name, ms, timer) does it for any file.
 *  - copyFile(source, name): any file into the working directory.
 *  - waitUntil(condition, timeoutMs): checks the condition, sleeping until
 *    the next event (RT_WaitForNextEvent) between checks; true as soon as
 *    it holds, false at the deadline. Never a fixed sleep.
 */
#pragma once

#include "runtime/rt_test.h"
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTemporaryDir;
class QWidget;

struct RecordedPopup {
    int kind = 0; /* RT_POPUP_* */
    std::string title;
    std::string message;
    std::string defaultDirectory;
    std::string defaultFileSpec;
    int allowNewFile = 0;
    int defaultAnswer = 0; /* confirm: what Enter would answer, 1 yes / 0 no */
};

class PopupRecorder {
public:
    /* Answers for the next confirmation popups, in order: 1 yes, 0 no. */
    void answerConfirm(int yes) { answerConfirmAfter(yes, nullptr); }
    /* As answerConfirm, with what happens while the question is read
     * first (a cable pulled, a clock stepped): fn runs inside the popup. */
    void answerConfirmAfter(int yes, std::function<void()> fn)
    {
        m_confirms.push_back(yes);
        m_whileAsked.push_back(std::move(fn));
    }
    /* Answer for the next file dialog: VAL_*_FILE_SELECTED and a path
     * (absolute, or a bare name in the dialog's start directory). */
    void answerFile(int result, const std::string &path) { m_files.push_back({result, path}); }

    const std::vector<RecordedPopup> &all() const { return m_popups; }
    int count(int kind) const;
    /* The last popup of that kind; a default one when there was none. */
    RecordedPopup last(int kind) const;
    void clear();

    void install();

private:
    static void respond(const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data);

    struct FileAnswer {
        int result;
        std::string path;
    };
    std::vector<RecordedPopup> m_popups;
    std::deque<int> m_confirms;
    std::deque<std::function<void()>> m_whileAsked; /* one for each of m_confirms */
    std::deque<FileAnswer> m_files;
};

class RtTest : public ::testing::Test {
protected:
    RtTest();
    ~RtTest() override;
    void SetUp() override;
    void TearDown() override;

    /* The test's working directory, and a path inside it. */
    const std::string &dir() const { return m_dir; }
    std::string path(const std::string &name) const { return m_dir + "/" + name; }
    std::string configDir() const { return m_dir + "/config"; }
    std::string runtimeDir() const { return m_dir + "/runtime"; }
    /* Where the build puts the resource files. */
    static std::string resourceDir();

    bool copyResource(const std::string &name);
    bool copyResourceWithTimerInterval(const std::string &name, int intervalMs,
                                       const std::string &timerName = "PANEL_TIMER");
    /* The same from any resource file (a test's own fixture). */
    bool copyWithTimerInterval(const std::string &source, const std::string &name, int intervalMs,
                               const std::string &timerName);
    bool copyFile(const std::string &source, const std::string &name);
    /* Writes text into a file of the working directory. */
    bool writeFile(const std::string &name, const std::string &text);

    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
    /* Whether the window on the screen holds what a whole fresh paint of
     * it shows: false when a partial repaint (or a blit) left something
     * out. The screen changes when the loop goes to sleep, so wait on it. */
    static bool screenShowsFreshPaint(QWidget *window);

    PopupRecorder popups;

private:
    std::unique_ptr<QTemporaryDir> m_temp;
    std::string m_dir;
    std::string m_previousDir;
};
