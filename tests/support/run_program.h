// Runs one of our programs and captures its exit status, stdout and stderr.
#pragma once

#include "support/capture_file_builder.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace quibran::test {

struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const TempDir& scratch) {
    std::string cmd = ShellQuote(program);
    for (const auto& a : args)
        cmd += " " + ShellQuote(a);
    const auto out = scratch / "stdout.txt";
    const auto err = scratch / "stderr.txt";
    cmd += " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
    ProgramResult r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Bytes o = read_file(out);
    const Bytes e = read_file(err);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    return r;
}

} // namespace quibran::test
