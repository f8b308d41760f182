/*
 * bench_clock.h - the clocks and the report line that the bench and its
 * floor program share, so that a figure and its floor are taken alike.
 */
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_CALLGRIND_DUMP(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define BENCH_CALLGRIND_DUMP(name) ((void)(name))
#endif

/* The moment a parent spawned this process, on the monotonic clock, is
 * passed in this variable: start-up is counted from before the exec, so
 * that loading and relocating the shared libraries is in it. */
#define BENCH_SPAWNED_AT_VARIABLE "SONDRIX_BENCH_SPAWNED_AT"

static inline double BenchClockSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

static inline double BenchMonotonicSeconds() { return BenchClockSeconds(CLOCK_MONOTONIC); }

/* CPU of every thread of this process, to the nanosecond: a tenth of a
 * percent of a core over 20 s is only 20 ms, two of /proc's ticks. */
static inline double BenchProcessCpuSeconds() { return BenchClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

static inline void BenchReport(const char *name, double value, const char *unit)
{
    printf("%s: %.3f %s\n", name, value, unit);
    fflush(stdout);
}

/* A "Vm...:" figure of /proc/self/status, in KiB (-1 when unreadable). */
static inline long BenchStatusKiB(const char *field)
{
    FILE *status = fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    const size_t length = strlen(field);
    long kib = -1;
    while (fgets(line, sizeof line, status) != nullptr)
        if (strncmp(line, field, length) == 0)
            kib = strtol(line + length, nullptr, 10);
    fclose(status);
    return kib;
}

static inline long BenchResidentKiB() { return BenchStatusKiB("VmRSS:"); }

/* The time since the parent spawned this process and the memory resident
 * now, as "<prefix>_to_window" and "<prefix>_resident". Under callgrind
 * the instructions so far are dumped here too (bench/startup-callgrind);
 * elsewhere that costs a few instructions. */
static inline void BenchReportStartUp(const char *prefix)
{
    BENCH_CALLGRIND_DUMP(prefix);
    const char *spawned = getenv(BENCH_SPAWNED_AT_VARIABLE);
    char name[128];
    if (spawned != nullptr) {
        snprintf(name, sizeof name, "%s_to_window", prefix);
        BenchReport(name, (BenchMonotonicSeconds() - atof(spawned)) * 1000.0, "ms");
    }
    snprintf(name, sizeof name, "%s_resident", prefix);
    BenchReport(name, BenchResidentKiB() / 1024.0, "MB");
}
