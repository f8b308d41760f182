/*
 * calibration_record.h - the record of every calibration,
 * "Sondrix_Calibrations.csv" in the data folder (the working directory,
 * beside the settings file): one row per finished calibration, factory
 * restore and restore of a previous calibration, appended whole and never
 * rewritten. Comma-separated with a header row, UTF-8, times in ISO 8601
 * (local time). A new file gets LF line ends; a file saved with CR LF (by
 * a spreadsheet) is read alike and appended to with CR LF.
 *
 * It is written ahead, as a write-ahead log is: before anything is
 * written into the sensor, a "writing" row with the values before and
 * the values to be written is made durable; the outcome row follows.
 * A "writing" row with no outcome after it means the sensor may hold
 * either calibration.
 *
 * Results: 1 for success, -1 for failure.
 */
#pragma once

#include "calibration/calibration_stats.h"
#include "calibration/calibration_values.h"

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
    CALIB_OUTCOME_WRITING,                   /* "writing": the write is under way */
    CALIB_OUTCOME_RECORD_DAMAGED,            /* "refused: record damaged" */
    CALIB_OUTCOME_NO_CALIBRATION_MODE,       /* "calibration mode not entered" */
    CALIB_OUTCOME_COUNT
} CalibOutcome;

/* What a measuring phase read as, kept in the record. */
typedef enum { CALIB_VERDICT_NONE, CALIB_VERDICT_STABLE, CALIB_VERDICT_SETTLING } CalibVerdict;

/* One row. Texts are the sensor's (Latin-1) or the program's; null or
 * empty leaves a field empty, and so does a null phase or an unknown
 * value. */
typedef struct {
    double secondsSince1900;      /* when it was written, local time */
    const char *serialNumber;
    const char *productId;
    const char *unit;
    const char *concentration;    /* of the standard, as typed */
    const CalibPhaseStats *blank;
    const CalibPhaseStats *standard;
    CalibVerdict blankVerdict;
    CalibVerdict standardVerdict;
    bool beforeKnown;             /* the sensor's calibration before, from 'C' */
    float beforeOffset;
    float beforeCoefficient;
    const char *newOffset;        /* as written ("%1.3f"), or as read back */
    const char *newCoefficient;
    CalibOutcome outcome;
} CalibRecordRow;

/* The record's word for an outcome ("" for none). */
const char *Sondrix_CalibRecordOutcomeWord(CalibOutcome outcome);

/* The record's full path, bounded; false when the working directory is
 * not known. */
bool Sondrix_CalibRecordPath(char *path, int size);

/* Appends one row (and the header row first when the file is new or
 * empty) in one write, in the file's own line end, and makes it durable
 * before returning; a row left unfinished by an earlier failure is closed
 * with a line end first, so that it never runs into this one. -1 with the
 * reason in `reason` (bounded) when the row did not reach the disk whole. */
int Sondrix_CalibRecordAppend(const CalibRecordRow *row, char *reason, int reasonSize);

/* What the record offers to put back on a sensor. */
typedef enum {
    CALIB_PREVIOUS_NONE,     /* nothing: no write to it, or its values before were not known */
    CALIB_PREVIOUS_FOUND,    /* offset and coefficient, as they would be sent */
    CALIB_PREVIOUS_DAMAGED,  /* the row's values break the rule: nothing may be sent */
} CalibPreviousKind;

typedef struct {
    CalibPreviousKind kind;
    char offset[CALIB_VALUE_TEXT_SIZE];      /* FOUND: "%1.3f"; DAMAGED: the field as it is (cut) */
    char coefficient[CALIB_VALUE_TEXT_SIZE];
    char when[32];                           /* time of the write it undoes (ISO 8601) */
    bool outcomeUnknown;                     /* that write has a "writing" row and no outcome */
    int unreadableLine;                      /* first line that could not be read (from 1), or 0 */
} CalibPrevious;

/* The calibration that was on this sensor (serial number and product id
 * both match; a blank serial number never matches) before the latest
 * write to it, by the rows' times, in the record's text `content`. Lines
 * that cannot be read are left out; the first is named in
 * previous->unreadableLine. Pure. */
void Sondrix_CalibRecordFindPreviousIn(const char *content, long size, const char *serialNumber,
                                       const char *productId, CalibPrevious *previous);

/* The same from the record's file. A record that cannot be read, or a
 * line of it that cannot, is said in `problem` (bounded, naming the file
 * and the line; empty when none). */
void Sondrix_CalibRecordFindPrevious(const char *serialNumber, const char *productId, CalibPrevious *previous,
                                     char *problem, int problemSize);
