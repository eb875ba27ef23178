// The names of the files of an index list and of the program directory, each
// in one place. Names are lower case, 8.3; the directory they are in is
// prefixed with file_in (core/dos_path.h).
#pragma once

#include <string>
#include <string_view>

namespace qd {

// ---- the index-list directory -----------------------------------------------

constexpr std::string_view kControlRecordName = "qd1.qdx";      // the 200-byte control record
constexpr std::string_view kFileRegisterName = "qd3.qdx";       // one record per indexed file
constexpr std::string_view kDirectoryTableName = "qd4.qdx";     // directories and their labels
constexpr std::string_view kDirectoryRewriteName = "qd4tmp.qdx";
constexpr std::string_view kScreenTextName = "qd5.qdx";         // screen text file, table 1
constexpr std::string_view kTerminalProfileName = "qd6.qdx";    // marks a directory as an index list
constexpr std::string_view kWordProcessorListName = "qd9.qdx";  // offered on a configuration screen
constexpr std::string_view kUsersFileName = "qd12.qdx";         // users and groups list
constexpr std::string_view kUsersReplacementName = "qd12tpd.qdx";
constexpr std::string_view kMessageFileName = "qd15.qdx";       // the word-list program's messages
constexpr std::string_view kRemovalListName = "qdutmp.qdx";     // a removal under way
constexpr std::string_view kRemovalCountName = "qdutcnt.qdx";
constexpr std::string_view kPrinterFileName = "qdprt.qdx";
constexpr std::string_view kMoveRecordName = "qdmove.qdx";      // a document move under way
constexpr std::string_view kMoveRecordNewName = "qdmovet.qdx";

// The state file is qd7 + its letter + .qdx. The pattern finds it; the label
// is how messages name it whatever its letter.
constexpr std::string_view kStateFilePattern = "qd7*.qdx";
constexpr std::string_view kStateFileLabel = "qd7?.qdx";
// The state file of `letter`, the letter as given (the other programs read
// either case).
std::string state_file_name(char letter);
// The state file of an idle index list, as a new one is made with.
constexpr std::string_view kIdleStateFileName = "qd7a.qdx";

// Files of the indexing program this system only sizes, time-stamps or
// copies; named after themselves.
constexpr std::string_view kQd0Name = "qd0.qdx";
constexpr std::string_view kQd2Name = "qd2.qdx";
constexpr std::string_view kQd10Name = "qd10.qdx";
constexpr std::string_view kQd11Name = "qd11.qdx";
constexpr std::string_view kQd14Name = "qd14.qdx";
constexpr std::string_view kQd16Name = "qd16.qdx";
constexpr std::string_view kQdnName = "qdn.qdx";
constexpr std::string_view kQdmap1Name = "qdmap1.qdx";
constexpr std::string_view kQdfieldsName = "qdfields.qdx";
constexpr std::string_view kQdmacrosName = "qdmacros.qdx";
constexpr std::string_view kQduswordName = "qdusword.qdx";
constexpr std::string_view kQdcscrName = "qdcscr.qdx";
constexpr std::string_view kQdthesName = "qdthes.qdx";
constexpr std::string_view kQdtheshName = "qdthesh.qdx";

// Families: the decimal numbers 1, 2, 3 ... in place of the '*'.
constexpr std::string_view kDFamilyPattern = "qdd*.qdx";
constexpr std::string_view kIFamilyPattern = "qdi*.qdx";
constexpr std::string_view kHelpFamilyPattern = "qdh*.qdx";   // help texts, one per topic
// The member `n` of a family: its pattern with `n` in place of the '*'.
std::string family_member(std::string_view pattern, unsigned n);
// The first members, which a new index list starts with.
constexpr std::string_view kDFamilyFirstName = "qdd1.qdx";
constexpr std::string_view kIFamilyFirstName = "qdi1.qdx";

// The directories qdsetup lays a list out in and moves the old one aside to,
// inside the index list's directory, until the new list is in place.
constexpr std::string_view kSetupBuildDirName = "qdsetup.new";
constexpr std::string_view kSetupAsideDirName = "qdsetup.old";

// Every file of the suite in a directory, the index list's own and all.
constexpr std::string_view kIndexFilesPattern = "qd*.qdx";
constexpr std::string_view kSuiteFilesPattern = "qd*.*";

// The word file another program of the suite leaves for the word-list program.
constexpr std::string_view kWordFileName = "qlista";

// ---- shared by a group --------------------------------------------------------
// A file of the suite in an index list's or a program directory: qd*.* or the
// word file (any letter case).
bool suite_file(std::string_view name);
// A file of the suite that its programs only read (the kit's screen texts,
// help pages, terminal profile, word-processor list, qdlist's messages and
// the template of a new list, the signs of life, which each run opens to read
// and locks): a list shared by a group leaves it writable by
// its owner alone. Every other file of the suite there is written by the
// workstations (docs/multi-workstation.md lists which program writes which).
bool only_read_by_the_suite(std::string_view name);

// ---- the program directory ----------------------------------------------------

constexpr std::string_view kActivityFileName = "qd13.qdx";      // one activity record per user slot
// Beside it, outside the DOS file set: the signs of life of the records of
// running utilities, a host lock on byte n for slot n (never written, never
// opened as a DOS file).
constexpr std::string_view kLifeSignName = "qd13.lck";
constexpr std::string_view kIndexRegisterName = "qd8.qdx";      // index-list directories, one a line
constexpr std::string_view kIndexRegisterScratchName = "qd8t.qdx";
constexpr std::string_view kTemplateRecordName = "qds1.qdx";    // control record a new index list starts from
constexpr std::string_view kAccessCodeFileName = "qdcode.qdx";

// ---- batch files ---------------------------------------------------------------

constexpr std::string_view kSearchBatchName = "qds.bat";        // its search line names the program directory
constexpr std::string_view kUtilityBatchName = "qdu.bat";
constexpr std::string_view kIndexerBatchName = "qdi.bat";
constexpr std::string_view kCompactorBatchName = "qdc.bat";
constexpr std::string_view kWordListBatchName = "qdl.bat";
// The five, in the order they are written (each literal ends in a NUL, so
// data() is a C string).
constexpr const char* kBatchFileNames[5] = {kSearchBatchName.data(), kUtilityBatchName.data(),
                                            kIndexerBatchName.data(), kCompactorBatchName.data(),
                                            kWordListBatchName.data()};

}  // namespace qd
