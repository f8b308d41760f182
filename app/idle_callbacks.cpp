/* idle_callbacks.cpp - callbacks with nothing to do. */
#include "app/idle_callbacks.h"

int DataTableCallBack(int, int, int, void *, int, int)
{
    return 0;
}
