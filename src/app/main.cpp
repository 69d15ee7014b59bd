/*
 * Hands the arguments on and returns the result of Startup::_Main as exit status.
 */
#include "Startup.h"

int main(int argc, char **argv)
{
    return Startup::_Main(argc, argv);
}
