// The vocabulary of operations (host/operations.h) is the one list both
// sides read: the driver's table joins its rows with handlers, the runtime and
// asc read its facts. These tests say which place to mend when an operation
// is added to one of them and not to the others.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "call/registration.h"
#include "driver/operation_table.h"
#include "host/operations.h"

namespace {

std::string Named(int32_t code) {
    char text[64];
    const op::Row* row = op::Find(code);
    std::snprintf(text, sizeof text, "0x%02X %s", unsigned(code), row != nullptr ? row->name : "(no row)");
    return text;
}

TEST(OperationVocabulary, EveryRowHasItsDriverRowWithItsNameAndFacts) {
    for (const op::Row& row : op::kRows) {
        const Operation* driver = FindOperation(row.code);
        ASSERT_NE(driver, nullptr) << "host/operations.h has " << Named(row.code)
                                   << "; driver/operation_table.cpp has no row for it";
        EXPECT_EQ(driver->code, row.code);
        EXPECT_STREQ(driver->name, row.name);
        EXPECT_EQ(driver->traits & op::kAllFacts, row.facts) << Named(row.code);
    }
}

TEST(OperationVocabulary, TheDriverKnowsNoCodeOutsideTheVocabulary) {
    for (int32_t code = -1; code <= op::kHighestCode + 1; ++code)
        EXPECT_EQ(FindOperation(code) != nullptr, op::Find(code) != nullptr)
            << "code " << code << ": driver/operation_table.cpp and host/operations.h disagree";
}

// What the registration record tells a host it may call is a named row of
// the vocabulary that a handler of the driver serves, each code once.
TEST(OperationVocabulary, AdvertisedOperationsAreNamedRowsThatAHandlerServes) {
    const uint8_t* list = Asc$DrvReg.supportLists;
    ASSERT_NE(list, nullptr);
    std::set<int32_t> seen;
    for (int i = 1; i <= list[0]; ++i) {
        const int32_t code = list[i];
        SCOPED_TRACE("call/registration.cpp advertises " + Named(code));
        EXPECT_TRUE(seen.insert(code).second) << "twice";
        const op::Row* row = op::Find(code);
        ASSERT_NE(row, nullptr) << "host/operations.h has no row for it";
        EXPECT_EQ(row->facts & op::kNumberOnly, 0u) << "host/operations.h shows it by number only";
        const Operation* driver = FindOperation(code);
        ASSERT_NE(driver, nullptr);
        EXPECT_NE(driver->handler, nullptr) << "driver/operation_table.cpp gives it no handler";
    }
}

// A remote FILE's operation goes the way the driver's row names, in the form
// the vocabulary names; a forwarded row reaches the hook through a handler.
TEST(OperationVocabulary, ForwardedRowsHaveAFormAndAHandler) {
    for (const op::Row& row : op::kRows) {
        const Operation* driver = FindOperation(row.code);
        ASSERT_NE(driver, nullptr);
        const bool forwards = driver->remote.way == RemoteWay::kForwarded ||
                              driver->remote.way == RemoteWay::kCheckedThenForwarded;
        EXPECT_EQ(forwards, row.remote != op::Remote::kNone) << Named(row.code);
        EXPECT_EQ(driver->remote.handler != nullptr, forwards) << Named(row.code);
    }
}

TEST(OperationVocabulary, RowsAreInCodeOrderAndFoundByTheirCode) {
    int32_t previous = -1;
    for (const op::Row& row : op::kRows) {
        EXPECT_GT(row.code, previous);
        EXPECT_EQ(op::Find(row.code), &row);
        previous = row.code;
    }
}

TEST(OperationVocabulary, CodesOutsideTheTableHaveNoRowAndNoFacts) {
    for (const int32_t code : {-1, 0, 0x08, op::kHighestCode, op::kHighestCode + 1, 0x7FFFFFFF, int32_t(0x80000000u)}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(op::Find(code), nullptr);
        EXPECT_EQ(op::HostName(code), nullptr);
        EXPECT_EQ(op::FactsOf(code), 0u);
        EXPECT_EQ(op::TextsTaken(code), 0u);
        EXPECT_EQ(op::RemoteOf(code), op::Remote::kNone);
    }
}

// The host shows the name of a named row and the number of the others.
TEST(OperationVocabulary, HostNamesAreTheNamedRowsOnly) {
    EXPECT_STREQ(op::HostName(op::kNext), "NEXT");
    EXPECT_EQ(op::HostName(op::kQuery), nullptr);
    EXPECT_EQ(op::HostName(0x03), nullptr);
    EXPECT_EQ(op::TextsTaken(op::kSetProp), 2u);
    EXPECT_EQ(op::TextsTaken(op::kGetProp), 1u);
    EXPECT_EQ(op::TextsTaken(op::kNext), 0u);
}

}  // namespace
