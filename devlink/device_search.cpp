/*
 * device_search.cpp - the search for the sensor, its identity items, and
 * the re-finding after a baud-rate change.
 *
 * Both scans walk the same candidates (saved port at the first rate, every
 * rate on the saved port, then ports 1 to 50 at every rate); they differ
 * only in how one port at one rate is probed.
 */
#include "devlink/device_search.h"

#include <stdio.h>
#include <string.h>

#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "devlink/serial_channel.h"
#include "settings/settings_file.h"

/* A reply line has at most 297 characters, so no item is longer. */
static char gCommDeviceInfo[COMM_DEVICE_INFO_ITEMS][HOST_RX_PACKET_LIMIT];

enum { MICRO_SIGN = 0xB5 };  /* Windows Latin-1 */

/* How one port at one rate is probed. */
typedef struct {
    int timeout;              /* ticks per 'I' */
    int probes;               /* at most, each only while no quit request stands */
    bool resetHighBitCount;   /* before every probe */
    bool giveUpRateOnFailure; /* a time-out or the wrong speed ends the rate at once */
} ProbeRules;

static const ProbeRules kSearchProbes = {5, 3, true, true};
static const ProbeRules kRefindProbes = {10, 2, false, false};

enum TryResult { TRY_FOUND, TRY_NOT_FOUND, TRY_NO_PORT };

/* Who watches the search, how far it has come, and whether the operator
 * asked it to stop. */
static SearchProgressHook gProgressHook = nullptr;
static int gTriesMade = 0;
static int gTriesInAll = 0;
static bool gStopRequested = false;
static bool gTakingSensor = false; /* a sensor answered: the stop comes too late */

void Sondrix_Comm_SetSearchProgressHook(SearchProgressHook hook)
{
    gProgressHook = hook;
}

void Sondrix_Comm_StopSearch(void)
{
    if (gTakingSensor)
        return;
    gStopRequested = true;
    Sondrix_Comm_ReqToCancelCurCommSession(); /* the probe under way ends at once */
}

/* A quit, or the operator's stop, ends the search before its next probe. */
static bool SearchMustEnd(void)
{
    return Sondrix_Comm_IsQuitRequested() || gStopRequested;
}

/* Tries that will not be made (the rest of a port that does not exist)
 * count as made. */
static void CountTries(int skipped)
{
    gTriesMade += skipped;
}

static void ReportTry(int port, int rate)
{
    ++gTriesMade;
    if (gProgressHook != nullptr)
        gProgressHook(port, rate, gTriesMade, gTriesInAll);
}

/* The storage of item 1..8. */
static char *ItemText(int item)
{
    return gCommDeviceInfo[item - 1];
}

void Sondrix_Comm_ClearDeviceInfo(void)
{
    for (int item = 1; item <= COMM_DEVICE_INFO_ITEMS; ++item)
        ItemText(item)[0] = '\0';
}

int Sondrix_Comm_GetConnectedDeviceInfo(int item, char **text)
{
    if (item < 1 || item > COMM_DEVICE_INFO_ITEMS)
        return -1;
    char *value = ItemText(item);
    if (value[0] == '\0') {
        if (text)
            *text = nullptr;
        return -1;
    }
    if (text)
        *text = value;
    return 1;
}

/* Where item starts in the line (fields separated by a comma and one
 * blank) and how long it is; false when the line does not reach it. */
static bool FindIdentityItem(const char *line, int item, size_t *start, size_t *n)
{
    const size_t length = strlen(line);
    size_t at = 0;
    for (int current = 1;; ++current) {
        if (at >= length)
            return false;
        const char *comma = strchr(line + at, ',');
        const size_t end = comma ? (size_t)(comma - line) : length;
        if (current == item) {
            *start = at;
            *n = end - at;
            return true;
        }
        at = end + 2;
    }
}

void Sondrix_Comm_IdentityItemOf(const char *line, int item, char *out, int size)
{
    if (out == nullptr || size <= 0)
        return;
    out[0] = '\0';
    size_t start = 0, n = 0;
    if (line == nullptr || !FindIdentityItem(line, item, &start, &n))
        return;
    if (n > (size_t)size - 1)
        n = (size_t)size - 1;
    GEN_UTIL_StrnCpy(out, line + start, (int)n);
}

/* Items 1..7 from the identity line, each cut to 297 characters. */
void Sondrix_Comm_SplitIdentity(const char *line)
{
    for (int item = 1; item < IDENTITY_BAUD_RATE; ++item)
        Sondrix_Comm_IdentityItemOf(line, item, ItemText(item), HOST_RX_PACKET_LIMIT);
    char *unit = ItemText(IDENTITY_UNIT);
    if (unit[0] == 'u')
        unit[0] = (char)MICRO_SIGN;
}

void Sondrix_Comm_SetDeviceConnected(const char *reply)
{
    gCommDeviceConnected = 1;
    HOST_DEV_COMM_ClearDroppedByteCount();  /* the noise of the search was no sensor's */
    Sondrix_Info_SaveItemValue(INFO_BAUD_RATE, gCommBaudRate, nullptr);
    Sondrix_Info_SaveItemValue(INFO_COM_PORT, gCommPortNumber, nullptr);
    snprintf(ItemText(IDENTITY_BAUD_RATE), HOST_RX_PACKET_LIMIT, "%d", gCommBaudRate);
    Sondrix_Comm_SplitIdentity(reply ? reply : "");

    /* Unconfirmed, the connection goes on: the mode it asks for next
     * ('M') shows what the sensor really does. */
    (void)Sondrix_Comm_Exchange(SONDRIX_CMD_POLLING, nullptr, nullptr, 0, COMM_REPLY_POLLING,
                                Sondrix_Comm_IsQuitRequested);
    Sondrix_Comm_GoIntoVantrelAppMode();
}

/* One 'I' on the open port. Complete lines already received are dropped
 * first; the link is not connected, so the initial wait answers. */
static int Probe(const ProbeRules *rules, char **reply)
{
    Sondrix_Comm_EmptyRXBuffer();
    if (rules->resetHighBitCount)
        HOST_DEV_COMM_InitialRxBufInit();
    return Sondrix_Comm_SendToDeviceAndWaitForRespond(SONDRIX_CMD_IDENTITY, nullptr, 0, reply,
                                                      SONDRIX_IDENTITY_PREFIX, rules->timeout);
}

/* gCommPortNumber at rate. The port stays open when the sensor is found,
 * and reply (COMM_REPLY_SIZE bytes) holds its identity line. */
static TryResult TryPortAtRate(const ProbeRules *rules, int rate, char *reply)
{
    gCommBaudRate = rate;
    if (SerialCom_Open(gCommPortNumber, gCommBaudRate) != 1)
        return TRY_NO_PORT;
    for (int probe = 0; probe < rules->probes && !SearchMustEnd(); ++probe) {
        char *text = nullptr;
        int result = Probe(rules, &text);
        /* A line the link layer cut is no identity. */
        if (result == 1 && text && HOST_DEV_COMM_RxPacketIsMarked() != 1) {
            snprintf(reply, COMM_REPLY_SIZE, "%s", text);
            return TRY_FOUND;
        }
        if (result == -1 && rules->giveUpRateOnFailure)
            break;
    }
    SerialCom_Close();
    return TRY_NOT_FOUND;
}

/* A try of the scan, told to its watcher first. */
static TryResult TryCounted(const ProbeRules *rules, int rate, char *reply)
{
    ReportTry(gCommPortNumber, rate);
    return TryPortAtRate(rules, rate, reply);
}

static int Found(const char *reply)
{
    gTakingSensor = true;
    Sondrix_Comm_SetDeviceConnected(reply);
    gTakingSensor = false;
    return 1;
}

/* The scan's walk; -1 when nothing answered or it had to end. */
static int Walk(const ProbeRules *rules, int firstRate, bool savedPortKnown, int savedPort)
{
    char reply[COMM_REPLY_SIZE] = "";
    if (savedPortKnown) {
        gCommPortNumber = savedPort;
        TryResult result = TryCounted(rules, firstRate, reply);
        if (result == TRY_FOUND)
            return Found(reply);
        for (int rate : kCommBaudRates) {
            if (result == TRY_NO_PORT) { /* the saved port went away: full scan */
                CountTries(COMM_BAUD_RATE_COUNT);
                break;
            }
            if (SearchMustEnd())
                return -1;
            result = TryCounted(rules, rate, reply);
            if (result == TRY_FOUND)
                return Found(reply);
        }
    }
    for (gCommPortNumber = COMM_FIRST_PORT; gCommPortNumber <= COMM_LAST_PORT; ++gCommPortNumber) {
        for (int tried = 0; tried < COMM_BAUD_RATE_COUNT; ++tried) {
            if (SearchMustEnd())
                return -1;
            TryResult result = TryCounted(rules, kCommBaudRates[tried], reply);
            if (result == TRY_FOUND)
                return Found(reply);
            if (result == TRY_NO_PORT) {
                CountTries(COMM_BAUD_RATE_COUNT - tried - 1);
                break;
            }
        }
    }
    return -1;
}

static int Scan(const ProbeRules *rules, int firstRate)
{
    int savedPort = 0;
    const bool savedPortKnown = Sondrix_Info_GetItemValue(INFO_COM_PORT, &savedPort, nullptr) == 1;
    gTriesMade = 0;
    gTriesInAll = (savedPortKnown ? 1 + COMM_BAUD_RATE_COUNT : 0) +
                  (COMM_LAST_PORT - COMM_FIRST_PORT + 1) * COMM_BAUD_RATE_COUNT;
    gStopRequested = false;
    const int result = Walk(rules, firstRate, savedPortKnown, savedPort);
    if (gStopRequested) { /* a sensor that answered even so is taken */
        gStopRequested = false;
        Sondrix_Comm_ReqToClearCommCancelation();
    }
    return result;
}

int Sondrix_Comm_CommunicateWith_SondrixDevice(void)
{
    if (gCommDeviceConnected == 1)
        return 1;
    Sondrix_Comm_ClearLinkLost();
    HOST_DEV_COMM_EmptyRXBuffer();
    int savedRate = 0;
    gCommBaudRate = Sondrix_Info_GetItemValue(INFO_BAUD_RATE, &savedRate, nullptr) == 1
                        ? savedRate
                        : COMM_DEFAULT_BAUD_RATE;
    return Scan(&kSearchProbes, gCommBaudRate);
}

int Sondrix_Comm_ProbeForIdentity(int port, int rate, char *reply)
{
    Sondrix_Comm_ClearLinkLost();
    gCommPortNumber = port;
    switch (TryPortAtRate(&kSearchProbes, rate, reply)) {
    case TRY_FOUND:
        return 1;
    case TRY_NOT_FOUND:
        return 0;
    default:
        return -1;
    }
}

int Sondrix_Comm_ChangeBaudRate(int panel, int newRate)
{
    (void)panel;
    if (gCommDeviceConnected == 1)
        Sondrix_Comm_ExitVantrelAppMode();
    HOST_DEV_COMM_Shutdown();
    Sondrix_Comm_Init();  /* requests cleared, not connected, link reset */
    Sondrix_Comm_ClearDeviceInfo();
    gCommAppMode = false;
    gCommBaudRate = newRate;
    return Scan(&kRefindProbes, newRate);
}
