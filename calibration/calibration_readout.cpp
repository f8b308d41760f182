/*
 * calibration_readout.cpp - what the calibration page shows of the
 * measuring: the mean, deviation, drift and stability of the phase under
 * way, updated with each reading, and, before the save question, the
 * values the calibration would write with both phases' figures.
 */
#include <stdio.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "calibration/calibration_internal.h"
#include "runtime/runtime.h"

// Turns phase statistics into text on the calibration panel. While a phase runs, one function
// rewrites four controls from its statistics and hands the stability verdict back to its caller.
// Once both phases are measured, another joins their figures, one formatted line per phase, with
// the values to be written. Every control is reached through gCalibrationTabPanel, so the panel
// must be loaded before any of this is called.
enum { READOUT_TEXT_SIZE = 160, SUMMARY_TEXT_SIZE = 480 };

/* A fraction of the mean as a percentage, or 0 when the mean is not above 0. */
static double PercentOfMean(double value, double mean)
{
    // The guard avoids a division by zero and a percentage with its sign flipped by a negative
    // mean; 0.002 V on a mean of 0.4 V gives 0.5.
    return mean > 0.0 ? value / mean * 100.0 : 0.0;
}

CalibVerdict Sondrix_CalibrationTabShowPhase(const CalibPhaseStats *stats, double rsdPercent,
                                             double driftPercentPerMinute)
{
    char text[READOUT_TEXT_SIZE];
    double mean = Sondrix_CalibStatsMean(stats);
    double deviation = Sondrix_CalibStatsDeviation(stats);
    double drift = Sondrix_CalibStatsDriftPerMinute(stats);

    snprintf(text, sizeof text, "%.5f V (%d readings)", mean, stats->n);
    SetCtrlVal(gCalibrationTabPanel, CALIB_PHASE_MEAN, text);
    snprintf(text, sizeof text, "%.5f V (%.2f %% of the mean)", deviation, PercentOfMean(deviation, mean));
    SetCtrlVal(gCalibrationTabPanel, CALIB_PHASE_DEVIATION, text);
    snprintf(text, sizeof text, "%+.5f V per minute (%+.2f %% of the mean)", drift, PercentOfMean(drift, mean));
    SetCtrlVal(gCalibrationTabPanel, CALIB_PHASE_DRIFT, text);
    // Only a result of exactly 1 counts as stable; the text, the colour and the returned verdict
    // all follow this one flag, so they cannot disagree.
    bool stable = Sondrix_CalibStatsIsStable(stats, rsdPercent, driftPercentPerMinute) == 1;
    SetCtrlVal(gCalibrationTabPanel, CALIB_PHASE_STABILITY, stable ? "Stable" : "Settling");
    SetCtrlAttribute(gCalibrationTabPanel, CALIB_PHASE_STABILITY, ATTR_TEXT_COLOR,
                     stable ? COLOR_DARK_GREEN : COLOR_AMBER);
    return stable ? CALIB_VERDICT_STABLE : CALIB_VERDICT_SETTLING;
}

// Leaves the stability colour as it was, since the next reading shown sets it again together with
// the text.
void Sondrix_CalibrationTabClearReadout(void)
{
    SetCtrlVal(gCalibrationTabPanel, CALIB_PHASE_MEAN, "");
    SetCtrlVal(gCalibrationTabPanel, CALIB_PHASE_DEVIATION, "");
    SetCtrlVal(gCalibrationTabPanel, CALIB_PHASE_DRIFT, "");
    SetCtrlVal(gCalibrationTabPanel, CALIB_PHASE_STABILITY, "");
    SetCtrlVal(gCalibrationTabPanel, CALIB_MEASURED_SUMMARY, "");
}

// Returns snprintf's count, so a result of size or more means the text was cut.
int Sondrix_CalibrationTabFormatPhase(char *text, int size, const char *name, const CalibPhaseStats *stats)
{
    return snprintf(text, (size_t)size, "%s: mean %.5f V, SD %.5f V, drift %+.5f V per minute", name,
                    Sondrix_CalibStatsMean(stats), Sondrix_CalibStatsDeviation(stats),
                    Sondrix_CalibStatsDriftPerMinute(stats));
}

void Sondrix_CalibrationTabShowMeasured(const CalibPhaseStats *blank, const CalibPhaseStats *standard,
                                        const char *offsetText, const char *coefficientText)
{
    // The phase lines hold at most 159 characters each, which leaves 479 - 318 = 161 for the first
    // line and both line ends; beyond that, the end of the standard's figures is cut.
    char blankText[READOUT_TEXT_SIZE], standardText[READOUT_TEXT_SIZE], text[SUMMARY_TEXT_SIZE];
    Sondrix_CalibrationTabFormatPhase(blankText, sizeof blankText, "Blank", blank);
    Sondrix_CalibrationTabFormatPhase(standardText, sizeof standardText, "Standard", standard);
    snprintf(text, sizeof text, "To be written: offset %s V, coefficient %s %s per Volt.\n%s\n%s", offsetText,
             coefficientText, Sondrix_CalibrationTabUnit(), blankText, standardText);
    SetCtrlVal(gCalibrationTabPanel, CALIB_MEASURED_SUMMARY, text);
}
