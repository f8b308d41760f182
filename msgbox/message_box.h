/*
 * message_box.h - a modal OK/Cancel prompt with a caller-given title and
 * message, and the answer it keeps.
 */
#pragma once

/* Shows the box and returns once the operator answered: 0, or -1 when the
 * panel cannot be loaded (the kept answer is then unchanged). */
int MessageBoxMain(const char *title, const char *message);
/* 1 when OK closed the last box, 0 for Cancel (0 before any box). */
int DidUserClickOkToCloseMsgBox(void);

int MessageOkCallback(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2);
int MessageCancelCallback(int panel, int control, int event, void *callbackData, int eventData1,
                          int eventData2);
