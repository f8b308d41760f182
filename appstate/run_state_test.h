/*
 * run_state_test.h - the run state's seam for tests of the pages without a
 * sensor, as runtime/rt_test.h is the run time's. Nothing in the program
 * calls it.
 */
#pragma once

/* The run as on data page `page` with a sensor connected: the test feeds
 * the readings itself. */
void RunState_TestHoldDataPages(int page);
