// The interval and baud-rate dialogs through Qt's accessibility
// interfaces, as a screen reader or an automation tool uses them: every
// control has a name, and the choices and buttons work by their actions.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QWidget>

#include <string>
#include <vector>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "maintab/baud_rate_dialog.h"
#include "readings/datalog.h"
#include "tests/app/app_fixture.h"

namespace {

// Drives each dialog from inside its own event loop and reads the status labels the way an
// assistive tool would. A test posts a probe, then opens the dialog with a call that returns once
// the dialog ends; the probe waits until the panel is visible, flattens its accessibility tree
// into a list, notes operable controls without a name and lets the test's own function find
// controls by name and act on them. The test then checks what the program recorded from the
// choice.
QWidget *TopLevel(const char *objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(objectName) && widget->isVisible())
            return widget;
    return nullptr;
}

// Walks depth first and puts a parent before its children; the root itself is not added. The
// interfaces stay owned by Qt, so nobody deletes the pointers in the list.
void Collect(QAccessibleInterface *node, std::vector<QAccessibleInterface *> *out)
{
    for (int i = 0; i < node->childCount(); i++) {
        QAccessibleInterface *child = node->child(i);
        if (!child)
            continue;
        out->push_back(child);
        Collect(child, out);
    }
}

// The match is exact, and with equal names the first in tree order wins.
QAccessibleInterface *Named(const std::vector<QAccessibleInterface *> &nodes,
                            const QString &name)
{
    for (QAccessibleInterface *node : nodes)
        if (node->text(QAccessible::Name) == name)
            return node;
    return nullptr;
}

/* Runs inside a dialog's loop: checks the names, then acts. */
struct AccessProbe {
    const char *panelName;
    std::vector<std::string> unnamed; /* operable controls without a name */
    bool acted = false;
    // A plain function pointer, so the lambdas given here cannot capture anything.
    void (*act)(const std::vector<QAccessibleInterface *> &) = nullptr;

    static void Run(void *data)
    {
        auto *self = static_cast<AccessProbe *>(data);
        QWidget *top = TopLevel(self->panelName);
        if (!top) {
            // The panel is not up yet: posting again and returning lets the event loop go on to
            // show it.
            RT_PostCall(Run, data);
            return;
        }
        std::vector<QAccessibleInterface *> nodes;
        Collect(QAccessible::queryAccessibleInterface(top), &nodes);
        for (QAccessibleInterface *node : nodes) {
            QAccessible::Role role = node->role();
            bool operable = role == QAccessible::CheckBox || role == QAccessible::Button ||
                            role == QAccessible::EditableText;
            // The object name is kept because it is what can still identify a control that has no
            // accessible name.
            if (operable && node->text(QAccessible::Name).isEmpty())
                self->unnamed.push_back(node->object()->objectName().toStdString());
        }
        // This comes after the name check because it presses OK, which ends the dialog the nodes
        // belong to.
        self->act(nodes);
        self->acted = true;
    }
};

using DialogAccessTest = AppTest;

TEST_F(DialogAccessTest, IntervalDialogIsNamedAndWorksByItsActions)
{
    startApp();
    AccessProbe probe{"INTERVAL_PANEL", {}};
    probe.act = [](const std::vector<QAccessibleInterface *> &nodes) {
        QAccessibleInterface *value = Named(nodes, "Datalogging interval in seconds");
        ASSERT_NE(value, nullptr);
        value->setText(QAccessible::Value, "12");
        QAccessibleInterface *ok = Named(nodes, "OK");
        ASSERT_NE(ok, nullptr);
        ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    // Posted first, since the next call holds the test until the dialog closes.
    RT_PostCall(AccessProbe::Run, &probe);
    ASSERT_EQ(DataLoggingIntervalMain(), 0);
    ASSERT_TRUE(probe.acted);
    // front() is evaluated only when the expectation fails, so an empty list is never read.
    EXPECT_TRUE(probe.unnamed.empty()) << probe.unnamed.front();
    EXPECT_EQ(DidUserSelectToLogData(), 1);
    EXPECT_EQ(GetCurrentDataloggingInterval(), 12);
}

TEST_F(DialogAccessTest, BaudRateDialogIsNamedAndWorksByItsActions)
{
    startApp();
    AccessProbe probe{"SETBAUD_PANEL", {}};
    probe.act = [](const std::vector<QAccessibleInterface *> &nodes) {
        QAccessibleInterface *box = Named(nodes, "38400 baud");
        ASSERT_NE(box, nullptr);
        box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // Checked before OK, while the box still exists. The dialog opens at 9600, so 38400 at the
        // end shows that the toggle took effect.
        EXPECT_TRUE(box->state().checked);
        QAccessibleInterface *ok = Named(nodes, "OK");
        ASSERT_NE(ok, nullptr);
        ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    RT_PostCall(AccessProbe::Run, &probe);
    ASSERT_EQ(SetNewBaudRateMain(9600), 0);
    ASSERT_TRUE(probe.acted);
    EXPECT_TRUE(probe.unnamed.empty()) << probe.unnamed.front();
    EXPECT_EQ(NewBaudRateSelctedByUser(), 38400);
}

TEST_F(DialogAccessTest, StatusLinesAreReadableBeyondTheirNames)
{
    startApp();
    const char status[] = "Data are being logged every second to: log.csv";
    const struct {
        int panel, control;
        // SetCtrlVal takes the numeric id, while findChild needs the widget's object name.
        const char *name;
    } lines[] = {{gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE, "RTDATA_DATALOG_MESSAGE"},
                 {gGraphTabPanel, GRAPH_DATALOG_MESSAGE, "GRAPH_DATALOG_MESSAGE"}};
    for (const auto &line : lines) {
        SetCtrlVal(line.panel, line.control, status);
        QWidget *label = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (!label)
                label = top->findChild<QWidget *>(line.name);
        ASSERT_NE(label, nullptr) << line.name;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(label);
        // The name stays a fixed label; the changing message is exposed as the value and through
        // the text interface.
        EXPECT_EQ(node->text(QAccessible::Name).toStdString(), "Datalogging status");
        EXPECT_EQ(node->text(QAccessible::Value).toStdString(), status);
        ASSERT_NE(node->textInterface(), nullptr);
        // The range runs from 0 to the character count, 46 for this status, so a shortened text
        // would fail.
        EXPECT_EQ(node->textInterface()->text(0, node->textInterface()->characterCount())
                      .toStdString(),
                  status);
    }
}

} // namespace
