/*
 * Passes the command line on and exits with runResp's result.
 */
#include "respcli.h"

int main(int argc, char **argv) { return tl::resp::runResp(argc, argv); }
