/*
 * rt_fault.cpp - the fault seam: a count of every serial and file call by
 * kind, and the one fault a test may arm per kind (rt_test.h). The call
 * sites in rt_serial.cpp and rt_files.cpp ask injectedFault() first and
 * fail as the real device or disk would.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"

namespace {

struct ArmedFault {
    int fault = RT_FAULT_NONE;
    unsigned from = 0;  /* first failing call, from 1 */
    unsigned times = 0; /* 0: every call from `from` on */
    long bytes = 0;
};

unsigned g_calls[RT_CALL_KINDS];
ArmedFault g_armed[RT_CALL_KINDS];
bool g_killed = false; /* a RT_FAULT_KILLED has struck: every call fails so */

bool validKind(int call) { return call >= 0 && call < RT_CALL_KINDS; }

} // namespace

int rt::injectedFault(int call, long *bytes)
{
    if (!validKind(call))
        return RT_FAULT_NONE;
    unsigned n = ++g_calls[call];
    if (g_killed)
        return RT_FAULT_KILLED;
    const ArmedFault &a = g_armed[call];
    if (a.fault == RT_FAULT_NONE || n < a.from || (a.times && n >= a.from + a.times))
        return RT_FAULT_NONE;
    g_killed = a.fault == RT_FAULT_KILLED;
    if (bytes)
        *bytes = a.bytes;
    return a.fault;
}

void rt::clearInjectedFaults()
{
    for (int i = 0; i < RT_CALL_KINDS; i++) {
        g_calls[i] = 0;
        g_armed[i] = ArmedFault();
    }
    g_killed = false;
}

int RT_TestArmFault(int call, int nth, int fault, long bytes, int times)
{
    if (!validKind(call) || nth < 1 || fault < RT_FAULT_NONE || fault > RT_FAULT_KILLED
        || bytes < 0 || times < 0)
        return RT_ERR_BAD_ARGUMENT;
    g_armed[call] = ArmedFault{fault, g_calls[call] + unsigned(nth), unsigned(times), bytes};
    return 0;
}

void RT_TestClearFaults(void) { rt::clearInjectedFaults(); }

unsigned RT_TestCallCount(int call) { return validKind(call) ? g_calls[call] : 0; }
