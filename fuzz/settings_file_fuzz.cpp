// The settings file's bytes, read and then rewritten one item. Input: a
// byte choosing the item, the value to save (four bytes of number; for the
// directory, the text up to the first NUL of the rest), then the file's
// bytes. The rewrite changes only the line holding the item's key (or
// appends the item's line when there is none): every byte before and
// after it stays. The item saved reads back as saved, and the other items
// read as before, where no other line names their keys first.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "settings/settings_file.h"

namespace {

const char *const kSaveKeys[] = {"Com Port:", "Baud Rate:", "Datalog Directory: "};
const char *const kReadKeys[] = {"Com Port: ", "Baud Rate: ", "Datalog Directory: "};

// An item's value as the reader gives it: "-" for none.
std::string ReadItem(const std::string &content, int item)
{
    int number = 0;
    char *text = nullptr;
    if (Sondrix_Info_ReadItemFromText(item, content.c_str(), content.size(), &number, &text) != 1)
        return "-";
    return item == INFO_DATALOG_DIRECTORY ? std::string(text) : std::to_string(number);
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The old bytes' line the rewrite of an item replaces: [start, next).
void ReplacedLine(const std::string &old, int item, size_t *start, size_t *next)
{
    size_t key = old.find(kSaveKeys[item]);
    *start = *next = old.size();
    if (key == std::string::npos)
        return;
    size_t lineStart = key;
    while (lineStart > 0 && !IsLineEnd(old[lineStart - 1]))
        lineStart--;
    size_t lineEnd = key;
    while (lineEnd < old.size() && !IsLineEnd(old[lineEnd]))
        lineEnd++;
    size_t after = lineEnd;
    if (after + 1 < old.size() && old[after] == '\r' && old[after + 1] == '\n')
        after += 2;
    else if (after < old.size())
        after += 1;
    *start = lineStart;
    *next = after;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    int item = input.byte() % 3;
    int number = (int)input.word();
    std::string old = input.rest();
    std::string directory;
    if (item == INFO_DATALOG_DIRECTORY) {
        size_t nul = old.find('\0');
        directory = old.substr(0, nul);
        old = nul == std::string::npos ? "" : old.substr(nul + 1);
    }

    // A directory with a line end in it is refused by the save, which
    // would otherwise write a second line.
    if (directory.find_first_of("\r\n") != std::string::npos)
        return 0;

    std::string before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = ReadItem(old, i);

    std::vector<char> out(old.size() + INFO_SAVED_LINE_SIZE);
    size_t length = Sondrix_Info_RewriteItemInText(item, number, directory.c_str(), old.data(),
                                                   old.size(), out.data());
    fuzz::require(length <= out.size(), "the rewrite overran its room");
    std::string now(out.data(), length);

    size_t lineStart, next;
    ReplacedLine(old, item, &lineStart, &next);
    size_t tail = old.size() - next;
    fuzz::require(now.size() >= lineStart + tail, "the rewrite lost bytes");
    fuzz::require(now.compare(0, lineStart, old, 0, lineStart) == 0,
                  "the rewrite changed bytes before the item's line");
    fuzz::require(now.compare(now.size() - tail, tail, old, next, tail) == 0,
                  "the rewrite changed bytes after the item's line");

    std::string head = old.substr(0, lineStart);
    if (head.find(kReadKeys[item]) == std::string::npos) {
        std::string expected = item == INFO_DATALOG_DIRECTORY
                                   ? directory.substr(0, INFO_DIRECTORY_SIZE - 1)
                                   : std::to_string(number);
        fuzz::require(ReadItem(now, item) == expected, "the item saved reads back otherwise");
    }
    std::string written = now.substr(lineStart, now.size() - lineStart - tail);
    for (int other = 0; other < 3; ++other) {
        if (other == item)
            continue;
        // Its key's first occurrence lies outside the replaced line, in the
        // old bytes and in the new ones.
        size_t at = old.find(kReadKeys[other]);
        bool outside = at == std::string::npos || at + strlen(kReadKeys[other]) <= lineStart ||
                       at >= next;
        if (outside && written.find(kReadKeys[other]) == std::string::npos)
            fuzz::require(ReadItem(now, other) == before[other], "another item changed");
    }
    return 0;
}
