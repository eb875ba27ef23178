// Runs a program of the build as a process of its own and collects what it
// printed (standard output and error together) and its exit code.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qdtest {

struct Ran {
    int exit_code = -1;   // -1: did not start or did not exit normally
    std::string output;   // standard output, and the error output unless asked apart
    std::string error;    // the error output, when asked apart
};

// `env` entries ("NAME=value") are added to ours. With `apart` the error
// output goes to Ran::error instead of Ran::output.
inline Ran run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                       bool apart = false) {
    Ran r;
    int out[2], err[2] = {-1, -1};
    if (::pipe(out) != 0 || (apart && ::pipe(err) != 0)) return r;
    pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(apart ? err[1] : out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        if (apart) {
            ::close(err[0]);
            ::close(err[1]);
        }
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        // Started while the test runs as another user (qdtest::AsNobody), the
        // program runs wholly as that user: with real and effective users
        // apart the host would start it as a set-user-ID program, unable to
        // read its own /proc entries, so that the sanitizers' checks fail.
        if (::setresgid(::getegid(), ::getegid(), ::getegid()) != 0 ||
            ::setresuid(::geteuid(), ::geteuid(), ::geteuid()) != 0)
            ::_exit(127);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (apart) ::close(err[1]);
    char buf[4096];
    ssize_t n;
    // The error output is small: it is read once the results have ended.
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    if (apart) {
        while ((n = ::read(err[0], buf, sizeof buf)) > 0) r.error.append(buf, static_cast<size_t>(n));
        ::close(err[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

}  // namespace qdtest
