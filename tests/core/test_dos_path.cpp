// DOS paths: the directory forms, the join of a directory and a file name,
// letter case and drive letters; the index list's file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dos_path.h"
#include "core/file_names.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"

namespace {

// One path with the result expected from each of the five functions under test. Rows are filled by
// position and the last four fields are all strings, so swapping two of them still compiles and
// only shows as failed expectations.
struct FormCase {
    std::string path;
    bool is_directory_form;
    std::string directory_form, with_backslash, without_backslash, directory_name;
};

// The functions differ on the short paths. directory_form leaves "" and "c:" alone, because a
// backslash there would turn the current directory into the root, while with_backslash adds one
// wherever it is lacking: "c:" becomes "c:\". directory_name drops one closing backslash but gives
// a drive's root as "c:\", even for a bare "c:".
TEST(DosPath, DirectoryForms) {
    const std::vector<FormCase> cases = {
        // path        form?  directory_form  with_backslash  without      directory_name
        {"", true, "", "\\", "", ""},
        {"c:", true, "c:", "c:\\", "c:", "c:\\"},
        {"c:\\", true, "c:\\", "c:\\", "c:", "c:\\"},
        {"\\", true, "\\", "\\", "", ""},
        {"c:\\qd", false, "c:\\qd\\", "c:\\qd\\", "c:\\qd", "c:\\qd"},
        {"c:\\qd\\", true, "c:\\qd\\", "c:\\qd\\", "c:\\qd", "c:\\qd"},
        {"qd", false, "qd\\", "qd\\", "qd", "qd"},
        {"\\qd\\", true, "\\qd\\", "\\qd\\", "\\qd", "\\qd"},
        {"c:\\qd\\\\", true, "c:\\qd\\\\", "c:\\qd\\\\", "c:\\qd\\", "c:\\qd\\"},   // one '\' at a time
        {"c:qd", false, "c:qd\\", "c:qd\\", "c:qd", "c:qd"},
        {"x", false, "x\\", "x\\", "x", "x"},
    };
    for (const FormCase& c : cases) {
        // The brackets keep an empty path visible in a failure report.
        SCOPED_TRACE("[" + c.path + "]");
        EXPECT_EQ(qd::is_directory_form(c.path), c.is_directory_form);
        EXPECT_EQ(qd::directory_form(c.path), c.directory_form);
        EXPECT_EQ(qd::with_backslash(c.path), c.with_backslash);
        EXPECT_EQ(qd::without_backslash(c.path), c.without_backslash);
        EXPECT_EQ(qd::directory_name(c.path), c.directory_name);
    }
}

// A directory, a file name and the joined result, shared by the tests of both join functions so
// that their rows can be compared.
struct JoinCase {
    std::string dir, name, file;
};

// file_in gives the same file for "c:\qd" and "c:\qd\", since a missing backslash is supplied
// first. "" and "c:" get none, or the file would move from the current directory to the root. With
// an empty name the directory form itself comes back.
TEST(DosPath, FileInAppendsTheNameToTheDirectoryForm) {
    const std::vector<JoinCase> cases = {
        {"", "qd6.qdx", "qd6.qdx"},                       // the current directory
        {"c:", "qd6.qdx", "c:qd6.qdx"},                   // the current directory of C
        {"c:\\", "qd6.qdx", "c:\\qd6.qdx"},
        {"c:\\qd\\", "qd6.qdx", "c:\\qd\\qd6.qdx"},
        {"c:\\qd", "qd6.qdx", "c:\\qd\\qd6.qdx"},         // a '\' where the form lacks one
        {"\\", "qd1.qdx", "\\qd1.qdx"},
        {"c:\\qd\\", "", "c:\\qd\\"},
        {"c:\\qd", "", "c:\\qd\\"},
        {"c:\\qd\\", "qd7*.qdx", "c:\\qd\\qd7*.qdx"},      // patterns join like names
    };
    for (const JoinCase& c : cases) EXPECT_EQ(qd::file_in(c.dir, c.name), c.file) << c.dir << " + " << c.name;
}

// The plain join: nothing is put between the two parts, so "c:\two" and "qd4.qdx" run together as
// "c:\twoqd4.qdx". A caller has to pass a directory that is already in directory form, where
// file_in would see to it.
TEST(DosPath, FileInAsGivenAddsNothing) {
    const std::vector<JoinCase> cases = {
        {"", "qd4.qdx", "qd4.qdx"},
        {"c:", "qd4.qdx", "c:qd4.qdx"},
        {"c:\\two\\", "qd4.qdx", "c:\\two\\qd4.qdx"},
        {"c:\\two", "qd4.qdx", "c:\\twoqd4.qdx"},   // a directory not in directory form stays so
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(qd::file_in_as_given(c.dir, c.name), c.file) << c.dir << " + " << c.name;
}

struct CaseCase {
    std::string text, lower, upper;
};

// The last row gives its length, 3, because a string built from the bare literal would end at the
// zero byte and never test the letter after it.
TEST(DosPath, FoldsTheLettersAToZOnly) {
    const std::vector<CaseCase> cases = {
        {"", "", ""},
        {"C:\\QD\\Daten", "c:\\qd\\daten", "C:\\QD\\DATEN"},
        {"@[`{", "@[`{", "@[`{"},                                  // the neighbours of A-Z and a-z
        {"AZaz09", "azaz09", "AZAZ09"},
        {"\x8E\x84\x99\x94\x9A\x81", "\x8E\x84\x99\x94\x9A\x81", "\x8E\x84\x99\x94\x9A\x81"},   // code page 437 umlauts stay
        {std::string("A\0b", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const CaseCase& c : cases) {
        EXPECT_EQ(qd::lower_ascii(c.text), c.lower) << c.text;
        EXPECT_EQ(qd::upper_ascii(c.text), c.upper) << c.text;
    }
    // The one-character overloads are run over all 256 byte values. The expectation is worked out
    // from the int b, so bytes from 128 up are not compared as negative chars. Upper and lower
    // case lie 32 apart: 'A' is 65, 'a' is 97.
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        bool up = b >= 'A' && b <= 'Z', low = b >= 'a' && b <= 'z';
        EXPECT_EQ(qd::lower_ascii(c), up ? static_cast<char>(b + 32) : c) << b;
        EXPECT_EQ(qd::upper_ascii(c), low ? static_cast<char>(b - 32) : c) << b;
    }
}

struct DriveCase {
    std::string path;
    uint8_t number;
};

// A drive is recognised only by a single letter with the colon right after it, so "c" and "cc:"
// give 0, the answer for no drive. '@' and '[' are the characters just before 'A' and just after
// 'Z'.
TEST(DosPath, DriveLetters) {
    const std::vector<DriveCase> cases = {
        {"a:", 1}, {"A:\\", 1}, {"c:\\qd", 3}, {"Z:x", 26}, {"z:", 26}, {"", 0}, {"c", 0},
        {"\\qd\\", 0}, {"1:", 0}, {"@:", 0}, {"[:", 0}, {"cc:", 0}, {"qd", 0},
    };
    for (const DriveCase& c : cases) EXPECT_EQ(qd::drive_number(c.path), c.number) << c.path;
    // drive_letter and drive_root count from 0, drive_number from 1 because its 0 means no drive.
    // Hence the d + 1 in the loop below: drive_root(3) is "d:\", whose drive_number is 4.
    EXPECT_EQ(qd::drive_letter(0), 'a');
    EXPECT_EQ(qd::drive_letter(25), 'z');
    EXPECT_EQ(qd::drive_root(0), "a:\\");
    EXPECT_EQ(qd::drive_root(3), "d:\\");
    for (uint8_t d = 0; d < 26; ++d) EXPECT_EQ(qd::drive_number(qd::drive_root(d)), d + 1);
}

// The temporary root answers as drive C. The DOS name comes back in lower case and in directory
// form, whether or not the host path ended in a slash.
TEST(DosPath, HostDirectoriesByTheDriveMap) {
    qdtest::TempDir root;
    qdtest::start_machine(root);
    std::filesystem::create_directories(root.path() / "Index" / "Texte");
    struct Case {
        std::string host;
        const char* dos;   // nullptr: refused
    } cases[] = {
        {root.str(), "c:\\"},
        {root.str() + "/", "c:\\"},
        {(root.path() / "Index").string(), "c:\\index\\"},
        {(root.path() / "Index" / "Texte").string() + "/", "c:\\index\\texte\\"},
        {"/nowhere-on-any-drive", nullptr},
    };
    for (const Case& c : cases) {
        // dos starts with a known text so that a refusal can be seen to leave the caller's string
        // untouched; the reason must then be in why.
        std::string dos = "old", why;
        ASSERT_EQ(qd::dos_directory_of(c.host, dos, why), c.dos != nullptr) << c.host << ": " << why;
        if (c.dos) {
            EXPECT_EQ(dos, c.dos) << c.host;
        } else {
            EXPECT_EQ(dos, "old") << c.host;
            EXPECT_FALSE(why.empty()) << c.host;
        }
    }
}

// The state letter goes in as given, without folding: 'Y' makes "qd7Y.qdx". family_member writes
// its number in plain decimal without padding, so 1, 12 and 305 give names of different length.
TEST(FileNames, FormedNames) {
    EXPECT_EQ(qd::state_file_name('a'), "qd7a.qdx");
    EXPECT_EQ(qd::state_file_name('Y'), "qd7Y.qdx");
    // The fixed names and the formed ones must agree, here and for the first members of the two
    // families below; changing only one side would make the program look for a file under two
    // names.
    EXPECT_EQ(qd::state_file_name('a'), qd::kIdleStateFileName);
    EXPECT_EQ(qd::family_member(qd::kDFamilyPattern, 1), "qdd1.qdx");
    EXPECT_EQ(qd::family_member(qd::kDFamilyPattern, 1), qd::kDFamilyFirstName);
    EXPECT_EQ(qd::family_member(qd::kIFamilyPattern, 1), qd::kIFamilyFirstName);
    EXPECT_EQ(qd::family_member(qd::kIFamilyPattern, 12), "qdi12.qdx");
    EXPECT_EQ(qd::family_member(qd::kHelpFamilyPattern, 305), "qdh305.qdx");
    EXPECT_EQ(std::string(qd::kBatchFileNames[0]), "qds.bat");
    EXPECT_EQ(std::string(qd::kBatchFileNames[4]), "qdl.bat");
}

// The list is kept by hand, so a new name constant is checked only once it is added here.
TEST(FileNames, EveryNameIsLowerCaseEightDotThree) {
    const std::vector<std::string_view> names = {
        qd::kControlRecordName, qd::kFileRegisterName, qd::kDirectoryTableName, qd::kDirectoryRewriteName,
        qd::kScreenTextName, qd::kTerminalProfileName, qd::kWordProcessorListName, qd::kUsersFileName,
        qd::kUsersReplacementName, qd::kMessageFileName, qd::kRemovalListName, qd::kRemovalCountName,
        qd::kPrinterFileName, qd::kMoveRecordName, qd::kMoveRecordNewName, qd::kQd0Name, qd::kQd2Name,
        qd::kQd10Name, qd::kQd11Name, qd::kQd14Name, qd::kQd16Name, qd::kQdnName, qd::kQdmap1Name,
        qd::kQdfieldsName, qd::kQdmacrosName, qd::kQduswordName, qd::kQdcscrName, qd::kQdthesName,
        qd::kQdtheshName, qd::kActivityFileName, qd::kIndexRegisterName, qd::kIndexRegisterScratchName,
        qd::kTemplateRecordName, qd::kAccessCodeFileName,
    };
    for (std::string_view n : names) {
        SCOPED_TRACE(std::string(n));
        size_t dot = n.find('.');
        // This has to stop the test, because substr from npos would throw. As dot is the first one
        // in the name, finding exactly ".qdx" from there on also rules out a second dot.
        ASSERT_NE(dot, std::string_view::npos);
        EXPECT_LE(dot, 8u);
        EXPECT_EQ(n.substr(dot), ".qdx");
        EXPECT_EQ(n.substr(0, 2), "qd");
        EXPECT_EQ(qd::lower_ascii(n), std::string(n));
    }
    // Seven characters with ".bat" from the fourth on leave a stem of exactly three.
    for (const char* b : qd::kBatchFileNames) {
        std::string_view n(b);
        EXPECT_EQ(n.size(), 7u) << n;
        EXPECT_EQ(n.substr(3), ".bat") << n;
    }
}

}  // namespace
