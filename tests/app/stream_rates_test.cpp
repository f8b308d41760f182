// The stream-rate ring of the main panel against the program's table of
// rates: a resource edited out of step with it does not start.
#include <gtest/gtest.h>

#include "app/sondrix_main.h"
#include "maintab/stream_rates.h"
#include "tests/app/app_fixture.h"

namespace {

// One edit of the resource's text. The name becomes the end of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct RingEdit {
    const char *name;
    const char *from; /* text of Sondrix.uir */
    // Empty cuts the found text out.
    const char *to;
};

class StreamRateRingTest : public AppTest, public ::testing::WithParamInterface<RingEdit> {};

TEST_P(StreamRateRingTest, ARingOutOfStepWithTheRatesStopsTheStartUp)
{
    for (const char *name : {"Sondrix.uir", "Sondrix_About.uir", "MessageBox.uir",
                             "SetNewBaudRate.uir", "LogIntervalSelection.uir", "Sondrix_Icon.ico"})
        ASSERT_TRUE(copyResource(name));
    std::string uir = readFile("Sondrix.uir");
    // Only the first occurrence is edited. Text that is not found ends the test here, since
    // replace() at npos would throw.
    const size_t at = uir.find(GetParam().from);
    ASSERT_NE(at, std::string::npos) << GetParam().from;
    uir.replace(at, strlen(GetParam().from), GetParam().to);
    ASSERT_TRUE(writeFile("Sondrix.uir", uir));

    EXPECT_EQ(Sondrix_StartUp(0, nullptr), -1);
    // 0 means no panel of that file is loaded, so a refused start must also leave no window
    // behind.
    EXPECT_EQ(RT_TestFindPanel("Sondrix.uir"), 0) << "the main window stays loaded";
}

// The second edit swaps 8 and 9: still 17 values and the same set, so only a comparison entry by
// entry can tell.
const RingEdit kRingEdits[] = {
    {"LabelOfAnotherRate", "<string>1 reading every 5 seconds</string>",
     "<string>1 reading every 6 seconds</string>"},
    {"ValueOfAnotherRate", "<string>1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17</string>",
     "<string>1,2,3,4,5,6,7,9,8,10,11,12,13,14,15,16,17</string>"},
    {"AnEntryMissing",
     "<item><property name=\"text\"><string>1 reading every hour</string></property></item>", ""},
};

INSTANTIATE_TEST_SUITE_P(Edits, StreamRateRingTest, ::testing::ValuesIn(kRingEdits),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
