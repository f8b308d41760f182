/*
 * port_access_help.h - after a search that found no sensor, telling the
 * operator which serial ports could not even be opened, and why.
 */
#pragma once

/* One popup naming every port of the search the run time could not open
 * because this user lacks permission or another program holds it, with
 * how to fix each cause. Nothing when there is none, and nothing while
 * the program is quitting. */
void Sondrix_MainTabExplainUnopenedPorts(void);
/* After "Failed to connect to a SONDRIX." in text (size bytes, cut to
 * fit): what the search tried and found on the way: the ports that
 * opened and gave no answer, those that could not be opened and why, the
 * port map's entries that name a device that is not there, and how many
 * numbers have no port. */
void Sondrix_MainTabDescribeFailedSearch(char *text, int size);
