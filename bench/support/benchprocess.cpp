#include "benchprocess.h"

#include <QCoreApplication>

#include <string>

#include <time.h>

namespace tl::bench {

QCoreApplication &coreApplication(const char *name)
{
    static std::string programName = name;
    static int argc = 1;
    static char *argv[] = {programName.data(), nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

double cpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace tl::bench
