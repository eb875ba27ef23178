// A helper program run as a second process, driven line by line over its
// standard input and output.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qdtest {

class ChildProcess {
public:
    // argv[0] is the program; `env` entries ("NAME=value") are added to ours.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        int in[2], out[2];
        if (::pipe(in) != 0) return false;
        if (::pipe(out) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[0]); ::close(in[1]); ::close(out[0]); ::close(out[1]);
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = ::fdopen(out[0], "r");
        return from_ != nullptr;
    }

    // Sends one command and returns the reply line (empty when the child is gone).
    std::string ask(const std::string& line) { return send(line) ? read_line() : ""; }

    bool send(const std::string& line) {
        std::string l = line + "\n";
        return ::write(to_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }

    std::string read_line() {
        std::string s;
        int c;
        while (from_ && (c = std::fgetc(from_)) != EOF && c != '\n') s += static_cast<char>(c);
        return s;
    }

    void kill_hard() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }

    // Closes its input and waits; the wait status.
    int finish() {
        if (to_ >= 0) ::close(to_);
        to_ = -1;
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (from_) std::fclose(from_);
        from_ = nullptr;
        return status;
    }

    ~ChildProcess() {
        if (pid_ > 0) {
            kill_hard();
            finish();
        }
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
};

}  // namespace qdtest
