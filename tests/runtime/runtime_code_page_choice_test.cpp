// The host's choice of code pages: the environment, then the runtime's
// profile, then the defaults; a setting that names no supported page is
// passed over and said.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qk7run/code_pages.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Each case sets up the two page variables and a profile, asks ConfiguredCodePages for its choice,
// and compares both pages and the problem texts. The settings live in the process environment, so
// a case sets or unsets all three variables before the call and the fixture unsets them
// afterwards. A separate test at the end covers UseCodePages, which puts a pair of pages into use.
struct ChoiceCase {
    const char* name;
    const char* oemVariable;   // null: unset
    const char* ansiVariable;
    const char* profile;       // the profile's text; null: no profile
    uint32_t oem;
    uint32_t ansi;
    const char* problem;       // a part of the problem text of either page; "" when none
};

// The rows also fix how loosely a setting is read: section [qk7runx] is found in lower case,
// blanks around the equals sign are skipped, and "cp1250" and "CP866" mean 1250 and 866.
const ChoiceCase kChoiceCases[] = {
    {"Defaults", nullptr, nullptr, nullptr, 437, 1252, ""},
    {"DefaultsWithAProfileOfOtherSections", nullptr, nullptr, "[QKASCII]\nProfile=1\n", 437, 1252, ""},
    {"Profile", nullptr, nullptr, "[qk7runx]\nOemPage = 850\nAnsiPage=cp1250\n", 850, 1250, ""},
    {"EnvironmentBeforeProfile", "CP866", "1251", "[QK7RUNX]\nOemPage=850\nAnsiPage=1250\n", 866, 1251, ""},
    {"UnsupportedVariableLeavesItToTheProfile", "858", nullptr, "[QK7RUNX]\nOemPage=850\n", 850, 1252,
     "QK_OEM_PAGE \"858\" is not a supported OEM code page (437, 850, 852"},
    {"EachPageHasItsProblem", "999", "1", nullptr, 437, 1252,
     "QK_OEM_PAGE \"999\" is not a supported OEM code page (437, 850, 852, 855, 857, 860, 861, 863, 865, 866, "
     "869)|QK_ANSI_PAGE \"1\" is not a supported ANSI code page"},
    {"AnAnsiPageIsNoOemPage", "1252", nullptr, nullptr, 437, 1252, "QK_OEM_PAGE \"1252\""},
    {"UnreadableProfileValue", nullptr, nullptr, "[QK7RUNX]\nAnsiPage=latin\n", 437, 1252,
     "[QK7RUNX] AnsiPage \"latin\" is not a supported ANSI code page (1250, 1251, 1252, 1253, 1254)"},
    {"EmptyVariableIsUnset", "", "", "[QK7RUNX]\nOemPage=852\n", 852, 1252, ""},
};

class CodePageChoiceTest : public ::testing::TestWithParam<ChoiceCase> {
protected:
    void TearDown() override {
        unsetenv("QK_OEM_PAGE");
        unsetenv("QK_ANSI_PAGE");
        unsetenv("QK_PROFILE");
    }
    TempDir dir_;
};

TEST_P(CodePageChoiceTest, ChoosesAndSaysWhatItPassedOver) {
    const ChoiceCase& c = GetParam();
    // A null value removes the variable, so one inherited from the shell that started the tests
    // cannot decide a case.
    auto set = [](const char* variable, const char* value) {
        if (value != nullptr) setenv(variable, value, 1);
        else unsetenv(variable);
    };
    set("QK_OEM_PAGE", c.oemVariable);
    set("QK_ANSI_PAGE", c.ansiVariable);
    if (c.profile != nullptr) {
        WriteFile(dir_.File("profile.ini"), c.profile);
        setenv("QK_PROFILE", dir_.File("profile.ini").c_str(), 1);
    } else {
        unsetenv("QK_PROFILE");
    }
    const qk7::CodePageChoice choice = qk7::ConfiguredCodePages();
    EXPECT_EQ(choice.oem, c.oem);
    EXPECT_EQ(choice.ansi, c.ansi);
    // Joined with a bar so that one expected text can span both problems, as EachPageHasItsProblem
    // does. With no problems only the bar is left.
    const std::string problems = choice.oemProblem + "|" + choice.ansiProblem;
    // An empty text would be found in any string, so the cases without a problem need this exact
    // comparison.
    if (*c.problem == 0) {
        EXPECT_EQ(problems, "|");
    } else {
        EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, CodePageChoiceTest, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePageUse, UnsupportedPagesAreRefusedAndThePagesInUseStay) {
    // A pair other than the defaults, so that falling back to the defaults after a refusal would
    // show below.
    ASSERT_TRUE(qk7::UseCodePages(850, 1250));
    EXPECT_FALSE(qk7::UseCodePages(858, 1252));
    // One bad page refuses the pair: 850 is a good OEM page, but 437 is no ANSI page. In the call
    // before, the good 1252 is not taken over either.
    EXPECT_FALSE(qk7::UseCodePages(850, 437));
    EXPECT_EQ(qk7::OemPage(), 850u);
    EXPECT_EQ(qk7::AnsiPage(), 1250u);
    ASSERT_TRUE(qk7::UseCodePages(qk7::kDefaultOemPage, qk7::kDefaultAnsiPage));
}

}  // namespace
