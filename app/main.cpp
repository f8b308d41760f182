/* main.cpp - the SONDRIX host program. */
#include "app/sondrix_main.h"

int main(int argc, char **argv)
{
    return Sondrix_Main(argc, argv);
}
