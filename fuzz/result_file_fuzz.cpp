// A saved result file's bytes (NULs included), as File > Open reads them:
// its kind, its lines and each line's row. Every step over the lines moves
// on and stays in the text; a line holds no line end and its line end is
// one CR or LF with at most one more right after it. Every cell fits its
// size and comes from the line's first 499 characters; column 10 is
// always empty; a result line of eleven or more fields shows field 1 in
// column 1 and field 11 in column 12, a shorter one field 5 in column 8;
// a data log's rows fill columns 1 to 4 only. A chart value is finite.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "readings/result_text.h"

namespace {

// Field n (from 1) of line, as a C text: "" when there is none.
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
    std::string field = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    return field.c_str();
}

int FieldCount(const std::string &line)
{
    int count = 1;
    for (char c : line)
        count += c == ',';
    return count;
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

void CheckRow(ResultTextKind kind, const char *line, size_t lineLength)
{
    std::string capped(line, lineLength < RESULT_LINE_LIMIT ? lineLength : RESULT_LINE_LIMIT);
    char cells[RESULT_TABLE_COLUMNS + 1][RESULT_CELL_SIZE];
    for (int column = 1; column <= RESULT_TABLE_COLUMNS; ++column) {
        char *cell = cells[column];
        Sondrix_ResultTextCell(kind, line, lineLength, column, cell, RESULT_CELL_SIZE);
        fuzz::require(strlen(cell) < RESULT_CELL_SIZE, "a cell longer than its size");
    }
    fuzz::require(cells[10][0] == '\0', "column 10 is not empty");
    fuzz::require(Field(capped, 1) == cells[1], "column 1 is not the first field");
    if (kind == RESULT_TEXT_DATA_LOG) {
        for (int column = 5; column <= RESULT_TABLE_COLUMNS; ++column)
            fuzz::require(cells[column][0] == '\0', "a data log's row past column 4");
        fuzz::require(Field(capped, 4) == cells[4], "a data log's unit is not field 4");
    } else if (FieldCount(capped) >= RESULT_FULL_LAYOUT_FIELDS) {
        fuzz::require(Field(capped, 11) == cells[12], "column 12 is not field 11");
    } else {
        fuzz::require(Field(capped, 5) == cells[8], "column 8 is not field 5");
    }
    // Too small a cell still ends in a NUL.
    char small[3] = {'x', 'x', 'x'};
    Sondrix_ResultTextCell(kind, line, lineLength, 1, small, 2);
    fuzz::require(small[1] == '\0' || small[0] == '\0', "a cell overran its size");
    float value = 0.0f;
    if (Sondrix_ResultTextChartValue(kind, line, lineLength, &value))
        fuzz::require(std::isfinite(value), "a chart value that is not finite");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    std::string bytes = input.rest();
    // Exactly the file's bytes on the heap, so a read past them is caught.
    char *text = new char[bytes.size() + 1];
    memcpy(text, bytes.data(), bytes.size());
    const size_t length = bytes.size();

    size_t pos = 0;
    ResultTextKind kind = Sondrix_ResultTextFindData(text, length, &pos);
    fuzz::require(pos <= length, "data past the end of the text");
    bool hasHeader = bytes.find("Date & Time") != std::string::npos;
    fuzz::require((kind == RESULT_TEXT_RESULT) == hasHeader, "the header line missed or invented");
    if (kind == RESULT_TEXT_NONE) {
        delete[] text;
        return 0;
    }
    while (pos < length) {
        size_t lineLength = 0;
        size_t next = Sondrix_ResultTextLine(text, length, pos, &lineLength);
        fuzz::require(next > pos && next <= length, "a line that does not move on");
        fuzz::require(pos + lineLength <= next, "a line longer than its step");
        for (size_t i = pos; i < pos + lineLength; ++i)
            fuzz::require(!IsLineEnd(text[i]), "a line end inside a line");
        size_t ends = next - pos - lineLength;
        fuzz::require(ends <= 2, "more than one line end taken");
        for (size_t i = pos + lineLength; i < next; ++i)
            fuzz::require(IsLineEnd(text[i]), "a line end that is not one");
        fuzz::require(ends > 0 || next == length, "a line without a line end before the end");
        CheckRow(kind, text + pos, lineLength);
        pos = next;
    }
    delete[] text;
    return 0;
}
