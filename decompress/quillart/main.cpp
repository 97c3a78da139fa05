// Quillart: Huffman stage -> delta stage of a sleep-screener record.
#include "steps.h"

#include <cstdio>

int main(int argc, char **argv)
{
    // A progress line per block: collected and written in large pieces rather
    // than a write per line when standard output is a terminal.
    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    return tl::decompress::runQuillart(argc, argv);
}
