// The Windows binaries as Windows reads them: the driver's exports at their
// pinned ordinals, a version resource in each of QK7ASCX.DLL, qk7runx.dll
// and asc.exe, and asc.exe's manifest (resource 1 of type RT_MANIFEST).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::string Built(const char* name) { return std::string(QK_BINARY_DIR) + "/" + name; }

TEST(PeResources, TheDriversExportsHaveTheirPinnedOrdinals) {
    // A full load, not a data-file one, because GetProcAddress below needs the module mapped as
    // code; it succeeds only when the test process has the DLL's own bitness.
    const HMODULE driver = LoadLibraryA(Built("QK7ASCX.DLL").c_str());
    ASSERT_NE(driver, nullptr);
    const struct {
        WORD ordinal;
        const char* name;
    } exports[] = {{1, "ASCII"}, {2, "Asc$DrvReg"}};
    for (const auto& e : exports) {
        const FARPROC byName = GetProcAddress(driver, e.name);
        ASSERT_NE(byName, nullptr) << e.name;
        // MAKEINTRESOURCEA puts the ordinal where a name pointer would go, and GetProcAddress then
        // looks it up by number. Equal addresses show that name and ordinal reach one export: 2
        // must give the same address as "Asc$DrvReg".
        EXPECT_EQ(GetProcAddress(driver, MAKEINTRESOURCEA(e.ordinal)), byName) << e.name;
    }
    EXPECT_EQ(GetProcAddress(driver, MAKEINTRESOURCEA(3)), nullptr) << "an export past the two";
    FreeLibrary(driver);
}

// A string of the version resource's US English, Unicode block.
std::string VersionString(const std::string& info, const char* key) {
    void* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + key;
    // The length counts the closing NUL, so "1.2.3" is reported as 6 and 5 characters are
    // returned. Testing for 0 first keeps length - 1 from wrapping round. A missing key gives
    // "(none)", which the FileDescription check relies on.
    if (!VerQueryValueA(info.data(), path.c_str(), &value, &length) || length == 0) return "(none)";
    return std::string(static_cast<const char*>(value), length - 1);
}

TEST(PeResources, EachBinaryCarriesItsVersion) {
    const struct {
        const char* file;
        DWORD type;
    } binaries[] = {{"QK7ASCX.DLL", VFT_DLL}, {"qk7runx.dll", VFT_DLL}, {"asc.exe", VFT_APP}};
    for (const auto& b : binaries) {
        const std::string path = Built(b.file);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << b.file << " has no version resource";
        std::string info(size, '\0');
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data())) << b.file;
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedLength = 0;
        // The root query returns a pointer into info rather than a copy, so info has to outlive
        // every use of fixed.
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength)) << b.file;
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu) << b.file;
        EXPECT_EQ(fixed->dwFileType, b.type) << b.file;
        // Each DWORD packs two 16-bit parts: MS 0x00010002 and LS 0x00030000 give "1.2.3". The low
        // word of LS, the fourth part, is not compared.
        const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(HIWORD(fixed->dwFileVersionLS));
        EXPECT_EQ(version, QK_VERSION) << b.file;
        EXPECT_EQ(VersionString(info, "FileVersion"), QK_VERSION) << b.file;
        EXPECT_EQ(VersionString(info, "OriginalFilename"), b.file);
        EXPECT_NE(VersionString(info, "FileDescription"), "(none)") << b.file;
    }
}

TEST(PeResources, AscHasAManifestThatRunsItAsItsCaller) {
    // Mapped as data, the program's resources can be read without running any of its code or
    // loading its imports.
    const HMODULE asc = LoadLibraryExA(Built("asc.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(asc, nullptr);
    const HRSRC found = FindResourceA(asc, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const HGLOBAL loaded = LoadResource(asc, found);
    ASSERT_NE(loaded, nullptr);
    // Resource data carries no closing NUL of its own, so the length comes from SizeofResource.
    // The string is a copy and doesn't depend on the mapping.
    const std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(asc, found));
    // A plain text search, so the manifest's spacing and quotes must match exactly.
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("processorArchitecture=\"x86\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("{e2011457-1546-43c5-a5fe-008deee3d3f0}"), std::string::npos) << "Vista listed";
    FreeLibrary(asc);
}

}  // namespace
