/*
 * baud_rate_dialog.h - changing the sensor's serial speed from the
 * connection panel: the dialog that offers the five rates and the change
 * that tells the sensor and finds it again at the new rate.
 */
#pragma once

#include <stdbool.h>

/* The whole change, run from the connection panel's button. */
void Sondrix_MainTabSetNewBaudRateButtonHandler(void);

/* Shows the dialog with the current rate ticked (none when it is not one
 * of the five) and returns when it is closed: 0, or -1 when the panel
 * cannot be loaded (the selection is then left as it was). */
int SetNewBaudRateMain(int currentRate);
/* True while the dialog is shown. */
bool Sondrix_BaudRateDialogIsOpen(void);
/* The rate the last dialog handed back; the opening rate after Cancel. */
int NewBaudRateSelctedByUser(void);

int SetNewRateButtonCallBack(int panel, int control, int event, void *callbackData,
                             int eventData1, int eventData2);
int CancelSetNewRateButtonCallBack(int panel, int control, int event, void *callbackData,
                                   int eventData1, int eventData2);
int BaudRate9600CheckboxCallBack(int panel, int control, int event, void *callbackData,
                                 int eventData1, int eventData2);
int BaudRate14400CheckboxCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2);
int BaudRate19200CheckboxCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2);
int BaudRate38400CheckboxCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2);
int BaudRate57600CheckboxCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2);
