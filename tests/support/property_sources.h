// A file's property sources as a program has them: a FILE declared through
// the runtime with a record of four fields, three keys and a key table in
// which two entries are skipped by negative indexes, attached by the frame
// and opened by the driver's own OPEN, so that every property reads a block
// the real attach and OPEN made. What only the host keeps (state bits, the
// current and the alternate key, the label, a remote name, its trace choice)
// a test sets on that block, as the host would.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "call/registration.h"
#include "host/host_api.h"
#include "host/operations.h"
#include "props/properties.h"
#include "qk7run/runtime.h"
#include "support/open_modes.h"
#include "support/test_support.h"

struct PropertySources {
    using Declare = std::function<void(qk7::FileSpec&)>;

    // The FILE as declareAlso leaves the usual declaration, over a file of
    // bytes, opened in mode (by default reading, deny none: the block's state
    // bits are then the open bit alone).
    explicit PropertySources(const Declare& declareAlso = {},
                             int32_t mode = testing_support::kReadDenyNone,
                             const std::string& bytes = "abc\r\ndefg\r\n")
        : path(dir.File("orders.txt")),
          declaration(DeclareAndOpen(path, bytes, declareAlso, mode, &openError)),
          file(*declaration->block()->driverState),
          block(*declaration->block()),
          fields(file.fieldMap),
          keys(file.keyBlocks),
          keyBlocks(declaration->key(0)),
          firstValue(EntryValue(file, 1)),
          secondValue(EntryValue(file, 3)) {}
    PropertySources(const PropertySources&) = delete;
    PropertySources& operator=(const PropertySources&) = delete;

    // The record: CUSTOMER, a group of NAME (known outside as CUST_NAME) and
    // CODES (five codes of 2 bytes); then ALIAS, over the record's start,
    // which overlays CUSTOMER, the first field there. Key BYNAME sorts NAME
    // ascending and ALIAS descending; the two other keys have no names and
    // no components. Of the five key-table entries SKIPPED and HIDDEN are
    // skipped by negative indexes, so -1 is FIRST, -2 SECOND and -3 THIRD.
    static qk7::FileSpec Declaration(const std::string& path) {
        qk7::FileSpec declared;
        declared.name = path;
        declared.recordLength = 40;
        declared.fields = {
            {"CUSTOMER", "", kFieldGroup, 0, 30, {}, "", 2},
            {"NAME", "CUST_NAME", kFieldText, 0, 20, {}, "", 0},
            {"CODES", "", kFieldText, 20, 2, {5}, "", 0},
            {"ALIAS", "", kFieldText, 0, 20, {}, "", 0},
        };
        declared.keys = {{"BYNAME", "ByName", {{2, 1}, {4, 2}}, 0}, {}, {}};
        declared.keyTable = {
            {"SKIPPED", "Skipped", 4, kEntrySkipped, ""}, {"FIRST", "First", 8, kEntryFlag1, "abcdefgh"},
            {"HIDDEN", "Hidden", 2, kEntrySkipped | kEntryFlag1, ""}, {"SECOND", "Second", 3, 0, "xyz"},
            {"THIRD", "Third", 6, 0, ""},
        };
        return declared;
    }

    // The FileBlock attribute masks that attach turns into the block's
    // attribute bits (kAttrib0 ... bit 5).
    static uint8_t DeclaredAttributes(uint8_t attributes) {
        const uint8_t masks[] = {kDeclAttribute0, kDeclCreate, kDeclAttribute2,
                                 kDeclPerThread,  kDeclOem,    kDeclAttribute5};
        uint8_t declared = 0;
        for (int bit = 0; bit < 6; ++bit)
            if (attributes & (1u << bit)) declared |= masks[bit];
        return declared;
    }

    static std::string Text(const PropertyAnswer& answer) {
        if (answer.text == nullptr) return {};
        return std::string(answer.text, size_t(answer.length));
    }

    // GETPROP as the dispatcher asks it: the error so far is 0.
    std::string Read(int32_t number, int32_t index, const DriverRegistration& record = Asc$DrvReg) {
        PropertyAnswer answer;
        ErrorCode error = ReadProperty(file, std::to_string(number).c_str(), index, record, kOk, answer);
        lastError = error;
        return Text(answer);
    }

    std::string ReadKey(int key, int32_t number, int32_t component) {
        PropertyAnswer answer;
        lastError = ReadKeyProperty(&keys[key], std::to_string(number).c_str(), component, answer);
        return Text(answer);
    }

    static std::string Address(const void* address) {
        return std::to_string(static_cast<int32_t>(reinterpret_cast<uintptr_t>(address)));
    }

    testing_support::TempDir dir;
    std::string path;  // the file's name, as OPEN checked it
    ErrorCode openError = kOk;
    std::unique_ptr<qk7::FileDeclaration> declaration;
    AsciiFile& file;         // the driver's block
    FileBlock& block;        // the program's FILE
    FieldMapEntry* fields;   // the driver's field map
    Drv_KCB* keys;           // the host's key control blocks, as the block has them
    KeyBlock* keyBlocks;     // their KEY declarations
    char* firstValue;        // FIRST's value memory (8 bytes)
    char* secondValue;       // SECOND's (3 bytes)
    ErrorCode lastError = kOk;

private:
    static std::unique_ptr<qk7::FileDeclaration> DeclareAndOpen(const std::string& path, const std::string& bytes,
                                                                const Declare& declareAlso, int32_t mode,
                                                                ErrorCode* openError) {
        testing_support::WriteFile(path, bytes);
        qk7::FileSpec declared = Declaration(path);
        if (declareAlso) declareAlso(declared);
        auto declaration = std::make_unique<qk7::FileDeclaration>(declared, &ASCII);
        Vex$seterror(0);
        (void)declaration->Send(op::kOpen, {uint32_t(mode)});
        *openError = qk7::CurrentError();
        if (declaration->block()->driverState == nullptr) std::abort();  // no block: nothing to test on
        return declaration;
    }
    static char* EntryValue(AsciiFile& file, uint32_t entry) {
        return entry < file.keyTableCount ? file.keyTable[entry].data : nullptr;
    }
};
