#pragma once

namespace tl::resp {

// The whole program: resp <input file> <output file>, writing its log
// "ZVQ_RespLog.txt" into the working folder. Returns the exit code.
int runResp(int argc, char **argv);

} // namespace tl::resp
