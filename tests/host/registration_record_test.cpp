// The registration record as a host reads it from the built driver library,
// byte for byte: the same fixture holds for the shared object and the DLL.
#include <gtest/gtest.h>

#include <string>

#include "qk7run/runtime.h"
#include "support/registration_dump.h"
#include "support/test_support.h"

namespace {

#if defined(_WIN32)
constexpr const char* kLibrary = QK_BINARY_DIR "/QK7ASCX.DLL";
#else
constexpr const char* kLibrary = QK_BINARY_DIR "/libqk7ascx.so";
#endif

TEST(RegistrationRecord, ReadFromTheLibraryMatchesTheFixtureByteForByte) {
    qk7::LoadedDriver driver(kLibrary, "Asc$DrvReg", "ASCII");
    ASSERT_TRUE(driver.ok()) << driver.error();
    const std::string expected =
        testing_support::ReadFile(QK_SOURCE_DIR "/tests/fixtures/registration_record.txt");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(testing_support::DumpRegistration(*driver.record()), expected);
}

}  // namespace
