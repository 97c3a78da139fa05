#pragma once

namespace tl::decompress {

// Exit codes of the two step programs. 1..10 are the programs' own; 11 and
// up report what the original programs left undefined.
enum ExitCode : int {
    kExitOk = 0,
    kExitQuillartOpenInput = 1,
    kExitQuillartCreateOutput = 2,
    kExitQuillartSegCnt = 3,
    kExitQuillartBlockTag = 4,
    kExitDravenwyOpenInput = 5,
    kExitDravenwyCreateOutput = 6,
    kExitDravenwySegCnt = 7,
    kExitDravenwyReopenOutput = 8,
    kExitDravenwyStartTag = 9,
    kExitDravenwySegmentTag = 10,
    kExitTruncatedInput = 11, // the input ends inside its head, a block or a segment
    kExitLimitExceeded = 12,  // a body, delta code, decoded block or SegLen above its buffer
    kExitDecodeFailed = 13,   // a block or delta code that does not decode
    kExitWriteFailed = 14,    // the output cannot be written or renamed
};

// Quillart: Huffman stage -> delta stage. Arguments: input (default
// "Record_03_DeltaToHuffman.DAT"), output (default
// "Record_04_HuffmanToDelta.DAT"). Prints to standard output.
int runQuillart(int argc, char **argv);

// Dravenwy: delta stage -> raw stage, then the check of the raw file.
// Arguments: input (default "Record_04_HuffmanToDelta.DAT"), output (default
// "Record_05_DeltaToRaw.DAT").
int runDravenwy(int argc, char **argv);

} // namespace tl::decompress
