/*
 * callback_table.h - the names under which the panel resource files find
 * the program's callbacks.
 */
#pragma once

/* Registers every callback with the run time; call before LoadPanel. */
void Sondrix_RegisterCallbacks(void);
