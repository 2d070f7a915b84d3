// Provisional program entry: runs each script file named on the command line, as exec does.
#include "engine/core/script.h"

int main(int argc, char **argv)
{
    for(int i = 1; i < argc; i++) execfile(argv[i]);
    return 0;
}
