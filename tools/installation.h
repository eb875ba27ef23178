// Laying out an installation: a program directory that is also the main
// index list, from the kit, with its batch files, register, control record
// and users list; for a demo also the file register, directory table and
// word file of a directory of real documents, copied in under texte\.
//
// Host paths come in (this is a tool for people); what is written into the
// index list names the DOS path the machine's drive map gives the directory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qd::tools {

struct InstallOptions {
    std::string target;          // host directory of the installation
    std::string kit;             // host directory of the kit
    std::string terminal = "pc"; // "pc" or "vt100": which terminal profile becomes qd6.qdx
    bool network = false;
    std::string admin;           // network mode: administrator; empty = the installing login
    std::string group;           // network mode: the host group whose users share the list; empty = none
    bool force = false;          // overwrite an index list that is there
    std::string demo_docs;       // host directory of documents; empty = no demo
    std::string access_code;     // seven letters for qdcode.qdx; empty = none
};

// qdsetup's exit codes, those of qdcheck and qdadmin.
constexpr int kSetupDone = 0;
constexpr int kSetupRefused = 1;   // nothing written: a list there already, a path the machine cannot take
constexpr int kSetupUsage = 2;
constexpr int kSetupFailed = 3;    // a file could not be read or written; what was written is taken back

struct InstallResult {
    int exit_code = kSetupDone;
    std::string dos_dir;         // the installation as DOS names it, with trailing '\' (code page 437)
    std::string administrator;   // code page 437
    size_t documents = 0;
    size_t directories = 0;
    size_t words = 0;            // distinct words in the word file
    std::vector<std::string> notes;  // one line each: what was skipped and why (UTF-8)
    std::string error;           // why it was refused or failed (UTF-8)
};

// Nothing is written before every check has passed: options, kit, the target
// (no index list there unless forced), the administrator name, the documents
// and their places (no file in DIR\texte\ is replaced). The index list is
// built beside the target's files and put in place once it is whole; a run
// that fails takes back what it wrote, and an index list that was there
// stays as it was.
InstallResult install(const InstallOptions& options);

// The kit files an installation needs, by name (qdh*.qdx besides).
std::vector<std::string> required_kit_files();

}  // namespace qd::tools
