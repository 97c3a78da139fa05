// Quillart: Huffman stage -> delta stage of a sleep-screener record.
#include "steps.h"

int main(int argc, char **argv) { return tl::decompress::runQuillart(argc, argv); }
