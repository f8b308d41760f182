/*
 * bench_figures.h - the figures of the bench, one family a file: the
 * link (bench_link.cpp), the main page's display (bench_display.cpp),
 * calibration (bench_calibration.cpp), logs and result files
 * (bench_files.cpp), the data pages (bench_datapages.cpp), looking into
 * the data on the graph (bench_explore.cpp) and the
 * figures against their floor in alternating pairs (bench_pairs.cpp).
 * Each prints its "name: value unit" lines.
 */
#pragma once

#include <QString>

namespace bench {

/* The link: the idle program, waits, exchanges, the stream at wire rate,
 * connect and search, the baud change, the reconnect after a pulled
 * cable. */
void BenchIdleProgram(const QString &binDir);
void BenchSilentWait();
void BenchRoundTrip();
void BenchWireRateStream();
void BenchConnectSaved();
void BenchFullSearch();
void BenchBaudChange();
void BenchReconnect(const char *suffix);

/* The main page showing a stream of 32 readings a second for `seconds`,
 * figures named with `suffix`; the same for 10 s; the quit under a flood. */
void StreamDisplay(double seconds, const char *suffix, bool countPaints);
void BenchStreamDisplay();
void BenchQuitUnderFlood();

void BenchCalibration(const QString &binDir);

/* Result files opened, logging on the graph page, and a day of streaming
 * (`total` readings; 0 for a whole day). */
void BenchOpenResultFile();
void BenchLoggingCpu();
void BenchDayOfStreaming(long total);

/* The live pages: CPU at one reading a second (graphOnly: the graph views
 * alone), under a flood, the stamps through bad lines and a stall, and a
 * reading's cost against the records kept. */
void BenchDataPagesCpu(const QString &binDir, bool graphOnly);
void BenchDataPagesFlood(const QString &binDir);
void BenchDataPagesStamps(const QString &binDir);
void BenchReadingCost();

/* Zoom, pan and cursor frames with a day of records and a million-line
 * file, a stretch's figures over a day, and a live reading's cost while
 * the graph follows, fits, or fits with a cursor. Meant for Xvfb. */
void BenchExplore();

/* "pairs FIGURE [PAIRS] [SECONDS]", and the program's side of one pair;
 * RunPairChild is false when the figure is unknown. */
int BenchPairs(int argc, char **argv);
bool RunPairChild(const char *figure, double seconds);

} // namespace bench
