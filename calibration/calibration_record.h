/*
 * calibration_record.h - the record of every calibration,
 * "Sondrix_Calibrations.csv" in the data folder (the working directory,
 * beside the settings file): one row per finished calibration, factory
 * restore and restore of a previous calibration, appended whole and never
 * rewritten. Comma-separated with a header row, UTF-8, LF line ends,
 * times in ISO 8601 (local time).
 *
 * Results: 1 for success, -1 for failure.
 */
#pragma once

#include "calibration/calibration_stats.h"

#define CALIB_RECORD_FILE_NAME "Sondrix_Calibrations.csv"

/* How a calibration ended; each has its word in the record. */
typedef enum {
    CALIB_OUTCOME_SAVED_CONFIRMED,           /* "saved and confirmed" */
    CALIB_OUTCOME_SAVED_UNCONFIRMED,         /* "saved but not confirmed" */
    CALIB_OUTCOME_DECLINED,                  /* "declined" */
    CALIB_OUTCOME_TOO_LOW,                   /* "too low" */
    CALIB_OUTCOME_CANCELLED,                 /* "cancelled" */
    CALIB_OUTCOME_FACTORY_RESTORED,          /* "factory restored" */
    CALIB_OUTCOME_FACTORY_UNCONFIRMED,       /* "factory restore not confirmed" */
    CALIB_OUTCOME_TOO_FEW_READINGS,          /* "too few readings" */
    CALIB_OUTCOME_LINK_LOST,                 /* "link lost" */
    CALIB_OUTCOME_CONCENTRATION_TOO_LARGE,   /* "concentration too large" */
    CALIB_OUTCOME_PREVIOUS_RESTORED,         /* "previous restored" */
    CALIB_OUTCOME_PREVIOUS_UNCONFIRMED,      /* "previous restored but not confirmed" */
} CalibOutcome;

/* One row. Texts are the sensor's (Latin-1) or the program's; null or
 * empty leaves a field empty, and so does a null phase or an unknown
 * value. */
typedef struct {
    double secondsSince1900;      /* when it ended, local time */
    const char *serialNumber;
    const char *productId;
    const char *unit;
    const char *concentration;    /* of the standard, as typed */
    const CalibPhaseStats *blank;
    const CalibPhaseStats *standard;
    bool beforeKnown;             /* the sensor's calibration before, from 'C' */
    float beforeOffset;
    float beforeCoefficient;
    const char *newOffset;        /* as written ("%1.3f"), or as read back */
    const char *newCoefficient;
    CalibOutcome outcome;
} CalibRecordRow;

/* Appends one row (and the header row first when the file is new or
 * empty) in one write, completing a write that stopped part-way; a row
 * left unfinished by an earlier failure is closed with a line end first,
 * so that it never runs into this one. -1 with the reason in `reason`
 * (bounded) when the row did not reach the file whole. */
int Sondrix_CalibRecordAppend(const CalibRecordRow *row, char *reason, int reasonSize);

/* The calibration that was on the sensor with this serial number before
 * the last one written to it (a save, a factory restore or a restore of a
 * previous calibration), as the record holds it: its offset and
 * coefficient texts and the time of that write (ISO 8601), all bounded.
 * 1 when the record has one, -1 otherwise. Rows that are not whole are
 * skipped. */
int Sondrix_CalibRecordFindPrevious(const char *serialNumber, char *offset, int offsetSize,
                                    char *coefficient, int coefficientSize, char *when, int whenSize);
