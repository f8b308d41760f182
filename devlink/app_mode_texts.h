/*
 * Built-in values of the three app-mode handshake texts.
 *
 * The host reads its handshake texts from optional lines of the settings
 * file and falls back to these values; the simulated sensor expects the same
 * values unless it is told otherwise. Opening text: 15 letters; entry and
 * exit texts: 10 letters each.
 */
#pragma once

#define APP_MODE_OPENING_TEXT_DEFAULT "VANTRELHOSTLINK"
#define APP_MODE_ENTRY_TEXT_DEFAULT   "ENTERAPPMD"
#define APP_MODE_EXIT_TEXT_DEFAULT    "LEAVEAPPMD"

#define APP_MODE_OPENING_TEXT_LENGTH 15
#define APP_MODE_ENTRY_TEXT_LENGTH   10
#define APP_MODE_EXIT_TEXT_LENGTH    10
