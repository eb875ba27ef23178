// The demo installation, laid out once a test program by qdsetup's test
// variant from the demo documents (drive C: mapped to its directory), for
// the tests that each work on a copy of it: <dir>/qd.
#pragma once

#include <gtest/gtest.h>

#include "run_program.h"
#include "testkit/programs.h"
#include "testkit/temp_dir.h"

namespace qdtest {

// Null, with the test failed, when qdsetup could not lay it out.
inline const TempDir* demo_installation() {
    static TempDir* demo = [] {
        auto* d = new TempDir;
        Ran r = run_program({program("qdsetup"), "--demo", source_path("data/demo-docs"), (d->path() / "qd").string()},
                            {"QDPC_DRIVES=C=" + d->str()});
        if (r.exit_code == 0) return d;
        ADD_FAILURE() << "qdsetup exit " << r.exit_code << "\n" << r.output;
        delete d;
        return static_cast<TempDir*>(nullptr);
    }();
    return demo;
}

}  // namespace qdtest
