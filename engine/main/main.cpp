// The program's entry: everything else lives in the engine's libraries.
#include "engine/client/mainloop.h"

int main(int argc, char **argv) { return quillmarrowmain(argc, argv); }
