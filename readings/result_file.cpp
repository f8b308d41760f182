/*
 * result_file.cpp - File > Open. The menu item is wired; reading result
 * files comes with the data pages.
 */
#include "readings/result_file.h"

void MenuBarFileOpenCallBack(int, int, void *, int)
{
}
