// Starts the machine for one test: drive C: mapped to a temporary directory
// (so "C:\X" is <tmp>/X), the current drive C: at its root, the virtual clock,
// no scripted keys left over, the display headless and blank.
#pragma once

#include "platform/dos.h"
#include "platform/video.h"
#include "testkit/temp_dir.h"

namespace qdtest {

inline dos::Settings test_settings(const TempDir& root) {
    dos::Settings s;
    s.drives = {{'C', root.str()}};
    s.virtual_clock = true;
    return s;
}

inline void start_machine(const TempDir& root) {
    dos::configure(test_settings(root));
    dos::clear_script();
    dos::set_video_output(dos::VideoOutput::kHeadless);
    dos::video_reset();
    dos::select_drive(2);
    dos::change_dir("C:\\");
}

}  // namespace qdtest
