/*
 * idle_callbacks.h - callbacks the panels may attach that have nothing to
 * do in this program; they accept every event and return 0.
 */
#pragma once

int DataTableCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2);
int BaudRateRingCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);
int SaveNewCalibValueCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2);
int SyncDeviceTimeCallBack(int panel, int control, int event, void *callbackData,
                           int eventData1, int eventData2);
int SerialCommunicationDisconnectedCallBack(int panel, int control, int event,
                                            void *callbackData, int eventData1, int eventData2);
