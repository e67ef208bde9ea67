// The host's table of operations and the driver's are kept apart on purpose:
// the host knows operations by number and never includes a driver header.
// These tests hold the two against each other, so that a code added to one
// and not the other, or a text or number answered on one side only, is caught.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "driver/operation_table.h"
#include "qk7run/operations.h"

namespace {

constexpr int32_t kLastCode = 0x7F;

TEST(OperationVocabulary, HostAndDriverKnowTheSameCodes) {
    for (int32_t code = 0; code <= kLastCode; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FindOperation(code) != nullptr, qk7::FindHostOperation(code) != nullptr);
    }
}

TEST(OperationVocabulary, HostAndDriverAgreeOnTextsNumbersAndNames) {
    for (int32_t code = 0; code <= kLastCode; ++code) {
        const Operation* driver = FindOperation(code);
        const qk7::HostOperation* host = qk7::FindHostOperation(code);
        if (driver == nullptr || host == nullptr) continue;
        SCOPED_TRACE(driver->name);
        EXPECT_EQ(HasTrait(driver, kOwesText), qk7::HasFact(host, qk7::kOwesText));
        EXPECT_EQ(HasTrait(driver, kAnswersNumber), qk7::HasFact(host, qk7::kAnswersNumber));
        // The host names fewer codes than the driver; a name it gives is the driver's.
        if (host->name != nullptr) EXPECT_STREQ(host->name, driver->name);
    }
}

TEST(OperationVocabulary, HostRowsAreInCodeOrderAndFoundByTheirCode) {
    int32_t previous = -1;
    for (const qk7::HostOperation& row : qk7::kHostOperations) {
        EXPECT_GT(row.code, previous);
        EXPECT_EQ(qk7::FindHostOperation(row.code), &row);
        previous = row.code;
    }
}

TEST(OperationVocabulary, CodesOutsideTheTableHaveNoRow) {
    for (const int32_t code : {-1, 0, 0x08, kLastCode, kLastCode + 1, 0x7FFFFFFF, int32_t(0x80000000u)}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(qk7::FindHostOperation(code), nullptr);
        EXPECT_EQ(qk7::OperationName(code), nullptr);
        EXPECT_FALSE(qk7::HasFact(code, qk7::kOwesText));
    }
}

}  // namespace
