/*
 * sondrix_main.h - the program's entry point and the owner of the main
 * window: start-up, the event loop, quitting and shutdown.
 */
#pragma once

/* The whole run: start-up, event loop, shutdown. Returns the process exit
 * status: 0 after a normal run and when another instance is already
 * running; -1 when the run time, the duplicate check or the main panel
 * fails. */
int Sondrix_Main(int argc, char **argv);

/* The three stages of Sondrix_Main, for tests that drive a running window.
 * Sondrix_StartUp returns 1 when the window is up and the loop may run,
 * otherwise the exit status (0 or -1) to end with. */
int Sondrix_StartUp(int argc, char **argv);
void Sondrix_RunMainLoop(void);
int Sondrix_ShutDown(void);

int QuitCallback(int panel, int control, int event, void *callbackData, int eventData1,
                 int eventData2);
void MenuBarFileExitCallBack(int menuBar, int menuItem, void *callbackData, int panel);
