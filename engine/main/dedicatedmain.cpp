// The dedicated server's own build: the program's -d path, with the headless libraries alone.
#include "engine/client/programstart.h"

int main(int argc, char **argv) { return dedicatedmain(argc, argv); }
