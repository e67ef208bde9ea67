// asc knows the operations only through the shared vocabulary
// (asc/operation_names.h over host/operations.h). The driver's table is the other
// side of the boundary: every operation that it serves must be called by asc
// with the texts and the key that the driver takes, and be found under its name.
#include <gtest/gtest.h>

#include "asc/operation_names.h"
#include "driver/operation_table.h"

namespace {

// Every row of the driver's table, found by its code.
template <typename Visit>
void ForEachDriverRow(Visit visit) {
    for (int32_t code = 0; code <= 0x7F; ++code)
        if (const Operation* row = FindOperation(code)) visit(row);
}

TEST(AscOperations, CallFormsMatchWhatTheDriverTakes) {
    ForEachDriverRow([](const Operation* row) {
        const CallForm form = CallFormOf(row->code);
        const unsigned texts = HasTrait(row, kPopsText2) ? 2 : HasTrait(row, kPopsText1) ? 1 : 0;
        EXPECT_EQ(form.texts, texts) << row->name;
        EXPECT_EQ(form.takesKey, HasTrait(row, kTakesKey)) << row->name;
    });
}

TEST(AscOperations, EveryDriverOperationIsFoundByTheNameAscGivesIt) {
    ForEachDriverRow([](const Operation* row) {
        const std::string name = OperationName(row->code);
        EXPECT_EQ(OperationCode(name), row->code) << name;
        if (op::HostName(row->code) != nullptr) {
            EXPECT_EQ(name, row->name);
        }
    });
    EXPECT_EQ(OperationName(0x03), "OP_03");
    EXPECT_EQ(OperationCode("FROB"), -1);
}

}  // namespace
