/*
 * link_layer.h - command frames to the sensor and reply lines from it.
 *
 * A frame is the command character, its parameter text, "!" and CR LF
 * (the raw-text codes: the text and CR LF only). Replies are assembled one
 * line at a time into a single packet buffer; the pointer handed upward
 * stays valid until an assembler starts the next packet.
 */
#pragma once

enum {
    HOST_TX_QUEUE_SIZE = 400,
    HOST_COMMAND_FRAME_SIZE = 512,
    HOST_RX_PACKET_LIMIT = 298,   /* a packet reaching this length is dropped */
    HOST_RAW_TEXT_COMMAND = 250,       /* the code the host sends raw text with */
    HOST_RAW_TEXT_COMMAND_LAST = 252,  /* the codes up to this one send raw text too */
};

void HOST_DEV_COMM_Init(void);
void HOST_DEV_COMM_Shutdown(void);

/* Builds one frame into the transmit queue; does not transmit. With
 * length 0 parameters may be null. */
void HOST_DEV_COMM_BuildAndSendReqCommand(unsigned char command, const char *parameters,
                                          unsigned char length);
/* Hands the queue to the serial channel and transmits. */
void HOST_DEV_COMM_SendDataInTXQueue(void);

/* 1 when a packet has just completed, 0 when the bytes ran out first. */
int HOST_DEV_COMM_BuildRXPacket(void);
/* As above for a port at a speed that may be wrong: only letters and
 * digits start a packet, bytes with the high bit set are counted, and -1
 * is returned once there have been 11 or more since the last reset. */
int HOST_DEV_COMM_BuildInitialRXPacket(void);
/* The completed packet's text (marked handed over), or null. */
char *HOST_DEV_COMM_ProcessRXPacket(void);
/* Discards every byte waiting in the serial receive ring. */
void HOST_DEV_COMM_EmptyRXBuffer(void);
/* Drops the line being assembled and every received byte not yet taken,
 * so that the next packet is made only of bytes that arrive from now on.
 * A packet already handed over stays readable until the next one starts. */
void HOST_DEV_COMM_DiscardReceivedInput(void);
/* Starts the high-bit byte count again. */
void HOST_DEV_COMM_InitialRxBufInit(void);

/* What the assemblers drop. A line that stood silent longer than
 * HOST_DEV_COMM_SilenceBoundMs before its next byte is noise: it goes, and
 * so does junk that waited for a start character before such a silence; a
 * line that arrives in pieces within the bound is kept. An over-long line
 * goes whole, up to its line end. After a lone line end the text up to the
 * next line end goes. Each dropped byte is counted. */
/* Received bytes the assemblers dropped since HOST_DEV_COMM_Init or the
 * last HOST_DEV_COMM_ClearDroppedByteCount. */
unsigned long HOST_DEV_COMM_DroppedByteCount(void);
void HOST_DEV_COMM_ClearDroppedByteCount(void);
/* The silence that ends a line, in milliseconds, for the open port's speed. */
int HOST_DEV_COMM_SilenceBoundMs(void);
/* 1 when the packet last completed (the text HOST_DEV_COMM_ProcessRXPacket
 * hands out) lost anything on its way: junk stood before its first
 * character on the same line (blanks aside), a NUL cut its text, or a
 * byte was not stored. Such a text is no reading, count or identity;
 * for matching a reply it is a packet as any other. Valid until the next
 * packet starts, so a caller of the retry pattern may ask it right after
 * the pattern returned its reply. */
int HOST_DEV_COMM_RxPacketIsMarked(void);
/* 1 while a line has begun and not yet completed. */
int HOST_DEV_COMM_IsLineArriving(void);
/* 1 when packet is exactly the last frame queued, without its line end:
 * a line that echoes the command back. */
int HOST_DEV_COMM_IsEchoOfLastCommand(const char *packet);

/* Copies exactly n bytes (a NUL does not stop it), writes a NUL after them
 * and returns the address of that NUL. */
char *GEN_UTIL_StrnCpy(char *dst, const char *src, int n);
