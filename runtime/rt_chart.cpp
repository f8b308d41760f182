/*
 * rt_chart.cpp - the strip-chart calls and attributes of runtime.h, over
 * the chart of rt_chart_view.h, and the time format they take.
 */
#include "runtime/runtime.h"
#include "runtime/rt_chart_view.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"

#include <QImage>
#include <QWidget>

#include <climits>
#include <cmath>
#include <cstring>

/* "%#X" drops the leading zero; other text is kept literally, quoted where
 * Qt would read its letters as codes. */
QString rt::qtTimeFormat(const char *format)
{
    // Text gathers in literal until a known code arrives, so that a whole run is quoted at once.
    // "%H:%M:%S" becomes "HH:mm:ss", while "%d at %H" becomes "dd' at 'HH", since letters left
    // bare would be read as codes.
    QString out;
    QString literal;
    auto flushLiteral = [&]() {
        if (literal.isEmpty())
            return;
        bool needsQuotes = false;
        for (QChar c : literal)
            needsQuotes = needsQuotes || c.isLetter() || c == QLatin1Char('\'');
        if (needsQuotes) {
            // Inside a quoted run Qt reads two quotes as one, so each quote in the text is doubled
            // before the run is enclosed.
            QString quoted = literal;
            quoted.replace(QLatin1String("'"), QLatin1String("''"));
            out += QLatin1Char('\'') + quoted + QLatin1Char('\'');
        } else {
            out += literal;
        }
        literal.clear();
    };

    for (const char *p = format; *p; ++p) {
        if (*p != '%') {
            // Bytes above 127 are Latin-1 characters; the cast keeps a signed char from turning
            // them into negative values.
            literal += QChar(uchar(*p));
            continue;
        }
        const char *start = p;
        ++p;
        bool noPad = false;
        if (*p == '#') {
            noPad = true;
            ++p;
        }
        // The digits are skipped, not honoured: "%3f" and "%6f" both give "zzz", three digits of
        // milliseconds.
        while (*p >= '0' && *p <= '9') // digit count of "%3f"
            ++p;
        const char *code = nullptr;
        switch (*p) {
        case 'H': code = noPad ? "H" : "HH"; break;
        case 'I': code = noPad ? "h" : "hh"; break;
        case 'M': code = noPad ? "m" : "mm"; break;
        case 'S': code = noPad ? "s" : "ss"; break;
        case 'f': code = "zzz"; break;
        case 'p': code = "AP"; break;
        case 'd': code = noPad ? "d" : "dd"; break;
        case 'm': code = noPad ? "M" : "MM"; break;
        case 'b': code = "MMM"; break;
        case 'B': code = "MMMM"; break;
        case 'a': code = "ddd"; break;
        case 'A': code = "dddd"; break;
        case 'y': code = "yy"; break;
        case 'Y': code = "yyyy"; break;
        // A doubled percent joins the surrounding text instead of ending it; the continue goes to
        // the next character of the format, past the code handling below.
        case '%': literal += QLatin1Char('%'); continue;
        default: break;
        }
        if (!code) {
            // Not a code we know: keep it as text, as a formatter would.
            if (*p == '\0')
                --p;
            // Everything from the percent sign to the unknown letter is kept, flags and digits
            // included: "%#Q" stays "%#Q". When the format ends early, the step back above leaves
            // p on the last real character, so the loop's own increment lands on the terminator
            // and does not pass it.
            for (const char *q = start; q <= p; ++q)
                literal += QChar(uchar(*q));
            continue;
        }
        flushLiteral();
        out += QLatin1String(code);
    }
    // Text after the last code is still waiting here; without this flush "%S s" would lose its
    // ending.
    flushLiteral();
    return out;
}

// The chart is looked up afresh on each call, by object name among the direct children alone, so a
// chart nested deeper is not taken for this widget's own. The cast turns both a missing child and
// one of another type into null.
rt::StripChart *rt::chartOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QObject *child = widget->findChild<QObject *>(QLatin1String(rt::kStripChartObjectName),
                                                  Qt::FindDirectChildrenOnly);
    return dynamic_cast<StripChart *>(child);
}

namespace {

using rt::StripChart;
using rt::chartOf;

// Every public call below starts here. A result of 0 promises that *chart is not null; a control
// that exists but carries no chart gives the same error as a missing control.
int findChart(int panel, int control, StripChart **chart)
{
    QWidget *widget = rt::controlWidget(panel, control);
    // A missing widget does not say which number was wrong, so the panel is looked up as well to
    // choose the error.
    if (!widget)
        return rt::panelWidget(panel) ? RT_ERR_BAD_CONTROL : RT_ERR_BAD_PANEL;
    *chart = chartOf(widget);
    return *chart ? 0 : RT_ERR_BAD_CONTROL;
}

// For the calls on the axis name and axis items, which accept the left axis alone. The chart is
// found first, so a wrong panel or control is reported ahead of a wrong axis.
int findChartAxis(int panel, int control, int axis, StripChart **chart)
{
    if (int err = findChart(panel, control, chart))
        return err;
    return axis == VAL_LEFT_YAXIS ? 0 : RT_ERR_BAD_ARGUMENT;
}

} // namespace

namespace rt {

void stripChartAttach(QWidget *placeholder, int panel, int control)
{
    // Attaching again to the same placeholder does nothing, so an existing chart keeps its data.
    if (!chartOf(placeholder))
        new StripChart(placeholder, panel, control);
}

// The return value says whether the attribute was the chart's to handle, not whether it succeeded:
// the chart's own code goes to *result, which stays untouched when false is returned.
bool stripChartSetAttribute(QWidget *widget, int attribute, double value, int *result)
{
    StripChart *chart = chartOf(widget);
    if (!chart)
        return false;
    switch (attribute) {
    case ATTR_POINTS_PER_SCREEN:
    case ATTR_POINTS_KEPT:
    case ATTR_XAXIS_OFFSET:
    case ATTR_XAXIS_GAIN:
        *result = chart->setAttribute(attribute, value);
        return true;
    default:
        return false;
    }
}

// Answers for the same four attributes as stripChartSetAttribute; keep the two lists in step, or
// an attribute could be set but not read back.
bool stripChartGetAttribute(QWidget *widget, int attribute, double *value, int *result)
{
    StripChart *chart = chartOf(widget);
    if (!chart)
        return false;
    switch (attribute) {
    case ATTR_POINTS_PER_SCREEN:
    case ATTR_POINTS_KEPT:
    case ATTR_XAXIS_OFFSET:
    case ATTR_XAXIS_GAIN:
        *result = chart->attribute(attribute, value);
        return true;
    default:
        return false;
    }
}

} // namespace rt

int PlotStripChart(int panel, int control, const double *values, int count)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    // One value per trace and step: a multiple of the trace count.
    if (!values || count < 1 || count % chart->traceCount() != 0)
        return RT_ERR_BAD_ARGUMENT;
    // The chart takes steps, not values: 6 values on a chart of 2 traces are 3 steps.
    chart->plot(values, count / chart->traceCount());
    return 0;
}

int ClearStripChart(int panel, int control)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    chart->clear();
    return 0;
}

int RT_GetStripChartPoints(int panel, int control, int trace, double *values, int max)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    // Traces count from 1 for callers and from 0 inside the chart. A null array is accepted only
    // with a max of 0.
    if (trace < 1 || trace > chart->traceCount() || max < 0 || (!values && max > 0))
        return RT_ERR_BAD_ARGUMENT;
    return chart->points(trace - 1, values, max);
}

int RT_TestStripChartTimes(int panel, int control, double *since1900, int max)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    if (max < 0 || (!since1900 && max > 0))
        return RT_ERR_BAD_ARGUMENT;
    return chart->times(since1900, max);
}

int RT_TestStripChartTimeLabel(int panel, int control, int label, char *text, int size)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    const QStringList labels = chart->timeLabels();
    if (label < 0 || label >= labels.size() || !text || size < 1)
        return RT_ERR_BAD_ARGUMENT;
    rt::copyLatin1(labels[label], text, size);
    // Returns how many labels there are, not which one was copied, so asking for label 0 tells a
    // caller how far to go on. With no labels, even 0 is refused.
    return int(labels.size());
}

int SetTraceAttributeEx(int panel, int control, int trace, int attribute, int value)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    // The attribute is judged before the trace, so an unknown attribute is reported as such even
    // when the trace is wrong too.
    if (attribute != ATTR_TRACE_COLOR)
        return RT_ERR_BAD_ATTRIBUTE;
    if (trace < 1 || trace > chart->traceCount())
        return RT_ERR_BAD_ARGUMENT;
    chart->setTraceColor(trace - 1, value);
    return 0;
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    // Axis, mode and limits go to the chart unchecked, and its answer is the caller's result;
    // findChartAxis would turn away every axis but the left.
    return chart->setScaling(axis, mode, min, max);
}

int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min, double *max)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    return chart->scaling(axis, mode, min, max);
}

int SetAxisTimeFormat(int panel, int control, int axis, const char *format)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    if (axis != VAL_BOTTOM_XAXIS || !format)
        return RT_ERR_BAD_ARGUMENT;
    // The format is translated once, here; the chart receives Qt's notation.
    chart->setTimeFormat(rt::qtTimeFormat(format));
    return 0;
}

int SetAxisName(int panel, int control, int axis, const char *name)
{
    StripChart *chart = nullptr;
    if (int err = findChartAxis(panel, control, axis, &chart))
        return err;
    chart->setYName(rt::fromLatin1(name ? name : ""));
    return 0;
}

int ClearAxisItems(int panel, int control, int axis)
{
    StripChart *chart = nullptr;
    if (int err = findChartAxis(panel, control, axis, &chart))
        return err;
    // The item list is changed directly, so the chart must be told afterwards through
    // itemsChanged, here and in InsertAxisItem.
    chart->items.clear();
    chart->itemsChanged();
    return 0;
}

int InsertAxisItem(int panel, int control, int axis, int index, const char *label, double value)
{
    StripChart *chart = nullptr;
    if (int err = findChartAxis(panel, control, axis, &chart))
        return err;
    const int count = int(chart->items.size());
    // Both -1 and the present count append. With three items, 0 to 3 are valid places, and 3 puts
    // the new one last.
    if (index == -1)
        index = count;
    if (!label || index < 0 || index > count || !std::isfinite(value))
        return RT_ERR_BAD_ARGUMENT;
    chart->items.insert(chart->items.begin() + index, {rt::fromLatin1(label), value});
    chart->itemsChanged();
    return 0;
}

int GetNumAxisItems(int panel, int control, int axis, int *count)
{
    StripChart *chart = nullptr;
    if (int err = findChartAxis(panel, control, axis, &chart))
        return err;
    if (!count)
        return RT_ERR_BAD_ARGUMENT;
    *count = int(chart->items.size());
    return 0;
}

int GetAxisItem(int panel, int control, int axis, int index, char *label, int size, double *value)
{
    StripChart *chart = nullptr;
    if (int err = findChartAxis(panel, control, axis, &chart))
        return err;
    if (index < 0 || index >= int(chart->items.size()))
        return RT_ERR_BAD_ARGUMENT;
    const auto &item = chart->items[size_t(index)];
    // Each output is optional: a null label, or a size with no room for the terminator, skips the
    // text and still delivers the value.
    if (label && size >= 1)
        rt::copyLatin1(item.first, label, size);
    if (value)
        *value = item.second;
    return 0;
}

int RT_GetChartView(int panel, int control, int *held, double *first, double *last)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    const auto [from, to] = chart->shownSpan();
    if (held)
        *held = chart->viewHeld() ? 1 : 0;
    if (first)
        *first = from;
    if (last)
        *last = to;
    return 0;
}

int RT_ResetChartView(int panel, int control)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    chart->resetView();
    return 0;
}

int RT_GetChartStretch(int panel, int control, double *first, double *last)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    double from = 0, to = 0;
    // Returns 0 when no stretch is set, leaving *first and *last as they were, and 1 when there is
    // one.
    if (!chart->stretch(&from, &to))
        return 0;
    if (first)
        *first = from;
    if (last)
        *last = to;
    return 1;
}

int RT_SetChartStretch(int panel, int control, double first, double last)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    // Must come before the comparison below: a NaN compares false with everything and would
    // otherwise be set as a stretch.
    if (!std::isfinite(first) || !std::isfinite(last))
        return RT_ERR_BAD_ARGUMENT;
    // Reversed ends are the way to clear: 5 and 2 remove the stretch, while 5 and 5 set one of no
    // length.
    if (first > last)
        chart->clearStretch();
    else
        chart->setStretch(first, last);
    return 0;
}

int RT_GetChartPointsBetween(int panel, int control, double first, double last, double *times,
                             double *values, int max)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    if (max < 0 || (max > 0 && (!times || !values)))
        return RT_ERR_BAD_ARGUMENT;
    return chart->keptPointsBetween(first, last, times, values, max);
}

int RT_GetChartCursorText(int panel, int control, char *text, int size)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    if (!text || size < 1)
        return RT_ERR_BAD_ARGUMENT;
    rt::copyLatin1(chart->cursorText(), text, size);
    return 0;
}

int RT_GetChartPicture(int panel, int control, int format, int scale, char *buffer, int size)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    if ((format != RT_PICTURE_PNG && format != RT_PICTURE_SVG) || (scale != 1 && scale != 2) ||
        size < 0 || (size > 0 && !buffer))
        return RT_ERR_BAD_ARGUMENT;
    // The picture is made on every call, even one that only asks for the size, so a chart that
    // changes between two calls may give two different sizes.
    const QByteArray bytes = chart->pictureFile(format == RT_PICTURE_SVG, scale);
    if (bytes.isEmpty() || bytes.size() > INT_MAX)
        return RT_ERR_GENERAL;
    // A picture that does not fit is not copied in part; the buffer stays as it was. As the bytes
    // are never empty here, a size of 0 with a null buffer cannot reach the copy.
    if (bytes.size() <= size)
        memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    // The full size is returned whether or not the bytes were copied. A caller may pass 0 first,
    // allocate what is returned and call again; a result above its size means nothing was written.
    return int(bytes.size());
}
