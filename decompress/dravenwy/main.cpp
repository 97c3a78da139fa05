// Dravenwy: delta stage -> raw stage of a sleep-screener record, then its check.
#include "steps.h"

int main(int argc, char **argv) { return tl::decompress::runDravenwy(argc, argv); }
