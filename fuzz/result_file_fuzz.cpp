// A saved result file's text, from its header line to its rows. The text
// ends at its first NUL, as the file reader leaves it. Every line is cut
// to 499 characters and holds no line end, each step moves on, and a line
// end is one CR or LF with at most one more right after it. Every cell of
// a row fits the row's text, column 10 stays empty, and a row of eleven
// or more fields shows its first field in column 1 and field 11 in column
// 12 (the full layout), a shorter one its fifth field in column 8.
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "readings/result_file.h"

namespace {

ResultRowCells gCells; // one row's cells (too large for the stack of every call)

std::string Field(const std::string &line, int number)
{
    size_t start = 0;
    for (int i = 1; i < number; ++i) {
        size_t comma = line.find(',', start);
        if (comma == std::string::npos)
            return "";
        start = comma + 1;
    }
    size_t comma = line.find(',', start);
    return line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
}

int FieldCount(const std::string &line)
{
    int count = 1;
    for (char c : line)
        count += c == ',';
    return count;
}

void CheckRow(const char *text)
{
    std::string line = text;
    Sondrix_ResultFileRowCells(text, gCells);
    for (int column = 0; column < RESULT_TABLE_COLUMNS; ++column)
        fuzz::require(strlen(gCells[column]) <= RESULT_LINE_LIMIT, "a cell longer than a line");
    fuzz::require(gCells[9][0] == '\0', "column 10 is not empty");
    fuzz::require(Field(line, 1) == gCells[0], "column 1 is not the first field");
    if (FieldCount(line) >= RESULT_FULL_LAYOUT_FIELDS)
        fuzz::require(Field(line, 11) == gCells[11], "column 12 is not field 11");
    else
        fuzz::require(Field(line, 5) == gCells[7], "column 8 is not field 5");
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    std::string text = input.rest();
    text.resize(strlen(text.c_str()));

    const char *p = Sondrix_ResultFileFirstDataLine(text.c_str());
    if (p == nullptr) {
        fuzz::require(text.find("Date & Time") == std::string::npos, "the header line missed");
        return 0;
    }
    const char *end = text.c_str() + text.size();
    char line[RESULT_LINE_LIMIT + 1];
    while (*p != '\0') {
        const char *next = Sondrix_ResultFileCutLine(p, line);
        size_t length = strlen(line);
        fuzz::require(next > p && next <= end, "a line that does not move on");
        fuzz::require(length <= RESULT_LINE_LIMIT, "a line longer than 499 characters");
        fuzz::require(strpbrk(line, "\r\n") == nullptr, "a line end inside a line");
        fuzz::require(strncmp(line, p, length) == 0, "a line that is not the file's");
        size_t whole = strcspn(p, "\r\n");
        size_t ends = (size_t)(next - p) - whole;
        fuzz::require(ends <= 2, "more than one line end taken");
        if (ends == 2)
            fuzz::require(IsLineEnd(p[whole + 1]), "a line end that is not one");
        CheckRow(line);
        p = next;
    }
    return 0;
}
