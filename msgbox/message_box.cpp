/*
 * message_box.cpp - the OK/Cancel message box.
 *
 * The window's close item is Cancel, the answer that starts nothing.
 */
#include "msgbox/message_box.h"

#include "MessageBox_uir.h"
#include "runtime/runtime.h"

// Keeps the answer outside the panel, so it can still be read once the box is discarded.
// MessageBoxMain fills the panel and stays in RunUserInterface until a button's callback stores an
// answer and ends that loop. Callers ask for the answer after MessageBoxMain returns and before
// the next box, which overwrites it.
static unsigned char gMsgBoxAnswer = 0;

int MessageBoxMain(const char *title, const char *message)
{
    int panel = LoadPanel(0, "MessageBox.uir", MSGBOX_PANEL);
    if (panel < 0)
        return -1;
    DisplayPanel(panel);
    SetPanelAttributeText(panel, ATTR_TITLE, title != nullptr ? title : "");
    SetCtrlVal(panel, MSGBOX_MESSAGE, message != nullptr ? message : "");
    gMsgBoxAnswer = 1;
    RunUserInterface();
    DiscardPanel(panel);
    return 0;
}

int DidUserClickOkToCloseMsgBox(void)
{
    return gMsgBoxAnswer;
}

static int AnswerAndClose(int event, unsigned char answer)
{
    // Any other event leaves the box open and the answer as it was.
    if (event == EVENT_COMMIT) {
        gMsgBoxAnswer = answer;
        // The 0 is no answer: MessageBoxMain ignores what RunUserInterface returns.
        QuitUserInterface(0);
    }
    return 0;
}

int MessageOkCallback(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    return AnswerAndClose(event, 1);
}

int MessageCancelCallback(int panel, int control, int event, void *callbackData, int eventData1,
                          int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    return AnswerAndClose(event, 0);
}
