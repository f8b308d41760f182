/*
 * serial_channel.h - the serial port channel: one COM port at a time, a
 * receive ring filled by the port's receive callback and a transmit ring
 * written to the port in blocks. It moves bytes and knows nothing of
 * frames or commands.
 */
#pragma once

enum {
    SERIAL_RING_SIZE = 2000,  /* both rings; the index after 1999 is 0 */
    SERIAL_CHUNK_SIZE = 100,  /* largest block read from or written to the port at once */
};

/* Indices to 0, no port open, port number 1; the port itself is not touched. */
void SerialCom_Init(void);
/* Opens "COM<port>" at baud, 8N1, and installs the receive callback.
 * 1 when open, -1 when the run time refused (nothing changes then). */
int SerialCom_Open(int port, int baud);
/* Closes the open port and empties both rings; nothing when none is open. */
void SerialCom_Close(void);
/* The receive callback the run time calls during event processing. */
void SerialCom_Callback(int port, int eventMask, void *callbackData);

/* Drops every received byte not yet taken: the port's input queue and the
 * receive ring. Nothing when no port is open. */
void SerialCom_DiscardReceived(void);
/* Received bytes waiting in the ring. */
int SerialCom_GetRxCount(void);
/* 1 once after the ring overflowed (unread bytes were lost just before
 * the next byte SerialCom_GetChar hands out), then 0 until it overflows
 * again. */
int SerialCom_TakeRxOverflow(void);

/* Milliseconds the line stood silent before the next byte SerialCom_GetChar
 * hands out, as far as the run time saw it: the silence that preceded its
 * delivery when it starts one, 0 within a delivery, and the silence since
 * the last byte when the ring is empty. */
int SerialCom_QuietBeforeNextMs(void);
/* 1 when a CR or LF waits among the received bytes not yet taken. */
int SerialCom_RxHoldsLineEnd(void);
/* The speed the open port was set to (0 when none is open). */
int SerialCom_GetBaudRate(void);

/* 1 with the oldest unread byte in *out, -1 when the ring is empty. */
int SerialCom_GetChar(unsigned char *out);
/* Appends the low byte of ch to the transmit ring; always 1. */
int SerialCom_PutChar(int ch);
/* Writes every pending transmit byte to the open port. */
void SerialCom_TransmitBuffer(void);

/* 1 while a port is open (as far as the channel knows). */
int SerialCom_IsPortOpen(void);
/* 1 when the open port's device went away (hang-up, pulled adapter); the
 * channel still counts it open until SerialCom_Close. */
int SerialCom_IsPortLost(void);

/* Seam: the run-time calls the channel makes. Tests put a scripted port in
 * place to watch block sizes and overflow; null restores the run time. */
typedef struct {
    int (*openComConfig)(int port, const char *deviceName, long baudRate, int parity,
                         int dataBits, int stopBits, int inputQueueSize, int outputQueueSize);
    int (*installComCallback)(int port, int eventMask, int notifyCount, int eventCharacter,
                              void (*callback)(int port, int eventMask, void *callbackData),
                              void *callbackData);
    int (*getInQLen)(int port);
    int (*comRd)(int port, char *buffer, int count);
    int (*comWrt)(int port, const char *buffer, int count);
    int (*flushInQ)(int port);
    int (*flushOutQ)(int port);
    int (*closeCom)(int port);
    int (*comPortLost)(int port);  /* may be null: the port never goes away */
    int (*comQuietMs)(int port);   /* may be null: no silence is ever seen */
} SerialComPortOps;
void SerialCom_SetPortOps(const SerialComPortOps *ops);
