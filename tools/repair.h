// qdcheck --repair: what a check finds that a program of the suite puts right
// without a person's judgement is put right, through the same protocols the
// programs use, after every file it changes was copied aside.
//
//   - a removal stopped half way (letter y or v) is completed as the next
//     start of the utility completes it, and a users-list change stopped half
//     way (letter n) likewise;
//   - the old list's files that a stopped qdsetup left in qdsetup.old\ are
//     put back when the new list is not whole (it has no state file: qdsetup
//     puts the state file in place last), and removed when it is;
//   - with --remove-missing, the documents of the register that are missing
//     (their directory there, the file not) are removed from the index as
//     qdadmin remove removes them: in groups, each a whole removal.
//
// Before its first change the repair copies every file it will change into a
// new host directory outside the index list and says where. Each change is
// a step the next repair finds again where a stop left it: a stop leaves the
// list as sound as before, or the next --repair completes it. What it cannot
// decide it leaves, with the check's advice.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/check.h"

namespace qd::tools {

struct RepairOptions {
    bool dry_run = false;          // the plan only
    bool yes = false;              // no question (scripts); also goes on over this user's own activity record
    bool remove_missing = false;
    bool json = false;
    bool verbose = false;
    std::string backup_dir;        // host directory to make; empty: beside the list directory
    uint32_t wait_limit = 0;       // hundredths a wait goes on (--wait, --no-wait); 0: try once
    // Asks the person at the terminal; null or false: refused without --yes.
    bool (*ask)(const std::string& question) = nullptr;
};

// One repair of the plan: what it does and the files it changes (DOS paths).
struct RepairStep {
    std::string what;
    std::vector<std::string> files;
};

enum class RepairResult { kNothing, kPlanned, kRepaired, kRefused, kFailed };

struct RepairReport {
    RepairResult result = RepairResult::kNothing;
    std::vector<RepairStep> plan;
    std::vector<std::string> done;   // the steps carried out
    std::vector<std::string> left;   // what the repair leaves to a person, with what to do
    std::string backup_dir;          // host path, once made
    std::string why;                 // a refusal or a failure, in English
    CheckReport before, after;
    int exit_code() const;           // 0 sound, 1 refused or findings left, 3 failure
};

// Checks the list at `dos_path` and repairs what can be repaired. `dos_path`
// as for check_index_list; `host_dir` is the list's host directory (for the
// default backup directory).
RepairReport repair_index_list(const std::string& dos_path, const RepairOptions& options);

std::string repair_as_text(const RepairReport& r, bool verbose);
std::string repair_as_json(const RepairReport& r);

}  // namespace qd::tools
