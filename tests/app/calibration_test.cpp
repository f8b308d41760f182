// The calibration page end to end against the simulated sensor, its
// one-second steps and the time-outs of unanswered replies moved by hand: the
// two-point procedure with its endings, cancel, the save and its
// read-back, the factory restore, and what the page shows and says
// through accessibility.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "MessageBox_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "app/sondrix_main.h"
#include "calibration/calibration_record.h"
#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "calibration/calibration_tab.h"
#include "runtime/rt_internal.h"
#include "tests/app/app_fixture.h"

namespace {

size_t CountFrames(const sim::SimSensor &sensor, const std::string &frame)
{
    auto frames = sensor.received();
    return (size_t)std::count(frames.begin(), frames.end(), frame);
}

// Index of the first frame equal to `frame`, or -1.
long FirstFrame(const sim::SimSensor &sensor, const std::string &frame)
{
    auto frames = sensor.received();
    auto it = std::find(frames.begin(), frames.end(), frame);
    return it == frames.end() ? -1 : long(it - frames.begin());
}

bool AnyFrameStartsWith(const sim::SimSensor &sensor, char command)
{
    auto frames = sensor.received();
    return std::any_of(frames.begin(), frames.end(), [&](const std::string &f) {
        return !f.empty() && f[0] == command && f.back() == '!';
    });
}

std::string Accessible(int panel, int control, int which)
{
    char buffer[512] = "";
    EXPECT_EQ(RT_TestAccessibleText(panel, control, which, buffer, sizeof buffer), 0);
    return buffer;
}

// The operator at the window while a procedure runs: answers the
// "Setting ..." message boxes in turn (moving the sensor into the named
// solution first when answering OK) and runs an optional action once its
// condition holds. Works from a short timer, so it acts inside whatever
// wait or dialog loop runs.
struct Prompt {
    std::string title;
    std::string message;
    std::string accessibleTitle;
    std::string accessibleMessage;
    bool dialog = false;
};

class Operator {
public:
    struct Answer {
        bool ok;
        std::optional<sim::Solution> moveTo;
    };

    Operator(sim::SimSensor &sensor) : m_sensor(sensor)
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { act(); });
        m_timer.start();
        // Ticks come faster than real time while delays advance the clock.
        RT_SetTickObserver([](void *self) { static_cast<Operator *>(self)->act(); }, this);
    }
    ~Operator() { RT_SetTickObserver(nullptr, nullptr); }

    std::vector<Answer> answers = {{true, sim::Solution::Blank}, {true, sim::Solution::Standard}};
    // Leaves the prompts open, unanswered.
    bool hold = false;
    std::vector<Prompt> prompts;
    // Runs once, at the first timer pass where `when` holds.
    std::function<bool()> when;
    std::function<void()> then;

private:
    void act()
    {
        if (when && when()) {
            when = nullptr;
            then();
        }
        int box = RT_TestFindPanel("MessageBox.uir");
        if (hold)
            return;
        if (box <= 0) {
            m_answered = 0;
            return;
        }
        if (box == m_answered)
            return;
        m_answered = box;
        Prompt seen;
        char buffer[512] = "";
        GetPanelAttributeText(box, ATTR_TITLE, buffer, sizeof buffer);
        seen.title = buffer;
        seen.message = AppTest::text(box, MSGBOX_MESSAGE);
        seen.accessibleTitle = Accessible(box, 0, RT_ACCESSIBLE_NAME);
        seen.accessibleMessage = Accessible(box, MSGBOX_MESSAGE, RT_ACCESSIBLE_NAME);
        seen.dialog = RT_TestAccessibleIsDialog(box) == 1;
        Answer answer = prompts.size() < answers.size() ? answers[prompts.size()] : Answer{false, {}};
        prompts.push_back(seen);
        if (answer.ok && answer.moveTo)
            m_sensor.setSolution(*answer.moveTo);
        RT_TestCommit(box, answer.ok ? MSGBOX_OK_BUTTON : MSGBOX_CANCEL_BUTTON);
    }

    sim::SimSensor &m_sensor;
    QTimer m_timer;
    int m_answered = 0;
};

class CalibrationTest : public AppTest {
protected:
    // A sensor on COM1 with the given counts, connected, the calibration
    // page shown, and the frames of the connection forgotten.
    // With followBlank, the sensor follows a calibration by itself.
    sim::SimSensor &startConnected(unsigned blank = 1000, unsigned standard = 14107,
                                   unsigned followBlank = 0)
    {
        sim::SimConfig config;
        config.blankCount = blank;
        config.standardCount = standard;
        config.followCalibrationBlankReadings = followBlank;
        return startConnected(config);
    }
    sim::SimSensor &startConnected(const sim::SimConfig &config)
    {
        // The steps' one-second delays pass at once, and so do the
        // time-outs of replies the sensor leaves out; a reply that comes
        // has all the real time it needs.
        RT_TestDelaysAdvanceClock(1);
        sim::SimSensor &sensor = addSensor(1, config);
        startApp(100);
        timeOuts = std::make_unique<UnansweredRepliesTimeOut>(sensor, tickMs);
        connect();
        EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
        EXPECT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX), 0);
        sensor.clearReceived();
        popups.clear();
        return sensor;
    }

    void TearDown() override
    {
        timeOuts.reset();
        AppTest::TearDown();
    }

    std::unique_ptr<UnansweredRepliesTimeOut> timeOuts;

    static std::string status() { return text(gCalibrationTabPanel, CALIB_STATUS); }
    // The fields of the calibration record's rows (quotes undone).
    std::vector<std::vector<std::string>> recordRows() const
    {
        std::vector<std::vector<std::string>> rows;
        std::string record = readFile("Sondrix_Calibrations.csv");
        size_t start = record.find('\n');
        while (start != std::string::npos && start + 1 < record.size()) {
            size_t end = record.find('\n', start + 1);
            std::string line = record.substr(start + 1, end == std::string::npos ? end : end - start - 1);
            std::vector<std::string> fields(1);
            bool quoted = false;
            for (char c : line)
                if (c == '"')
                    quoted = !quoted;
                else if (c == ',' && !quoted)
                    fields.emplace_back();
                else
                    fields.back() += c;
            rows.push_back(fields);
            start = end;
        }
        return rows;
    }
    // The outcome of the calibration record's last row, or "none".
    std::string lastRecorded() const
    {
        auto rows = recordRows();
        return rows.empty() || rows.back().size() < 16 ? "none" : rows.back()[15];
    }
    static std::string shownValues() { return text(gCalibrationTabPanel, CALIB_SENSOR_VALUES); }

    // Types the concentration and presses Calibrate sensor; returns when
    // the procedure has ended.
    static void calibrate(const char *concentration)
    {
        ASSERT_EQ(RT_TestTypeText(gCalibrationTabPanel, CALIB_CONCENTRATION, concentration), 0);
        ASSERT_EQ(RT_TestCommit(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON), 0);
    }

    static void restoreFactory() { ASSERT_EQ(RT_TestCommit(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON), 0); }

    // Every ending leaves the page and the window usable, and the sensor out
    // of calibration mode and app mode.
    void expectPageRestored(const sim::SimSensor &sensor)
    {
        EXPECT_FALSE(dimmed(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON));
        EXPECT_FALSE(dimmed(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON));
        EXPECT_FALSE(dimmed(gCalibrationTabPanel, CALIB_CONCENTRATION));
        EXPECT_TRUE(dimmed(gCalibrationTabPanel, CALIB_CANCEL_BUTTON));
        int index = -1;
        GetCtrlIndex(gCalibrationTabPanel, CALIB_PROGRESS_RING, &index);
        EXPECT_EQ(index, 0);
        EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
        EXPECT_FALSE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
        for (int page = 0; page <= 3; page++)
            EXPECT_FALSE(tabDimmed(page)) << "page " << page;
        EXPECT_EQ(gDeviceBusy, 0);
        EXPECT_FALSE(sensor.calibrationMode());
        EXPECT_FALSE(sensor.appMode());
    }
};

// ---- the two-point procedure and its evaluation ----

struct EvaluationCase {
    const char *name;
    unsigned blank, standard;
    const char *offsetText;       // nullptr: too low, nothing written
    const char *coefficientText;
};

void PrintTo(const EvaluationCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalibrationEvaluationTest : public CalibrationTest,
                                  public ::testing::WithParamInterface<EvaluationCase> {};

TEST_P(CalibrationEvaluationTest, WritesTheNewValuesOrEndsTooLow)
{
    const EvaluationCase &c = GetParam();
    sim::SimSensor &sensor = startConnected(c.blank, c.standard);
    Operator op(sensor);
    popups.answerConfirm(1);
    calibrate("50");

    ASSERT_EQ(op.prompts.size(), 2u);
    EXPECT_EQ(op.prompts[0].title, "Setting Blank");
    EXPECT_EQ(op.prompts[0].message, "Please insert SONDRIX into Blank Solution and click OK.");
    EXPECT_EQ(op.prompts[1].title, "Setting Standard");
    EXPECT_EQ(op.prompts[1].message, "Please insert SONDRIX into Calibration Solution and click OK.");
    EXPECT_EQ(CountFrames(sensor, "R!"), 40u);
    EXPECT_EQ(CountFrames(sensor, "U!"), 1u);
    EXPECT_EQ(CountFrames(sensor, "X!"), 1u);
    EXPECT_EQ(CountFrames(sensor, "P!"), 0u) << "already polling";
    EXPECT_LT(FirstFrame(sensor, APP_MODE_ENTRY_TEXT_DEFAULT), FirstFrame(sensor, "U!"));

    if (c.offsetText == nullptr) {
        EXPECT_EQ(status(), "SONDRIX Calibration Error: Recalibrate Sensor, Calibration Solution too low.");
        EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).title, "Calibration Error");
        EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "Recalibrate Sensor, Calibration Solution too low.");
        EXPECT_EQ(popups.count(RT_POPUP_CONFIRM), 0);
        EXPECT_FALSE(AnyFrameStartsWith(sensor, 'O') || AnyFrameStartsWith(sensor, 'L'));
        EXPECT_FLOAT_EQ(gCalibOffset, 0.076f) << "the values are not changed";
        EXPECT_FLOAT_EQ(gCalibCoefficient, 50.0f);
        EXPECT_EQ(lastRecorded(), "too low");
    } else {
        const std::string offset = c.offsetText, coefficient = c.coefficientText;
        EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).title, "Save New Calibrated Results");
        EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).message,
                  "Do you want to save the new Calibrated Offset and Coefficient?");
        EXPECT_EQ(status(), "SONDRIX Calibration Done...");
        EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
        long o = FirstFrame(sensor, "O" + offset + "!"), l = FirstFrame(sensor, "L" + coefficient + "!");
        ASSERT_GE(o, 0);
        ASSERT_GE(l, 0);
        // Written, out of calibration mode, then read back.
        long x = FirstFrame(sensor, "X!"), readBack = -1;
        auto frames = sensor.received();
        for (size_t i = (size_t)l; i < frames.size() && readBack < 0; i++)
            if (frames[i] == "C!")
                readBack = (long)i;
        EXPECT_GT(x, l);
        EXPECT_GT(readBack, x);
        EXPECT_FLOAT_EQ(gCalibOffset, std::stof(offset));
        EXPECT_FLOAT_EQ(gCalibCoefficient, std::stof(coefficient));
        EXPECT_FLOAT_EQ(sensor.offset(), std::stof(offset));
        EXPECT_FLOAT_EQ(sensor.coefficient(), std::stof(coefficient));
        EXPECT_TRUE(Sondrix_CalibrationTabValuesKnown());
        EXPECT_EQ(lastRecorded(), "saved and confirmed");
    }
    expectPageRestored(sensor);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CalibrationEvaluationTest,
    ::testing::Values(
        // 1000 counts is 0.0763 V; 13107 counts above it is exactly 1.0 V.
        EvaluationCase{"WorkedExample", 1000, 14107, "0.076", "50.000"},
        // A blank of 1.0 V: a span of 1.2 V is only 0.2 V above it.
        EvaluationCase{"SpanOnePointTwoOverOneVoltBlankIsTooLow", 13107, 28835, nullptr, nullptr},
        EvaluationCase{"SpanOnePointThreeOverOneVoltBlank", 13107, 30146, "1.000", "38.462"},
        EvaluationCase{"EqualCountsAreTooLow", 5000, 5000, nullptr, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CalibrationTest, PageShowsTheSensorsValuesAfterASave)
{
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    EXPECT_EQ(shownValues(), "Offset = 0.08 Volts; Calibration Coefficient = 50.00 mg/L per Volt");
    Operator op(sensor);
    popups.answerConfirm(1);
    calibrate("25");
    EXPECT_EQ(CountFrames(sensor, "O0.153!"), 1u);
    EXPECT_EQ(CountFrames(sensor, "L25.000!"), 1u);
    EXPECT_EQ(shownValues(), "Offset = 0.15 Volts; Calibration Coefficient = 25.00 mg/L per Volt");
    EXPECT_EQ(Accessible(gCalibrationTabPanel, CALIB_SENSOR_VALUES, RT_ACCESSIBLE_NAME), shownValues());
    EXPECT_EQ(Accessible(gCalibrationTabPanel, CALIB_UNITS, RT_ACCESSIBLE_NAME), "mg/L");
}

TEST_F(CalibrationTest, DecliningTheSaveWritesNothingAndStillEndsCalibrationMode)
{
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    Operator op(sensor);
    popups.answerConfirm(0);
    calibrate("25");

    EXPECT_EQ(popups.count(RT_POPUP_CONFIRM), 1);
    EXPECT_FALSE(AnyFrameStartsWith(sensor, 'O') || AnyFrameStartsWith(sensor, 'L'));
    EXPECT_EQ(CountFrames(sensor, "X!"), 1u);
    EXPECT_FLOAT_EQ(gCalibOffset, 0.076f);
    EXPECT_FLOAT_EQ(gCalibCoefficient, 50.0f);
    EXPECT_FLOAT_EQ(sensor.offset(), 0.076f);
    EXPECT_TRUE(Sondrix_CalibrationTabValuesKnown());
    EXPECT_EQ(lastRecorded(), "declined");
    expectPageRestored(sensor);
}

// ---- what the page shows while and after measuring ----

struct PhaseFigures {
    std::string mean, deviation, drift, stability;
    int stabilityColour = -1;
    bool readable = true; // each is its control's accessible name
};

PhaseFigures ReadPhaseFigures()
{
    PhaseFigures f;
    f.mean = AppTest::text(gCalibrationTabPanel, CALIB_PHASE_MEAN);
    f.deviation = AppTest::text(gCalibrationTabPanel, CALIB_PHASE_DEVIATION);
    f.drift = AppTest::text(gCalibrationTabPanel, CALIB_PHASE_DRIFT);
    f.stability = AppTest::text(gCalibrationTabPanel, CALIB_PHASE_STABILITY);
    f.stabilityColour = AppTest::attribute(gCalibrationTabPanel, CALIB_PHASE_STABILITY, ATTR_TEXT_COLOR);
    for (auto [control, shown] : {std::pair{CALIB_PHASE_MEAN, f.mean}, {CALIB_PHASE_DEVIATION, f.deviation},
                                  {CALIB_PHASE_DRIFT, f.drift}, {CALIB_PHASE_STABILITY, f.stability}})
        f.readable = f.readable && Accessible(gCalibrationTabPanel, control, RT_ACCESSIBLE_NAME) == shown;
    return f;
}

class PhaseFiguresTest : public CalibrationTest {
protected:
    // A blank that rises 100 counts a reading, then a steady standard.
    sim::SimSensor &startRisingBlank()
    {
        sim::SimSensor &sensor = startConnected();
        std::vector<unsigned> counts;
        for (unsigned i = 0; i < 20; i++)
            counts.push_back(1000 + 100 * i);
        counts.insert(counts.end(), 20, 14107);
        sensor.setRawCountScript(counts);
        return sensor;
    }

    // Figures seen at the fifth blank reading and the tenth standard one.
    void watch(Operator &op)
    {
        op.when = [this] { return progressIs(4) && status().find("Blank") != std::string::npos; };
        op.then = [this, &op] {
            blankFigures = ReadPhaseFigures();
            op.when = [this] { return progressIs(9) && status().find("Standard") != std::string::npos; };
            op.then = [this] { standardFigures = ReadPhaseFigures(); };
        };
    }

    static bool progressIs(int step)
    {
        int index = -1;
        GetCtrlIndex(gCalibrationTabPanel, CALIB_PROGRESS_RING, &index);
        return index == step;
    }

    PhaseFigures blankFigures, standardFigures;
};

TEST_F(PhaseFiguresTest, PageShowsThePhaseAsItIsMeasuredAndWhatASaveWouldWrite)
{
    sim::SimSensor &sensor = startRisingBlank();
    Operator op(sensor);
    watch(op);
    popups.answerConfirm(0);
    calibrate("25");

    // 1000 to 1400 counts: mean 0.09155 V, 100 counts (7.6 mV) a second.
    EXPECT_EQ(blankFigures.mean, "0.09155 V (5 readings)");
    EXPECT_EQ(blankFigures.deviation, "0.01206 V (13.18 % of the mean)");
    EXPECT_EQ(blankFigures.drift, "+0.45777 V per minute (+500.00 % of the mean)");
    EXPECT_EQ(blankFigures.stability, "Settling");
    EXPECT_EQ(blankFigures.stabilityColour, COLOR_AMBER) << "as the overdue-reading warning";
    EXPECT_TRUE(blankFigures.readable);
    EXPECT_EQ(standardFigures.mean, "1.07630 V (10 readings)");
    EXPECT_EQ(standardFigures.deviation, "0.00000 V (0.00 % of the mean)");
    EXPECT_EQ(standardFigures.drift, "+0.00000 V per minute (+0.00 % of the mean)");
    EXPECT_EQ(standardFigures.stability, "Stable");
    EXPECT_EQ(standardFigures.stabilityColour, COLOR_DARK_GREEN) << "as \"connected\"";
    EXPECT_TRUE(standardFigures.readable);

    // The blank ended settling: the question says so with its figures over
    // all twenty readings, names what a yes writes, and Enter answers no.
    EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).message,
              "The blank was still settling (drift +308 %/min, RSD 30.34 %). Save the new calibration anyway?\n"
              "Offset 0.149 V, coefficient 26.954 mg/L per Volt.");
    EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).defaultAnswer, 0);
    ASSERT_FALSE(recordRows().empty());
    const std::vector<std::string> row = recordRows().back();
    ASSERT_EQ(row.size(), 18u);
    EXPECT_EQ(row[15], "declined");
    EXPECT_EQ(row[16], "Settling") << "the record keeps each phase's verdict";
    EXPECT_EQ(row[17], "Stable");
    const std::string summary = text(gCalibrationTabPanel, CALIB_MEASURED_SUMMARY);
    EXPECT_EQ(summary, "To be written: offset 0.149 V, coefficient 26.954 mg/L per Volt.\n"
                       "Blank: mean 0.14878 V, SD 0.04514 V, drift +0.45777 V per minute\n"
                       "Standard: mean 1.07630 V, SD 0.00000 V, drift +0.00000 V per minute");
    EXPECT_EQ(Accessible(gCalibrationTabPanel, CALIB_MEASURED_SUMMARY, RT_ACCESSIBLE_NAME), summary);
    EXPECT_EQ(CountFrames(sensor, "R!"), 40u) << "still twenty readings a phase";
}

// The limits are settings-file lines: loose enough, the rising blank is stable.
TEST_F(PhaseFiguresTest, LimitsComeFromTheSettingsFile)
{
    sim::SimSensor &sensor = startRisingBlank();
    std::ofstream(dir() + "/Sondrix_Info.txt", std::ios::app | std::ios::binary)
        << "Calibration Stable RSD Percent: 14\r\nCalibration Stable Drift Percent Per Minute: 501\r\n";
    Operator op(sensor);
    watch(op);
    op.answers = {{true, sim::Solution::Blank}, {false, {}}};
    calibrate("25");
    EXPECT_EQ(blankFigures.stability, "Stable");
}

// ---- the read-back across the coefficient range ----

struct CoefficientCase {
    const char *name;
    const char *concentration;  // over a span of exactly 3.0 V
    const char *coefficientText;
};

void PrintTo(const CoefficientCase &c, std::ostream *os)
{
    *os << c.name;
}

class CoefficientRangeTest : public CalibrationTest, public ::testing::WithParamInterface<CoefficientCase> {};

// From 16384 up the sensor's single precision has fewer than three
// decimals: it reports 16666.666 for the 16666.667 it was sent, and that
// is the value confirmed.
TEST_P(CoefficientRangeTest, ASavedCoefficientIsConfirmed)
{
    const CoefficientCase &c = GetParam();
    sim::SimSensor &sensor = startConnected(1000, 1000 + 3 * 13107);
    Operator op(sensor);
    popups.answerConfirm(1);
    calibrate(c.concentration);

    EXPECT_EQ(CountFrames(sensor, std::string("L") + c.coefficientText + "!"), 1u);
    EXPECT_EQ(status(), "SONDRIX Calibration Done...");
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
    EXPECT_TRUE(Sondrix_CalibrationTabValuesKnown());
    EXPECT_EQ(gCalibCoefficient, std::stof(c.coefficientText));
    EXPECT_EQ(sensor.coefficient(), std::stof(c.coefficientText));
}

INSTANTIATE_TEST_SUITE_P(Coefficients, CoefficientRangeTest,
                         ::testing::Values(CoefficientCase{"JustBelow16384", "49151", "16383.667"},
                                           CoefficientCase{"Above16384", "50000", "16666.667"},
                                           CoefficientCase{"AboveAMillion", "4000000", "1333333.333"},
                                           CoefficientCase{"AboveAHundredMillion", "400000000", "133333333.333"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a save the sensor did not confirm ----

struct UnconfirmedCase {
    const char *name;
    char ignored;           // the sensor never answers this command
    bool valuesStillKnown;  // the read-back answered
};

void PrintTo(const UnconfirmedCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnconfirmedSaveTest : public CalibrationTest,
                            public ::testing::WithParamInterface<UnconfirmedCase> {};

TEST_P(UnconfirmedSaveTest, IsReportedAndKeepsWhatTheSensorReports)
{
    const UnconfirmedCase &c = GetParam();
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    sensor.ignoreCommand(c.ignored, -1);
    Operator op(sensor);
    popups.answerConfirm(1);
    calibrate("25");

    EXPECT_EQ(status(), "SONDRIX Calibration Error: the sensor did not confirm the new calibration.");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).title, "Calibration Error");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "The sensor did not confirm the new calibration.");
    EXPECT_EQ(Sondrix_CalibrationTabValuesKnown(), c.valuesStillKnown);
    if (c.valuesStillKnown) {
        // What the sensor holds: its old offset and the new coefficient.
        EXPECT_FLOAT_EQ(gCalibOffset, 0.076f);
        EXPECT_FLOAT_EQ(gCalibCoefficient, 25.0f);
        EXPECT_EQ(shownValues(), "Offset = 0.08 Volts; Calibration Coefficient = 25.00 mg/L per Volt");
    } else {
        EXPECT_EQ(shownValues(), "unknown");
    }
    EXPECT_EQ(CountFrames(sensor, "X!"), 1u);
    EXPECT_EQ(lastRecorded(), "saved but not confirmed");
    expectPageRestored(sensor);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnconfirmedSaveTest,
                         ::testing::Values(UnconfirmedCase{"SensorIgnoresTheOffset", 'O', true},
                                           UnconfirmedCase{"SensorIgnoresTheReadBack", 'C', false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a sensor that does not answer every reading ----

struct MissingReadingsCase {
    const char *name;
    std::function<void(sim::SimSensor &)> fault;
    const char *status;
};

void PrintTo(const MissingReadingsCase &c, std::ostream *os)
{
    *os << c.name;
}

class MissingReadingsTest : public CalibrationTest,
                            public ::testing::WithParamInterface<MissingReadingsCase> {};

// Fewer than eleven counts in a phase: an error, 'X' sent, nothing written.
TEST_P(MissingReadingsTest, EndTheCalibrationAsAnErrorAndWriteNothing)
{
    const MissingReadingsCase &c = GetParam();
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    c.fault(sensor);
    Operator op(sensor);
    popups.answerConfirm(1);
    calibrate("25");

    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).title, "Calibration Error");
    // The popup says what the status line says after its prefix.
    std::string said = std::string(c.status).substr(strlen("SONDRIX Calibration Error: "));
    said[0] = (char)toupper((unsigned char)said[0]);
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, said);
    EXPECT_EQ(popups.count(RT_POPUP_CONFIRM), 0);
    EXPECT_FALSE(AnyFrameStartsWith(sensor, 'O') || AnyFrameStartsWith(sensor, 'L'));
    EXPECT_EQ(CountFrames(sensor, "X!"), 1u);
    EXPECT_FLOAT_EQ(sensor.offset(), 0.076f);
    EXPECT_FLOAT_EQ(gCalibCoefficient, 50.0f);
    EXPECT_EQ(lastRecorded(), "too few readings");
    expectPageRestored(sensor);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MissingReadingsTest,
    ::testing::Values(
        MissingReadingsCase{"FiveBlankReadingsThenNoMore",
                            [](sim::SimSensor &s) { s.ignoreCommandAfter('R', 5, -1); },
                            "SONDRIX Calibration Error: the sensor answered only 5 of 20 readings."},
        MissingReadingsCase{"StandardAnsweredFiveTimes",
                            [](sim::SimSensor &s) { s.ignoreCommandAfter('R', 20 + 5, -1); },
                            "SONDRIX Calibration Error: the sensor answered only 5 of 20 readings."},
        // Half the replies are not whole decimal counts.
        MissingReadingsCase{"RepliesThatAreNotCounts",
                            [](sim::SimSensor &s) {
                                s.setRawReplyScript({"2000", "2000.5", " 2000 ", "1e3", "2000", "R", "2000",
                                                     "65536", "2000", "20 00"});
                            },
                            "SONDRIX Calibration Error: the sensor answered only 10 of 20 readings."},
        // Half the replies are counts the line cut: a noise byte before
        // one, a NUL within one.
        MissingReadingsCase{"RepliesTheLineCut",
                            [](sim::SimSensor &s) {
                                s.setRawReplyScript({"2000", std::string("\x10") + "500", "2000",
                                                     std::string("20\0" "00", 5)});
                            },
                            "SONDRIX Calibration Error: only 10 of 20 readings came through whole: "
                            "line noise cut 10 of the sensor's replies."}),
    [](const auto &info) { return std::string(info.param.name); });

/* The sensor's line hangs up once the fourth blank reading is in. */
void HangUpAtTheFourthBlankReading(Operator &op, sim::SimSensor &sensor)
{
    op.when = [] {
        int index = -1;
        GetCtrlIndex(gCalibrationTabPanel, CALIB_PROGRESS_RING, &index);
        return index == 4;
    };
    op.then = [&sensor] { sensor.hangUp(); };
}

// A hang-up while the blank is measured ends the calibration at once; the
// sensor, on its own power, stays in calibration mode, and the next
// connection takes it out before anything else.
TEST_F(CalibrationTest, LostLinkEndsTheCalibrationAndTheNextConnectionEndsCalibrationMode)
{
    keepLostLinksLost();
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    sensor.setKeepsModesAcrossHangUp(true);
    Operator op(sensor);
    HangUpAtTheFourthBlankReading(op, sensor);
    popups.answerConfirm(1);
    calibrate("25");

    EXPECT_EQ(status(), "SONDRIX Calibration Error: the link to the sensor was lost. Nothing was written.");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "The link to the sensor was lost. Nothing was written.");
    EXPECT_EQ(op.prompts.size(), 1u) << "the standard is never asked for";
    EXPECT_LE(CountFrames(sensor, "R!"), 6u);
    EXPECT_EQ(popups.count(RT_POPUP_CONFIRM), 0);
    EXPECT_FALSE(AnyFrameStartsWith(sensor, 'O') || AnyFrameStartsWith(sensor, 'L'));
    ASSERT_TRUE(waitUntil([] { return text(gMainTabPanel, MAIN_MESSAGE) == "The connection to the SONDRIX was lost."; }, 5000));
    EXPECT_EQ(gDeviceBusy, 1) << "as before a connection";
    EXPECT_EQ(lastRecorded(), "link lost");
    ASSERT_TRUE(sensor.calibrationMode());

    ASSERT_TRUE(sensor.start(portsDir(), 1));
    sensor.clearReceived();
    connect();
    ASSERT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_FALSE(sensor.calibrationMode());
    EXPECT_FALSE(sensor.appMode());
    long x = FirstFrame(sensor, "X!"), exit = FirstFrame(sensor, APP_MODE_EXIT_TEXT_DEFAULT);
    ASSERT_GE(x, 0);
    EXPECT_GT(x, FirstFrame(sensor, "I!"));
    EXPECT_GT(exit, x);
    EXPECT_LT(exit, FirstFrame(sensor, "M!"));
    EXPECT_LT(exit, FirstFrame(sensor, "C!"));
    EXPECT_FLOAT_EQ(gCalibCoefficient, 50.0f) << "read once out of calibration mode";
}

// The sensor is looked for again after a hang-up mid-calibration: while
// the operator reads the popup the search starts, and once it is closed
// the page sends nothing until the sensor is found again.
TEST_F(CalibrationTest, LookedForSensorGetsNoCommandFromThePageUntilFoundAgain)
{
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    Operator op(sensor);
    HangUpAtTheFourthBlankReading(op, sensor);
    popups.answerConfirm(1);
    RT_SetPopupResponder(
        [](const RT_PopupRequest *request, RT_PopupAnswer *answer, void *) {
            answer->result = 1;
            if (request->kind == RT_POPUP_MESSAGE)
                RT_TestAdvanceClock(2.0); /* the operator reads it */
        },
        nullptr);
    calibrate("25");
    ASSERT_TRUE(waitUntil([] { return text(gMainTabPanel, MAIN_MESSAGE).find("looking for") != std::string::npos; }, 5000))
        << text(gMainTabPanel, MAIN_MESSAGE);
    EXPECT_EQ(activeTab(), CALIBRATION_TAB_PAGE_INDEX);
    for (int control : {CALIB_CALIBRATE_SENSOR_BUTTON, CALIB_RESTORE_FACTORY_BUTTON, CALIB_RESTORE_PREVIOUS_BUTTON})
        EXPECT_TRUE(dimmed(gCalibrationTabPanel, control)) << control;

    ASSERT_TRUE(sensor.plugIn(1));
    // The looking search's pauses between its tries pass by hand.
    ASSERT_TRUE(advanceUntil([] { return gDeviceConnected; }, 0.1, 10000));
    EXPECT_FALSE(dimmed(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON));
    EXPECT_FALSE(dimmed(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON));
}

// ---- the concentration ----

struct ConcentrationCase {
    const char *name;
    const char *text;
};

void PrintTo(const ConcentrationCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConcentrationTest : public CalibrationTest,
                          public ::testing::WithParamInterface<ConcentrationCase> {};

TEST_P(ConcentrationTest, InvalidTextIsRefusedAndNothingIsSent)
{
    sim::SimSensor &sensor = startConnected();
    calibrate(GetParam().text);

    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 1);
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).title, "Concentration Error");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message,
              "Please enter valid Solution Concentration Value to continue.");
    EXPECT_EQ(sensor.receivedCount(), 0u);
    EXPECT_EQ(status(), "");
    expectPageRestored(sensor);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConcentrationTest,
    ::testing::Values(ConcentrationCase{"Zero", "0"}, ConcentrationCase{"Empty", ""},
                      ConcentrationCase{"DecimalPoint", "1.5"}, ConcentrationCase{"Sign", "-3"},
                      ConcentrationCase{"LeadingBlank", " 5"},
                      // Beyond single precision: the coefficient could not be a number.
                      ConcentrationCase{"SixtyDigits", "100000000000000000000000000000000000000000000000000000000000"}),
    [](const auto &info) { return std::string(info.param.name); });

// 3e38 is still a single-precision number, but over a span of 0.5 V the
// coefficient is not.
TEST_F(CalibrationTest, CoefficientBeyondSinglePrecisionIsAConcentrationError)
{
    sim::SimSensor &sensor = startConnected(0, 6554);
    Operator op(sensor);
    popups.answerConfirm(1);
    calibrate("300000000000000000000000000000000000000");

    EXPECT_EQ(popups.count(RT_POPUP_CONFIRM), 0);
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).title, "Concentration Error");
    EXPECT_EQ(status(), "SONDRIX Calibration Error: Solution Concentration too large.");
    EXPECT_FALSE(AnyFrameStartsWith(sensor, 'O') || AnyFrameStartsWith(sensor, 'L'));
    EXPECT_EQ(CountFrames(sensor, "X!"), 1u);
    EXPECT_FLOAT_EQ(gCalibCoefficient, 50.0f);
    expectPageRestored(sensor);
}

// ---- cancel ----

struct BlankPromptCase {
    const char *name;
    bool streaming;
};

void PrintTo(const BlankPromptCase &c, std::ostream *os)
{
    *os << c.name;
}

class BlankPromptCancelTest : public CalibrationTest,
                              public ::testing::WithParamInterface<BlankPromptCase> {};

// Cancel in the "Setting Blank" box: 'P' only while streaming, then 'X'
// waits for its reply normally.
TEST_P(BlankPromptCancelTest, EndsCalibrationModeOnce)
{
    sim::SimSensor &sensor = startConnected();
    if (GetParam().streaming) {
        sensor.setStreaming(true, 6);
        gDeviceMode = DEVICE_MODE_STREAMING;
    }
    Operator op(sensor);
    op.answers = {{false, {}}};
    calibrate("50");

    ASSERT_EQ(op.prompts.size(), 1u);
    EXPECT_EQ(status(), "SONDRIX Calibration was cancelled...");
    long p = FirstFrame(sensor, "P!");
    if (GetParam().streaming) {
        ASSERT_GE(p, 0);
        EXPECT_LT(p, FirstFrame(sensor, APP_MODE_OPENING_TEXT_DEFAULT)) << "before app mode";
        EXPECT_FALSE(sensor.streaming());
    } else {
        EXPECT_EQ(p, -1);
    }
    EXPECT_EQ(CountFrames(sensor, "R!"), 0u);
    EXPECT_EQ(CountFrames(sensor, "X!"), 1u);
    EXPECT_EQ(lastRecorded(), "cancelled");
    expectPageRestored(sensor);
}

INSTANTIATE_TEST_SUITE_P(Modes, BlankPromptCancelTest,
                         ::testing::Values(BlankPromptCase{"Polling", false},
                                           BlankPromptCase{"Streaming", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Cancel while the blank is measured: the link's waiting is cancelled, so
// 'X' goes out three times without waiting; the status and the step are
// readable meanwhile.
TEST_F(CalibrationTest, CancelWhileMeasuringTheBlank)
{
    sim::SimSensor &sensor = startConnected();
    Operator op(sensor);
    std::string statusName, stepName, stepValue;
    op.when = [] {
        int index = -1;
        GetCtrlIndex(gCalibrationTabPanel, CALIB_PROGRESS_RING, &index);
        return index == 6;
    };
    op.then = [&] {
        statusName = Accessible(gCalibrationTabPanel, CALIB_STATUS, RT_ACCESSIBLE_NAME);
        stepName = Accessible(gCalibrationTabPanel, CALIB_PROGRESS_RING, RT_ACCESSIBLE_NAME);
        stepValue = Accessible(gCalibrationTabPanel, CALIB_PROGRESS_RING, RT_ACCESSIBLE_VALUE);
        EXPECT_EQ(RT_TestCommit(gCalibrationTabPanel, CALIB_CANCEL_BUTTON), 0);
    };
    calibrate("50");

    EXPECT_EQ(statusName, "SONDRIX Calibration: Setting SONDRIX Blank: Please wait...");
    EXPECT_EQ(stepName, "Measuring step 7 of 20");
    EXPECT_EQ(stepValue, "Measuring step 7 of 20");
    EXPECT_EQ(status(), "SONDRIX Calibration was cancelled...");
    EXPECT_EQ(op.prompts.size(), 1u) << "the standard is never asked for";
    EXPECT_LE(CountFrames(sensor, "R!"), 8u);
    EXPECT_EQ(CountFrames(sensor, "X!"), 3u);
    EXPECT_EQ(popups.count(RT_POPUP_CONFIRM), 0);
    EXPECT_FLOAT_EQ(gCalibOffset, 0.076f);
    expectPageRestored(sensor);
}

TEST_F(CalibrationTest, PromptsAreDialogsReadAloud)
{
    sim::SimSensor &sensor = startConnected();
    Operator op(sensor);
    op.answers = {{false, {}}};
    calibrate("50");
    ASSERT_EQ(op.prompts.size(), 1u);
    EXPECT_TRUE(op.prompts[0].dialog);
    EXPECT_EQ(op.prompts[0].accessibleTitle, "Setting Blank");
    EXPECT_EQ(op.prompts[0].accessibleMessage, "Please insert SONDRIX into Blank Solution and click OK.");
}

// ---- the factory restore ----

struct RestoreCase {
    const char *name;
    int confirm;      // answer to "Restoring Factory Calibration"
    bool silent;      // the sensor answers nothing
    bool ignoreC;     // it answers 'F' but not 'C'
    size_t fFrames;
    const char *status;
    bool valuesKnown;
    const char *recorded;
};

void PrintTo(const RestoreCase &c, std::ostream *os)
{
    *os << c.name;
}

class FactoryRestoreTest : public CalibrationTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(FactoryRestoreTest, RestoresAndSaysWhatHappened)
{
    const RestoreCase &c = GetParam();
    sim::SimSensor &sensor = startConnected();
    SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, "before");
    if (c.silent) {
        sensor.setSilent(true);
        RT_TestSetClockSpeed(25); // nothing is answered: time-outs of 40 ms
    }
    if (c.ignoreC)
        sensor.ignoreCommand('C', -1);
    sensor.setReplyDelayMs(20); // long enough to look at the window meanwhile
    popups.answerConfirm(c.confirm);
    // While it runs, nothing else may start a command.
    bool othersRested = true, sampled = false;
    QTimer sampler;
    sampler.setInterval(2);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (status() != "Restoring Factory Calibration, please wait...")
            return;
        sampled = true;
        othersRested = othersRested && tabDimmed(REALTIME_TAB_PAGE_INDEX) && tabDimmed(MAIN_TAB_PAGE_INDEX) &&
                       dimmed(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON) &&
                       dimmed(gMainPanel, PANEL_QUIT_BUTTON);
    });
    sampler.start();
    restoreFactory();
    sampler.stop();
    EXPECT_EQ(sampled, c.confirm == 1);
    EXPECT_TRUE(othersRested);

    EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).title, "Restoring Factory Calibration");
    EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).message,
              "Caution: Restoring Factory Calibration will erase customer calibration values.  "
              "Do you wish to continue?");
    EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).defaultAnswer, 0) << "Enter must not erase";
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(CountFrames(sensor, "F!"), c.fFrames);
    if (c.confirm == 0) {
        EXPECT_EQ(sensor.receivedCount(), 0u);
    }
    EXPECT_EQ(Sondrix_CalibrationTabValuesKnown(), c.valuesKnown);
    EXPECT_EQ(lastRecorded(), c.recorded);
    EXPECT_EQ(shownValues(), c.valuesKnown
                                 ? "Offset = 0.08 Volts; Calibration Coefficient = 50.00 mg/L per Volt"
                                 : "unknown");
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
    EXPECT_FALSE(sensor.appMode());
    EXPECT_FALSE(dimmed(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON));
    EXPECT_FALSE(dimmed(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON));
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    for (int page = 0; page <= 3; page++)
        EXPECT_FALSE(tabDimmed(page)) << "page " << page;
    EXPECT_EQ(gDeviceBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sensors, FactoryRestoreTest,
    ::testing::Values(
        RestoreCase{"Declined", 0, false, false, 0, "before", true, "none"},
        RestoreCase{"Restored", 1, false, false, 1, "Factory Calibration was restored.", true, "factory restored"},
        RestoreCase{"SilentSensor", 1, true, false, 3,
                    "Factory Calibration could not be restored: the sensor did not answer.", false,
                    "factory restore not confirmed"},
        RestoreCase{"NoReadBack", 1, false, true, 1,
                    "Factory Calibration was restored, but its values could not be read back.", false,
                    "factory restored"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CalibrationTest, RestoreBringsBackTheFactoryValuesAfterASavedCalibration)
{
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    Operator op(sensor);
    popups.answerConfirm(1);
    calibrate("25");
    ASSERT_FLOAT_EQ(gCalibCoefficient, 25.0f);

    popups.answerConfirm(1);
    restoreFactory();
    EXPECT_EQ(status(), "Factory Calibration was restored.");
    EXPECT_FLOAT_EQ(gCalibOffset, 0.076f);
    EXPECT_FLOAT_EQ(gCalibCoefficient, 50.0f);
    EXPECT_FLOAT_EQ(sensor.coefficient(), 50.0f);
}

TEST_F(CalibrationTest, ValuesAreUnknownWhenTheSensorDoesNotAnswerC)
{
    sim::SimSensor &sensor = addSensor(1);
    sensor.ignoreCommand('C', -1);
    startApp(100);
    UnansweredRepliesTimeOut passAtOnce(sensor, tickMs);
    EXPECT_EQ(shownValues(), "unknown") << "before a connection";
    connect();
    ASSERT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_EQ(shownValues(), "unknown");
    EXPECT_FALSE(Sondrix_CalibrationTabValuesKnown());
}

// A reply the line cut (here at a NUL, from "50.000" to "5") is no
// calibration: the page does not show a coefficient the sensor never sent.
TEST_F(CalibrationTest, ValuesAreUnknownWhenTheLineCutTheReplyToC)
{
    RT_TestSetClockSpeed(10);
    sim::SimSensor &sensor = addSensor(1);
    sensor.setReplyOverride('C', std::string("0.076, 5\0" "0.000", 13));
    startApp(100);
    connect();
    ASSERT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_EQ(shownValues(), "unknown");
    EXPECT_FALSE(Sondrix_CalibrationTabValuesKnown());
}

// ---- the record and the previous calibration ----

// A record that cannot be written is said on the page's status line.
TEST_F(CalibrationTest, ARecordThatCannotBeWrittenIsSaid)
{
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    Operator op(sensor);
    popups.answerConfirm(0);
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_OPEN, 1, RT_FAULT_NO_PERMISSION, 0, 0), 0);
    calibrate("25");
    RT_TestClearFaults();
    EXPECT_EQ(status(), "SONDRIX Calibration Done... The calibration record could not be written (Permission denied).");
    EXPECT_EQ(Accessible(gCalibrationTabPanel, CALIB_STATUS, RT_ACCESSIBLE_NAME), status());
    EXPECT_EQ(lastRecorded(), "none");
}

// The record is written ahead: a save the record cannot take is not
// written into the sensor.
TEST_F(CalibrationTest, ASaveTheRecordCannotTakeIsNotWritten)
{
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    Operator op(sensor);
    popups.answerConfirm(1);
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_NO_SPACE, 0, 0), 0);
    calibrate("25");
    RT_TestClearFaults();
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message,
              "The calibration record could not be written (No space left on device): nothing was written to the "
              "sensor.");
    EXPECT_FALSE(AnyFrameStartsWith(sensor, 'O') || AnyFrameStartsWith(sensor, 'L'));
    EXPECT_EQ(CountFrames(sensor, "X!"), 1u);
    EXPECT_FLOAT_EQ(sensor.coefficient(), 50.0f);
    expectPageRestored(sensor);
}

QAccessibleInterface *AccessibleOf(int panel, int control)
{
    return QAccessible::queryAccessibleInterface(rt::controlWidget(panel, control));
}

// Saved 25 mg/L over the factory 50: the previous calibration is the
// factory one, written back on the wire and read back, through the
// button's accessible press.
TEST_F(CalibrationTest, RestorePreviousPutsBackWhatWasOnTheSensorBeforeTheLastSave)
{
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    EXPECT_TRUE(dimmed(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON)) << "nothing recorded yet";
    EXPECT_EQ(Accessible(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON, RT_ACCESSIBLE_NAME),
              "Restore previous calibration...");
    Operator op(sensor);
    popups.answerConfirm(1);
    calibrate("25");
    ASSERT_FLOAT_EQ(sensor.coefficient(), 25.0f);
    ASSERT_FALSE(dimmed(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON));

    // Declined: nothing is sent.
    sensor.clearReceived();
    popups.answerConfirm(0);
    QAccessibleInterface *button = AccessibleOf(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON);
    ASSERT_NE(button, nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return popups.count(RT_POPUP_CONFIRM) == 2; }, 5000));
    EXPECT_EQ(sensor.receivedCount(), 0u);

    popups.answerConfirm(1);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([] { return status() == "The previous calibration was restored."; }, 10000)) << status();
    RecordedPopup question = popups.last(RT_POPUP_CONFIRM);
    EXPECT_EQ(question.title, "Restoring Previous Calibration");
    EXPECT_EQ(question.message.rfind("Put back the calibration this sensor held before 20", 0), 0u) << question.message;
    EXPECT_NE(question.message.find(": offset 0.076 V, coefficient 50.000 mg/L per Volt?"), std::string::npos)
        << question.message;

    // Written as a calibration writes: inside calibration mode, then read back.
    const std::vector<std::string> expected = {APP_MODE_ENTRY_TEXT_DEFAULT, "U!", "O0.076!", "L50.000!", "X!", "C!",
                                               APP_MODE_EXIT_TEXT_DEFAULT};
    long last = -1;
    for (const std::string &frame : expected) {
        long at = FirstFrame(sensor, frame);
        EXPECT_GT(at, last) << frame;
        last = at;
    }
    EXPECT_EQ(CountFrames(sensor, "R!"), 0u) << "no readings";
    EXPECT_FLOAT_EQ(sensor.offset(), 0.076f);
    EXPECT_FLOAT_EQ(sensor.coefficient(), 50.0f);
    EXPECT_FLOAT_EQ(gCalibCoefficient, 50.0f);
    EXPECT_FALSE(sensor.appMode());
    EXPECT_EQ(lastRecorded(), "previous restored");
    EXPECT_FALSE(dimmed(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON)) << "the 25 mg/L one is now the previous";
    EXPECT_EQ(gDeviceBusy, 0);
}

// A sensor that does not take the values back: reported as a save is.
TEST_F(CalibrationTest, RestorePreviousTheSensorDoesNotConfirmIsSaid)
{
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    Operator op(sensor);
    popups.answerConfirm(1);
    calibrate("25");
    sensor.ignoreCommand('L', -1);
    popups.answerConfirm(1);
    ASSERT_EQ(RT_TestCommit(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON), 0);
    EXPECT_EQ(status(), "SONDRIX Calibration Error: the sensor did not confirm the new calibration.");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "The sensor did not confirm the new calibration.");
    EXPECT_FLOAT_EQ(gCalibCoefficient, 25.0f) << "what the sensor reports";
    EXPECT_EQ(lastRecorded(), "previous restored but not confirmed");
}

// The demo's sensor: nobody moves it, it follows the calibration itself.
TEST_F(CalibrationTest, ASensorThatFollowsTheCalibrationCalibratesWithoutHands)
{
    sim::SimSensor &sensor = startConnected(1000, 14107, 20);
    // Each 'U' starts from the blank again: a second calibration works too.
    for (const char *concentration : {"50", "100"}) {
        SCOPED_TRACE(concentration);
        Operator op(sensor);
        op.answers = {{true, {}}, {true, {}}};
        popups.answerConfirm(1);
        calibrate(concentration);
        EXPECT_EQ(status(), "SONDRIX Calibration Done...");
        EXPECT_FLOAT_EQ(sensor.offset(), 0.076f);
    }
    EXPECT_FLOAT_EQ(sensor.coefficient(), 100.0f);
}

// ---- the calibration record and what it lets be written ----

const char kRecordHeader[] =
    "Time,Serial Number,Product ID,Unit,Standard Concentration,Blank Mean (V),Blank SD (V),Blank Drift (V/min),"
    "Standard Mean (V),Standard SD (V),Standard Drift (V/min),Offset Before (V),Coefficient Before,New Offset (V),"
    "New Coefficient,Outcome,Blank Verdict,Standard Verdict";

// A row of the simulated sensor's saved with these values before.
std::string SavedRow(const std::string &offsetBefore, const std::string &coefficientBefore,
                     const std::string &serial = "SN10482", const std::string &product = "SDX-200")
{
    return "2026-03-07T05:06:07," + serial + "," + product + ",mg/L,25,,,,,,," + offsetBefore + "," +
           coefficientBefore + ",0.153,25.000,saved and confirmed,,";
}

class CalibrationRecordTest : public CalibrationTest {
protected:
    void writeRecord(const std::string &content)
    {
        std::ofstream(path(CALIB_RECORD_FILE_NAME), std::ios::binary) << content;
    }
    static CalibPrevious offered()
    {
        CalibPrevious previous{};
        Sondrix_CalibRecordFindPrevious("SN10482", "SDX-200", &previous, nullptr, 0);
        return previous;
    }
    static std::string note() { return text(gCalibrationTabPanel, CALIB_RECORD_NOTE); }
};

// Values no calibration could produce are refused before anything is
// sent, and the record says so.
TEST_F(CalibrationRecordTest, DamagedValuesAreRefusedAndNothingIsSent)
{
    writeRecord(std::string(kRecordHeader) + "\n" + SavedRow("-0.5", "-50") + "\n");
    sim::SimSensor &sensor = startConnected();
    ASSERT_FALSE(dimmed(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON)) << "usable, to say why it refuses";
    popups.answerConfirm(1);
    ASSERT_EQ(RT_TestCommit(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON), 0);
    EXPECT_EQ(popups.count(RT_POPUP_CONFIRM), 0) << "nothing to ask";
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message,
              "The calibration record's values for this sensor are damaged (offset -0.5, coefficient -50): "
              "nothing was written.");
    EXPECT_EQ(status(), "SONDRIX Calibration Error: the calibration record's values for this sensor are damaged "
                        "(offset -0.5, coefficient -50): nothing was written.");
    EXPECT_EQ(sensor.receivedCount(), 0u);
    EXPECT_FLOAT_EQ(sensor.offset(), 0.076f);
    EXPECT_EQ(lastRecorded(), "refused: record damaged");
    EXPECT_EQ(gDeviceBusy, 0);
}

// Rows are the sensor's when both its serial number and product id
// match; a sensor that reports no serial number is matched to none.
struct MatchCase {
    const char *name;
    const char *serial, *product; // of the sensor
    bool offered;
    const char *note;
};

class RecordMatchTest : public CalibrationRecordTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(RecordMatchTest, OffersOnlyThisSensorsCalibration)
{
    const MatchCase &c = GetParam();
    writeRecord(std::string(kRecordHeader) + "\n" + SavedRow("0.500", "99.000", " ") + "\n" +
                SavedRow("0.500", "99.000", "", "SDX-300") + "\n" + SavedRow("0.400", "40.000") + "\n");
    sim::SimConfig config;
    config.id.serial = c.serial;
    config.id.productId = c.product;
    startConnected(config);
    ASSERT_TRUE(gDeviceConnected);
    EXPECT_EQ(dimmed(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON), !c.offered);
    EXPECT_EQ(note(), c.note);
    EXPECT_EQ(Accessible(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON, RT_ACCESSIBLE_DESCRIPTION), c.note);
}

const char kNoSerialNote[] = "This sensor reports no serial number: the calibration record cannot tell its "
                             "calibrations from another sensor's, so none is put back.";

INSTANTIATE_TEST_SUITE_P(Sensors, RecordMatchTest,
                         ::testing::Values(MatchCase{"ThisSensor", "SN10482", "SDX-200", true, ""},
                                           MatchCase{"SameSerialOtherProduct", "SN10482", "SDX-300", false, ""},
                                           MatchCase{"NoSerialNumber", "", "SDX-200", false, kNoSerialNote},
                                           MatchCase{"NoSerialNumberOtherProduct", "", "SDX-300", false,
                                                     kNoSerialNote}),
                         [](const auto &info) { return std::string(info.param.name); });

// As a spreadsheet saves it: CR LF, a line it mangled. The page names the
// file and the line; the rest is used and new rows follow the file's
// line end.
TEST_F(CalibrationRecordTest, ACrLfRecordWithAnUnreadableLineIsUsedAndTheLineNamed)
{
    writeRecord(std::string(kRecordHeader) + "\r\n" + "07/03/2026 05:06,SN10482,oops\r\n" + SavedRow("0.5", "50") +
                "\r\n");
    sim::SimSensor &sensor = startConnected();
    EXPECT_EQ(note(), "Line 2 of the calibration record " + path(CALIB_RECORD_FILE_NAME) +
                          " cannot be read; it was left out.");
    ASSERT_FALSE(dimmed(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON));
    popups.answerConfirm(1);
    ASSERT_EQ(RT_TestCommit(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON), 0);
    EXPECT_EQ(CountFrames(sensor, "O0.500!"), 1u);
    EXPECT_EQ(CountFrames(sensor, "L50.000!"), 1u);
    EXPECT_EQ(lastRecorded(), "previous restored");
    std::string record = readFile(CALIB_RECORD_FILE_NAME);
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), std::count(record.begin(), record.end(), '\r'));
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 5) << "the writing row and the outcome row";
}

int RecordFolderOpened(const char *folder, void *data)
{
    *static_cast<std::string *>(data) = folder;
    return 0;
}

TEST_F(CalibrationRecordTest, PageShowsTheRecordsPathAndOpensItsFolder)
{
    startConnected();
    const std::string shown = "Calibration record: " + path(CALIB_RECORD_FILE_NAME);
    EXPECT_EQ(text(gCalibrationTabPanel, CALIB_RECORD_PATH), shown);
    EXPECT_EQ(Accessible(gCalibrationTabPanel, CALIB_RECORD_PATH, RT_ACCESSIBLE_NAME), shown);
    std::string opened;
    RT_TestSetFolderOpener(RecordFolderOpened, &opened);
    QAccessibleInterface *button = AccessibleOf(gCalibrationTabPanel, CALIB_OPEN_RECORD_FOLDER_BUTTON);
    ASSERT_NE(button, nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }, 5000));
    EXPECT_EQ(opened, dir() + "/");
}

// The fault seam stands for a kill at every serial and file call of a
// restore in turn. Whatever the sensor holds after it, the record knows it
// may hold it: the sensor is unchanged unless a "writing" row is on the
// disk, and from then on the record offers what was on the sensor before,
// its outcome unknown until the outcome row.
struct RestoreKind {
    const char *name;
    int button;
    const char *restored; // the status after a restore without a kill
    bool factory;
};

class RestoreKillTest : public CalibrationRecordTest, public ::testing::WithParamInterface<RestoreKind> {};

TEST_P(RestoreKillTest, AKillAtAnyCallLeavesTheRecordTrue)
{
    const RestoreKind &restore = GetParam();
    keepLostLinksLost();
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    {
        Operator op(sensor);
        popups.answerConfirm(1);
        calibrate("25");
    }
    ASSERT_EQ(offered().kind, CALIB_PREVIOUS_FOUND);

    // A restore without a kill, to count its calls of each kind.
    const int kinds[] = {RT_CALL_COM_WRITE, RT_CALL_COM_READ, RT_CALL_COM_WAITING, RT_CALL_COM_CLEAR,
                         RT_CALL_FILE_OPEN, RT_CALL_FILE_WRITE, RT_CALL_FILE_READ, RT_CALL_FILE_CLOSE};
    RT_TestClearFaults();
    popups.answerConfirm(1);
    ASSERT_EQ(RT_TestCommit(gCalibrationTabPanel, restore.button), 0);
    ASSERT_EQ(status(), restore.restored);
    std::vector<unsigned> calls;
    for (int kind : kinds)
        calls.push_back(RT_TestCallCount(kind));
    // The program starts again: the sensor is connected anew and the page
    // reads the record afresh. A factory restore changes the sensor only
    // when it holds something else than its factory values.
    auto restart = [&] {
        if (restore.factory && sensor.offset() == 0.076f && sensor.coefficient() == 50.0f)
            sensor.setCalibration(0.153f, 25.0f);
        if (RT_ComPortLost(1) != 1) {
            sensor.hangUp();
            ASSERT_TRUE(sensor.plugIn(1));
        }
        // Nothing is asked of the sensor now: the ticks that show the loss
        // pass by hand.
        ASSERT_TRUE(advanceUntil([] { return !gDeviceConnected; }, 0.1));
        connect();
        ASSERT_TRUE(gDeviceConnected);
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX), 0);
    };
    ASSERT_NO_FATAL_FAILURE(restart());

    int kills = 0;
    for (size_t k = 0; k < std::size(kinds); k++)
        for (unsigned n = 1; n <= calls[k]; n++) {
            SCOPED_TRACE("kill at call " + std::to_string(n) + " of kind " + std::to_string(kinds[k]));
            const float beforeOffset = sensor.offset(), beforeCoefficient = sensor.coefficient();
            CalibPrevious asked = offered();
            if (restore.factory) {
                snprintf(asked.offset, sizeof asked.offset, "0.076");
                snprintf(asked.coefficient, sizeof asked.coefficient, "50.000");
            }
            ASSERT_EQ(asked.kind, CALIB_PREVIOUS_FOUND);
            const size_t rows = recordRows().size();
            RT_TestClearFaults();
            ASSERT_EQ(RT_TestArmFault(kinds[k], (int)n, RT_FAULT_KILLED, 0, 1), 0);
            popups.answerConfirm(1);
            ASSERT_EQ(RT_TestCommit(gCalibrationTabPanel, restore.button), 0);
            bool struck = RT_TestCallCount(kinds[k]) >= n;
            RT_TestClearFaults();
            if (!struck)
                continue;
            kills++;

            auto all = recordRows();
            std::vector<std::vector<std::string>> added(all.begin() + (long)rows, all.end());
            char offset[16], coefficient[16];
            snprintf(offset, sizeof offset, "%1.3f", (double)beforeOffset);
            snprintf(coefficient, sizeof coefficient, "%1.3f", (double)beforeCoefficient);
            if (added.empty()) {
                EXPECT_FLOAT_EQ(sensor.offset(), beforeOffset) << "written without a record";
                EXPECT_FLOAT_EQ(sensor.coefficient(), beforeCoefficient) << "written without a record";
            } else {
                EXPECT_EQ(added[0][15], "writing");
                EXPECT_TRUE(sensor.offset() == beforeOffset || sensor.offset() == std::stof(asked.offset));
                EXPECT_TRUE(sensor.coefficient() == beforeCoefficient ||
                            sensor.coefficient() == std::stof(asked.coefficient));
                CalibPrevious now = offered();
                EXPECT_EQ(now.kind, CALIB_PREVIOUS_FOUND);
                EXPECT_STREQ(now.offset, offset);
                EXPECT_STREQ(now.coefficient, coefficient);
                EXPECT_EQ(now.outcomeUnknown, added.size() == 1);
            }
            ASSERT_NO_FATAL_FAILURE(restart());
        }
    EXPECT_GT(kills, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Restores, RestoreKillTest,
    ::testing::Values(RestoreKind{"Previous", CALIB_RESTORE_PREVIOUS_BUTTON, "The previous calibration was restored.", false},
                      RestoreKind{"Factory", CALIB_RESTORE_FACTORY_BUTTON, "Factory Calibration was restored.", true}),
    [](const auto &info) { return std::string(info.param.name); });

// The last write has a "writing" row and no outcome: the page and the
// question say that the sensor may hold either calibration.
TEST_F(CalibrationRecordTest, AWriteWithoutOutcomeIsSaidToBeUnknown)
{
    std::string writing = SavedRow("0.200", "20.000");
    writing.replace(writing.find("saved and confirmed"), strlen("saved and confirmed"), "writing");
    writeRecord(std::string(kRecordHeader) + "\n" + writing + "\n");
    sim::SimSensor &sensor = startConnected();
    EXPECT_EQ(note(), "The outcome of the last write to this sensor (2026-03-07T05:06:07) is unknown: it may hold "
                      "either calibration.");
    popups.answerConfirm(1);
    ASSERT_EQ(RT_TestCommit(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON), 0);
    EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).message,
              "Put back the calibration this sensor held before 2026-03-07T05:06:07: offset 0.200 V, coefficient "
              "20.000 mg/L per Volt? The outcome of that write is unknown: the sensor may still hold these values.");
    EXPECT_EQ(CountFrames(sensor, "O0.200!"), 1u);
    EXPECT_EQ(note(), "") << "the write now has its outcome";
}

// The cable is pulled while the save question is read; a yes then writes
// nothing and ends as every lost link does.
TEST_F(CalibrationTest, LinkLostAtTheSaveQuestionEndsAsALostLink)
{
    keepLostLinksLost();
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    Operator op(sensor);
    unsigned ticksAtTheAnswer = 0;
    popups.answerConfirmAfter(1, [&] {
        sensor.hangUp();
        EXPECT_TRUE(waitUntil([] { return Sondrix_Comm_IsLinkLost() == 1; }, 5000));
        ticksAtTheAnswer = RT_TestTickCount();
    });
    calibrate("25");
    EXPECT_LT(RT_TestTickCount() - ticksAtTheAnswer, unsigned(COMM_REPLY_TIMEOUT))
        << "the window waited for a reply from a port closed after the loss";
    EXPECT_EQ(status(), "SONDRIX Calibration Error: the link to the sensor was lost. Nothing was written.");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "The link to the sensor was lost. Nothing was written.");
    EXPECT_FALSE(AnyFrameStartsWith(sensor, 'O') || AnyFrameStartsWith(sensor, 'L'));
    EXPECT_EQ(lastRecorded(), "link lost");
    EXPECT_EQ(recordRows().size(), 1u) << "no writing row: nothing went out";
}

// The cable is pulled while a prompt or the save question is open: the
// window says so at once, the dialog still open, and whatever the operator
// answers then, nothing more reaches the sensor and the calibration ends
// as a lost link does.
struct DialogAtLoss {
    const char *name;
    int prompt; /* the prompt open (0 the blank's, 1 the standard's), -1 the save question */
    bool answerOk;
};

class CalibrationDialogLinkLostTest : public CalibrationTest, public ::testing::WithParamInterface<DialogAtLoss> {};

TEST_P(CalibrationDialogLinkLostTest, IsShownAtOnceAndAnyAnswerEndsAsALostLink)
{
    const DialogAtLoss &c = GetParam();
    keepLostLinksLost();
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    Operator op(sensor);
    std::string shownWhileOpen, ledWhileOpen;
    size_t framesAtLoss = 0;
    auto pull = [&] {
        op.hold = true; /* the prompt stays open meanwhile */
        sensor.hangUp();
        waitUntil([] { return text(gMainTabPanel, MAIN_MESSAGE) == "The connection to the SONDRIX was lost."; }, 5000);
        shownWhileOpen = text(gMainTabPanel, MAIN_MESSAGE);
        ledWhileOpen = Accessible(gMainPanel, PANEL_COMM_LED, RT_ACCESSIBLE_DESCRIPTION);
        framesAtLoss = sensor.received().size();
        op.hold = false;
    };
    if (c.prompt >= 0) {
        op.answers[(size_t)c.prompt].ok = c.answerOk;
        op.when = [&] { return RT_TestFindPanel("MessageBox.uir") > 0 && op.prompts.size() == (size_t)c.prompt; };
        op.then = pull;
    } else {
        popups.answerConfirmAfter(c.answerOk ? 1 : 0, pull);
    }
    calibrate("25");
    EXPECT_EQ(shownWhileOpen, "The connection to the SONDRIX was lost.")
        << "the window said the sensor was connected while the dialog was open";
    EXPECT_EQ(ledWhileOpen, "failed");
    EXPECT_EQ(status(), "SONDRIX Calibration Error: the link to the sensor was lost. Nothing was written.");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "The link to the sensor was lost. Nothing was written.");
    EXPECT_EQ(sensor.received().size(), framesAtLoss) << "nothing went out after the loss";
    EXPECT_EQ(lastRecorded(), "link lost");
    EXPECT_EQ(recordRows().size(), 1u) << "no writing row: nothing went out";
    EXPECT_EQ(gDeviceBusy, 1) << "only the hold of a lost connection";
}

INSTANTIATE_TEST_SUITE_P(
    Where, CalibrationDialogLinkLostTest,
    ::testing::Values(DialogAtLoss{"BlankPromptThenOk", 0, true}, DialogAtLoss{"BlankPromptThenCancel", 0, false},
                      DialogAtLoss{"StandardPromptThenOk", 1, true},
                      DialogAtLoss{"SaveQuestionThenYes", -1, true}, DialogAtLoss{"SaveQuestionThenNo", -1, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A sensor on its own power is unplugged at the blank's prompt and found
// again on another port before the operator clicks OK: no reading of the
// calibration goes to it, the calibration ends as a lost link, and the
// sensor is taken out of the calibration mode it stayed in.
TEST_F(CalibrationTest, ASensorFoundAgainAtAPromptIsTakenOutOfCalibrationModeAndNotMeasured)
{
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    sensor.setKeepsModesAcrossHangUp(true);
    Operator op(sensor);
    size_t framesWhenFound = 0;
    op.when = [&] { return RT_TestFindPanel("MessageBox.uir") > 0; };
    op.then = [&] {
        op.hold = true;
        sensor.hangUp();
        ASSERT_TRUE(sensor.plugIn(5)) << sensor.lastError();
        ASSERT_TRUE(waitUntil([] { return text(gMainTabPanel, MAIN_MESSAGE).rfind("Found the SONDRIX again on COM5", 0) == 0; },
                              10000))
            << text(gMainTabPanel, MAIN_MESSAGE);
        EXPECT_FALSE(sensor.calibrationMode()) << "found again, it is taken out of calibration mode";
        framesWhenFound = sensor.received().size();
        op.hold = false;
    };
    calibrate("25");
    EXPECT_EQ(status(), "SONDRIX Calibration Error: the link to the sensor was lost. Nothing was written.");
    EXPECT_EQ(lastRecorded(), "link lost");
    const std::vector<std::string> frames = sensor.received();
    for (size_t i = framesWhenFound; i < frames.size(); i++)
        EXPECT_NE(frames[i].rfind("R!", 0), 0u) << "a reading was asked of the sensor found again";
    EXPECT_FALSE(sensor.calibrationMode());
    EXPECT_TRUE(gDeviceConnected);
}

// The cable is pulled while a restore's question is read: the window says
// so at once, and a yes then writes nothing and ends as a lost link does.
enum class RestoreOf { Factory, Previous };

class RestoreQuestionLinkLostTest : public CalibrationTest, public ::testing::WithParamInterface<RestoreOf> {};

TEST_P(RestoreQuestionLinkLostTest, IsShownAtOnceAndAYesWritesNothing)
{
    keepLostLinksLost();
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    const int control = GetParam() == RestoreOf::Factory ? CALIB_RESTORE_FACTORY_BUTTON : CALIB_RESTORE_PREVIOUS_BUTTON;
    if (GetParam() == RestoreOf::Previous) {
        Operator op(sensor);
        popups.answerConfirm(1);
        calibrate("25");
    }
    const size_t rowsBefore = recordRows().size();
    bool lossShown = false;
    popups.answerConfirmAfter(1, [&] {
        sensor.hangUp();
        lossShown = waitUntil([] { return text(gMainTabPanel, MAIN_MESSAGE) == "The connection to the SONDRIX was lost."; },
                              5000);
    });
    ASSERT_EQ(RT_TestCommit(gCalibrationTabPanel, control), 0);
    EXPECT_TRUE(lossShown) << "the window said the sensor was connected while the question was open: "
                           << text(gMainTabPanel, MAIN_MESSAGE);
    EXPECT_FALSE(gDeviceConnected);
    EXPECT_EQ(status(), "SONDRIX Calibration Error: the link to the sensor was lost. Nothing was written.");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "The link to the sensor was lost. Nothing was written.");
    EXPECT_EQ(lastRecorded(), "link lost");
    EXPECT_EQ(recordRows().size(), rowsBefore + 1) << "no writing row: nothing went out";
    EXPECT_EQ(activeTab(), MAIN_TAB_PAGE_INDEX);
    EXPECT_EQ(gDeviceBusy, 1) << "only the hold of a lost connection";
}

INSTANTIATE_TEST_SUITE_P(Of, RestoreQuestionLinkLostTest, ::testing::Values(RestoreOf::Factory, RestoreOf::Previous),
                         [](const auto &info) {
                             return std::string(info.param == RestoreOf::Factory ? "TheFactoryCalibration"
                                                                                 : "ThePreviousCalibration");
                         });

TEST_F(CalibrationTest, ASensorThatDoesNotEnterCalibrationModeIsNotMeasured)
{
    sim::SimSensor &sensor = startConnected();
    sensor.ignoreCommand('U', -1);
    Operator op(sensor);
    calibrate("50");
    EXPECT_EQ(status(), "SONDRIX Calibration Error: the sensor did not enter calibration mode. Nothing was written.");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "The sensor did not enter calibration mode. Nothing was written.");
    EXPECT_TRUE(op.prompts.empty());
    EXPECT_EQ(CountFrames(sensor, "R!"), 0u);
    EXPECT_EQ(CountFrames(sensor, "X!"), 1u) << "in case it entered it all the same";
    EXPECT_EQ(lastRecorded(), "calibration mode not entered");
    expectPageRestored(sensor);
}

// A termination signal during a calibration ends the program as Quit
// does, after taking the sensor out of calibration mode as Cancel does:
// at the blank's prompt and while the blank is measured.
enum class SignalAt { BlankPrompt, BlankMeasuring };

class CalibrationSignalTest : public CalibrationTest, public ::testing::WithParamInterface<SignalAt> {};

struct MainLoopWatch {
    bool ended = false;
    bool watchEndedIt = false;
    std::chrono::steady_clock::time_point deadline;
};

void WatchTheLoop(void *data)
{
    auto *w = static_cast<MainLoopWatch *>(data);
    if (w->ended)
        return;
    if (std::chrono::steady_clock::now() > w->deadline) {
        w->watchEndedIt = true;
        QuitUserInterface(0);
        return;
    }
    RT_PostCall(WatchTheLoop, w);
}

TEST_P(CalibrationSignalTest, EndsTheProgramAfterEndingCalibrationMode)
{
    sim::SimSensor &sensor = startConnected();
    Operator op(sensor);
    MainLoopWatch watch;
    if (GetParam() == SignalAt::BlankPrompt) {
        op.hold = true;
        op.when = [] { return RT_TestFindPanel("MessageBox.uir") > 0; };
    } else {
        op.when = [&] { return CountFrames(sensor, "R!") >= 3; };
    }
    op.then = [&] {
        watch.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        RT_PostCall(WatchTheLoop, &watch);
        raise(SIGTERM);
    };
    RT_PostCall([](void *) { calibrate("50"); }, nullptr);
    Sondrix_RunMainLoop();
    watch.ended = true;

    EXPECT_FALSE(watch.watchEndedIt) << "the program went on after the signal";
    EXPECT_EQ(RT_TestFindPanel("MessageBox.uir"), 0);
    // Sent without waiting for its reply: the quit ends every wait.
    EXPECT_TRUE(waitUntil([&] { return CountFrames(sensor, "X!") >= 1 && !sensor.calibrationMode(); }, 5000));
    EXPECT_LE(CountFrames(sensor, "R!"), GetParam() == SignalAt::BlankPrompt ? 0u : 5u);
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0) << "no error to click away";
    EXPECT_EQ(lastRecorded(), "cancelled");
}

INSTANTIATE_TEST_SUITE_P(When, CalibrationSignalTest,
                         ::testing::Values(SignalAt::BlankPrompt, SignalAt::BlankMeasuring),
                         [](const auto &info) {
                             return std::string(info.param == SignalAt::BlankPrompt ? "AtTheBlankPrompt"
                                                                                    : "WhileTheBlankIsMeasured");
                         });

// A termination signal while the save question is read: the question
// closes unanswered, nothing is written, the sensor leaves calibration
// mode, and the record says the calibration was cancelled, not declined.
TEST_F(CalibrationTest, ASignalAtTheSaveQuestionIsACancelNotADecline)
{
    sim::SimSensor &sensor = startConnected(2000, 2000 + 13107);
    Operator op(sensor);
    popups.answerConfirmAfter(0, [] { // the box a signal closes answers no
        raise(SIGTERM);
        EXPECT_TRUE(waitUntil([] { return Sondrix_Comm_IsQuitRequested() == 1; }, 5000));
    });
    calibrate("25");
    EXPECT_FALSE(AnyFrameStartsWith(sensor, 'O') || AnyFrameStartsWith(sensor, 'L'));
    EXPECT_TRUE(waitUntil([&] { return CountFrames(sensor, "X!") >= 1 && !sensor.calibrationMode(); }, 5000));
    EXPECT_EQ(lastRecorded(), "cancelled");
}

} // namespace
