/*
 * Wraps the kernel's CPU time and page fault counters for the benchmarks and keeps their one
 * QCoreApplication.
 */
#include "benchprocess.h"

#include <QCoreApplication>

#include <string>

#include <sys/resource.h>
#include <time.h>

namespace tl::bench {

QCoreApplication &coreApplication(const char *name)
{
    // QCoreApplication keeps references to argc and argv, so the name, the count and the array are
    // static too and are made before the instance.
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

Usage usage()
{
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return {ms(self.ru_utime) + ms(self.ru_stime), ms(children.ru_utime) + ms(children.ru_stime), self.ru_minflt,
            children.ru_minflt};
}

} // namespace tl::bench
