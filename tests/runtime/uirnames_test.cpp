/*
 * uirnames_test.cpp - numbering of resource constants: the rule itself,
 * the files it refuses, and that the generated header and a loaded panel
 * agree.
 */
#include "runtime/rt_internal.h"
#include "tests/runtime/panel_test.h"

#include <QFile>
#include <QProcess>
#include <QWidget>

#include <utility>

namespace {

// Wraps a body in an XML declaration and a ui root element, so a case spells out only what it is
// about. The body goes in as it is, unchecked, which lets the refusal cases pass broken markup
// through here.
QByteArray ui(const char *body)
{
    return QByteArray("<?xml version=\"1.0\"?><ui version=\"4.0\">") + body + "</ui>";
}

} // namespace

TEST(ResourceNames, NumbersUpperCaseNamesInDocumentOrder)
{
    // Each decoy misses the rule in its own way: LAYOUT_IS_NO_CONTROL names a layout, central,
    // helper and menubar are lower case, P_Mixed is partly so, _P_LEADING starts with an
    // underscore and 9_P with a digit. The addaction tag mentions P_MENU_EXIT before the action
    // itself does; it must neither take a number nor count as a second use of the name.
    const rt::ResourceNames names = rt::resourceNames(ui(R"(
        <class>P</class>
        <widget class="QMainWindow" name="P_PANEL">
          <widget class="QWidget" name="central">
            <layout class="QVBoxLayout" name="LAYOUT_IS_NO_CONTROL">
              <item><widget class="QPushButton" name="P_QUIT"/></item>
              <item><widget class="QLabel" name="helper"/></item>
              <item><widget class="QLabel" name="P_Mixed"/></item>
              <item><widget class="QLabel" name="_P_LEADING"/></item>
              <item><widget class="QLabel" name="9_P"/></item>
              <item>
                <widget class="QTabWidget" name="P_TAB">
                  <widget class="QWidget" name="P_PAGE_0">
                    <widget class="QCheckBox" name="PAGE0_BOX"/>
                  </widget>
                </widget>
              </item>
            </layout>
          </widget>
          <widget class="QMenuBar" name="menubar">
            <widget class="QMenu" name="P_MENU"><addaction name="P_MENU_EXIT"/></widget>
          </widget>
          <action name="P_MENU_EXIT"/>
        </widget>
        <resources/>)"));
    ASSERT_TRUE(names.error.isEmpty()) << names.error.toStdString();
    // A widget is listed where its tag opens, so a parent comes before its children: P_TAB,
    // P_PAGE_0, PAGE0_BOX. An action tag carries no class attribute and is reported as QAction.
    const std::vector<std::pair<const char *, const char *>> expected = {
        {"P_PANEL", "QMainWindow"}, {"P_QUIT", "QPushButton"}, {"P_TAB", "QTabWidget"},
        {"P_PAGE_0", "QWidget"},    {"PAGE0_BOX", "QCheckBox"}, {"P_MENU", "QMenu"},
        {"P_MENU_EXIT", "QAction"},
    };
    ASSERT_EQ(expected.size(), size_t(names.names.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, names.names[qsizetype(i)].name.toStdString());
        EXPECT_EQ(expected[i].second, names.names[qsizetype(i)].className.toStdString());
        // Values start at 1 and leave no gaps, since a skipped name uses up no number: P_TAB gets
        // 3 although central, helper and three other decoys stand before it.
        EXPECT_EQ(int(i) + 1, names.names[qsizetype(i)].value);
    }
}

// The real tags are awkward too: P_PANEL is written with single quotes, and the note attribute of
// P_LABEL holds a bare >, which XML allows inside a value but which a plain search for the next >
// would take for the end of the tag.
TEST(ResourceNames, NumbersOnlyTheFilesOwnTags)
{
    // Tags inside comments, character data and attribute values are text.
    const rt::ResourceNames names = rt::resourceNames(ui(R"(
        <!-- <widget class="QLabel" name="IN_A_COMMENT"/> -->
        <widget class='QWidget' name='P_PANEL'>
          <property name="toolTip"><string><![CDATA[<widget name="IN_CDATA"/>]]></string></property>
          <property name="whatsThis"><string>a &lt;widget name="ESCAPED"/&gt;</string></property>
          <widget class="QLabel" name="P_LABEL" note="a > b"/>
          <?designer <widget name="IN_AN_INSTRUCTION"/> ?>
        </widget>)"));
    ASSERT_TRUE(names.error.isEmpty()) << names.error.toStdString();
    // Stops the test before the indexing below if the count is off. A third name would mean that
    // one of the decoys was read as a tag.
    ASSERT_EQ(2, names.names.size());
    EXPECT_EQ("P_PANEL", names.names[0].name.toStdString());
    EXPECT_EQ("QWidget", names.names[0].className.toStdString());
    EXPECT_EQ("P_LABEL", names.names[1].name.toStdString());
}

TEST(ResourceNames, RefusesFilesItCannotNumber)
{
    // The first two rows do without ui() because their fault lies in the root itself; the others
    // get a sound root, so only the body can be the reason for the refusal.
    const struct {
        const char *what;
        QByteArray xml;
    } cases[] = {
        {"not XML", "this is no resource"},
        {"not a Designer file", "<html><widget class=\"QWidget\" name=\"A\"/></html>"},
        {"broken XML", ui("<widget class=\"QWidget\" name=\"A\"><widget")},
        {"tags that do not nest", ui("<widget class=\"QWidget\" name=\"A\"><layout></widget></layout>")},
        {"an unclosed comment", ui("<widget class=\"QWidget\" name=\"A\"/><!-- ")},
        {"no top-level widget", ui("<resources/>")},
        {"lower-case top-level", ui("<widget class=\"QWidget\" name=\"panel\"/>")},
        {"a name twice",
         ui("<widget class=\"QWidget\" name=\"A\"><widget class=\"QLabel\" name=\"B\"/>"
            "<widget class=\"QLabel\" name=\"B\"/></widget>")},
        {"two top-level widgets",
         ui("<widget class=\"QWidget\" name=\"A\"/><widget class=\"QWidget\" name=\"B\"/>")},
    };
    for (const auto &c : cases) {
        const rt::ResourceNames names = rt::resourceNames(c.xml);
        EXPECT_FALSE(names.error.isEmpty()) << c.what;
        // A refusal returns no partial list. In the row with a name twice, A and the first B are
        // valid when they are read, yet neither may come back.
        EXPECT_TRUE(names.names.isEmpty()) << c.what;
    }
}

TEST_F(PanelTest, GeneratedConstantsAddressTheNamedWidgets)
{
    loadMain();
// ENTRY(TEST_LED) gives {"TEST_LED", TEST_LED}, the text next to the number. The # operator takes
// its argument unexpanded, so the text stays the name even if the constant is itself a macro.
#define ENTRY(name) {#name, name}
    const std::vector<std::pair<const char *, int>> constants = {
        ENTRY(TEST_PANEL),      ENTRY(TEST_BUTTON),     ENTRY(TEST_CHECKBOX),
        ENTRY(TEST_RING),       ENTRY(TEST_PLAIN_RING), ENTRY(TEST_DISPLAY),
        ENTRY(TEST_ENTRY),      ENTRY(TEST_MESSAGE),    ENTRY(TEST_TEXTBOX),
        ENTRY(TEST_NUMERIC),    ENTRY(TEST_LED),        ENTRY(TEST_DECORATION),
        ENTRY(TEST_TIMER),      ENTRY(TEST_TAB),        ENTRY(PAGE_A_BUTTON),
        ENTRY(PAGE_A_DISPLAY),  ENTRY(PAGE_B_BUTTON),
    };
#undef ENTRY
    for (const auto &[name, value] : constants) {
        // TEST_PANEL stands for the panel, which is found by its handle and not as a control. Any
        // other constant is tried on the main panel and then on each page until one of them knows
        // it; the object name checked below shows whether that was the right widget.
        QWidget *found = value == TEST_PANEL ? rt::panelWidget(main) : nullptr;
        for (int panel : {main, pageA, pageB, pageC}) {
            if (!found)
                found = rt::controlWidget(panel, value);
        }
        ASSERT_NE(nullptr, found) << name;
        EXPECT_EQ(name, found->objectName().toStdString());
    }
    // Tab pages are panels: their constants name the page widgets.
    EXPECT_EQ("TEST_PAGE_B", rt::panelWidget(pageB)->objectName().toStdString());
    // Only the order is checked, not the distance, because controls inside page A may take the
    // numbers in between.
    EXPECT_LT(TEST_PAGE_A, TEST_PAGE_B);
}

TEST_F(PanelTest, UirgenRefusesABrokenFileAndWritesNothing)
{
    // The XML is well formed and its tags nest, so the lower-case name of the only top-level
    // widget is what the message on standard error has to be about.
    ASSERT_TRUE(writeFile("Broken.uir", "<ui><widget class=\"QWidget\" name=\"lower\"/></ui>"));
    const QString header = QString::fromStdString(path("Broken_uir.h"));
    QProcess uirgen;
    uirgen.start(QStringLiteral(UIRGEN_PROGRAM),
                 {QString::fromStdString(path("Broken.uir")), header});
    // Also fails when the program could not be started, so the exit code below is that of a real
    // run.
    ASSERT_TRUE(uirgen.waitForFinished(10000));
    EXPECT_NE(0, uirgen.exitCode());
    EXPECT_FALSE(QFile::exists(header));
    EXPECT_NE(std::string::npos,
              uirgen.readAllStandardError().toStdString().find("upper-case"));
}
