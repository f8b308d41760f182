/*
 * bench_support.h - what every figure family of the bench shares: the
 * clocks and the report line, a scratch working directory, starting and
 * connecting the application in-process, the sondrix-sim program, runs on
 * an Xvfb of their own, and the paint counter.
 */
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "runtime/rt_test.h"
#include "runtime/runtime.h"

namespace sim {
class SimSensor;
}

namespace bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to);
/* CPU of the user-interface thread, and of this whole process (every
 * thread), in seconds. */
double ThreadCpuSeconds();
double ProcessCpuSeconds();
/* Resident memory now and at its peak since ResetPeakResident, in KiB. */
long ResidentKiB();
long PeakResidentKiB();
void ResetPeakResident();

void Report(const char *name, double value, const char *unit);

/* Processes events (sleeping between them) until the condition holds or
 * the time is up; true when it held. */
bool RunUntil(const std::function<bool()> &condition, double seconds);
void RunFor(double seconds);
/* Runs the program's own event loop, as the program does between
 * operator actions, for the given time. */
void RunMainLoopFor(double seconds);

/* A scratch working directory with its own port map and runtime folder. */
class Scratch {
public:
    Scratch();
    std::string portsDir() const { return root_ + "/config/sondrix/ports"; }
    const std::string &root() const { return root_; }
    void writeSettings(int port, int baud) const;

private:
    QTemporaryDir dir_;
    std::string root_;
};

/* A control's text. */
std::string Text(int panel, int control);

bool StartApp();
void StopApp();
/* The connect button pressed; true when the window says it is connected. */
bool Connect();
/* Starts the application and connects it; on failure says which figure
 * could not be measured. */
bool StartConnected(const char *figure);
/* The simulated sensor published as COM1 of the scratch port map, then
 * StartConnected. */
bool StartConnectedTo(sim::SimSensor &sensor, const Scratch &scratch, const char *figure);

/* sondrix-sim on COM1 of the scratch port map, with further options; false
 * (said for the figure) when it did not get ready. Only its "ready" line
 * is read; whatever else it prints must not wake this process. */
bool StartSimProgram(QProcess &simulator, const QString &binDir, const Scratch &scratch,
                     const QStringList &options, const char *figure);

/* n readings through the line processor as if they had streamed in: the
 * program stands still a second before each (both clocks move on), so the
 * reading allowance takes them all and the program's clocks end n seconds
 * on. Says how many of them the collection took, as
 * "<figure>_readings_fed". */
void FeedReadings(int n, const char *figure);

/* Readings the program has taken since start-up (gReadingsTaken). */
unsigned long ReadingsTaken();
/* Says, as `name`, how many readings a second the program took from
 * `takenBefore` over `seconds`, so that a figure that measured no readings
 * shows it beside its value. The data pages take every reading (1 a
 * second from a real sensor); the main page takes the newest of the lines
 * each 100 ms tick finds, so a 32-a-second stream shows 10 a second. */
void ReportReadingRate(const std::string &name, unsigned long takenBefore, double seconds);

/* Answers every file dialog with the path in data: an existing file, or
 * (New) a file to be created. */
void AnswerFileDialogs(const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data);
void AnswerNewFileDialogs(const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data);

/* A program on a real X server (Xvfb) of its own, started through
 * xvfb-run with the given arguments; its lines are passed on. */
void RunOnX(const QString &program, const QStringList &arguments, int timeoutSeconds = 150);
/* This bench again, on Xvfb, with the given argument. */
void RunChildOnX(const QString &self, const char *childArgument);

/* The floor program beside this bench (floor.cpp). */
QString FloorProgram();
/* The folder of this bench and the programs beside it, known before the
 * application object is made. */
QString BinDir();

/* Counts the paint events each widget of the window gets, and the pixels
 * they ask to be painted. */
class PaintCounter : public QObject {
public:
    std::map<std::string, long> counts;
    std::map<std::string, double> pixels;
    long total = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
};

} // namespace bench
