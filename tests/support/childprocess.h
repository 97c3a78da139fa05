#pragma once

// Runs a program as a child process for tests and benchmarks, without Qt and
// without a shell: an argument vector, an optional working folder, standard
// output inherited, captured or discarded.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern char **environ;

namespace tl::testsupport {

struct ChildOptions {
    enum class Output { Inherit, Capture, Discard };
    std::filesystem::path workDir; // the current folder when empty
    Output output = Output::Inherit;
    bool searchPath = false; // look argv[0] up in PATH ("gzip")
};

struct ChildResult {
    // The exit code; 1000 + the signal number when a signal ended it; -1
    // when the program could not be started.
    int exitCode = -1;
    std::string output; // standard output, with Output::Capture
    long peakKb = 0;    // the child's peak resident memory
};

// Runs argv (argv[0] the program) and waits for it.
inline ChildResult runChild(const std::vector<std::string> &argv, const ChildOptions &options = {})
{
    ChildResult result;
    if (argv.empty())
        return result;
    std::filesystem::path outputFile;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    if (options.output == ChildOptions::Output::Capture) {
        // Beside nothing of the test's own: the working folder stays as the
        // program leaves it.
        outputFile = std::filesystem::temp_directory_path()
                     / ("tl_child_" + std::to_string(::getpid()) + "_"
                        + std::to_string(reinterpret_cast<uintptr_t>(&result)) + ".txt");
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (options.output == ChildOptions::Output::Discard) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<std::string> copy = argv;
    std::vector<char *> args;
    for (std::string &a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = options.searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                                      : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) {
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        result.peakKb = usage.ru_maxrss;
    }
    if (!outputFile.empty()) {
        {
            std::ifstream in(outputFile, std::ios::binary);
            result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::error_code ignored;
        std::filesystem::remove(outputFile, ignored);
    }
    return result;
}

} // namespace tl::testsupport
