#pragma once

// Runs a program as a child process for tests and benchmarks, without Qt and
// without a shell: an argument vector, an optional working folder, standard
// output inherited, captured or discarded.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

extern char **environ;

namespace tl::testsupport {

struct ChildOptions {
    enum class Output { Inherit, Capture, Discard };
    std::filesystem::path workDir; // the current folder when empty
    Output output = Output::Inherit;
    bool searchPath = false; // look argv[0] up in PATH ("gzip")
    // A private XDG_RUNTIME_DIR for the child (created, removed afterwards),
    // so programs that meet their peers there never see another test's.
    bool ownRuntimeDir = false;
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
    std::filesystem::path runtimeDir;
    std::vector<std::string> envText;
    std::vector<char *> envp;
    char **childEnv = environ;
    if (options.ownRuntimeDir) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tl_xdg_XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            runtimeDir = pattern;
            for (char **e = environ; *e; ++e)
                if (std::string_view(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0)
                    envText.emplace_back(*e);
            envText.push_back("XDG_RUNTIME_DIR=" + runtimeDir.string());
            for (std::string &e : envText)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            childEnv = envp.data();
        }
    }
    std::vector<std::string> copy = argv;
    std::vector<char *> args;
    for (std::string &a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = options.searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), childEnv)
                                      : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), childEnv);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) {
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        result.peakKb = usage.ru_maxrss;
    }
    if (!runtimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir, ignored);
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

// Starts argv with standard output discarded, kills it (SIGKILL) after
// `delay` and waits for it; true when the kill landed before the program
// ended by itself. For the crash tests' kills at random times.
inline bool killChildAfter(const std::vector<std::string> &argv, std::chrono::microseconds delay)
{
    std::vector<std::string> copy = argv;
    std::vector<char *> args;
    for (std::string &a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace tl::testsupport
