// The programs of the project as the tests start them: each one's test
// variant, built on the machine with the fault, crash and kill hooks as
// <build>/tests/NAME (qd_add_program in cmake/qd.cmake). The programs people
// get, without the hooks, are tested as installed (tests/e2e/test_installed.cpp).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/temp_dir.h"

namespace qdtest {

// The path of program `name` (qdutil, qdlist, qdsetup, qdcheck). A program
// that is not there fails the test that wants it: a build that lost a
// program must not pass as a skipped test.
inline std::string program(const std::string& name) {
    std::string path = binary_path("tests/" + name);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    const bool runnable = std::filesystem::is_regular_file(status) &&
                          (status.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
    if (!runnable) ADD_FAILURE() << name << " is not built: no program " << path;
    return path;
}

}  // namespace qdtest
