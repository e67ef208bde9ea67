#include "driver/trace_settings.h"

#include <cstring>
#include <strings.h>

#include "host/host_api.h"

namespace {
constexpr const char* kSection = "QKASCII";
constexpr const char* kDefaultLog = "ASCII.LOG";
constexpr uint32_t kLogNameSize = 261;
constexpr int32_t kOptionBufferSize = 50;
}  // namespace

void ReadTraceSettings(AsciiFile& file) {
    file.traceOn = uint8_t(GetProfileIntA(kSection, "Profile", 0));
    if (file.traceOn == 0) return;  // neither the log name nor the details are read
    char* name = static_cast<char*>(_calloc(1, kLogNameSize));
    if (name == nullptr) {
        // Without a log name there is nowhere to trace to.
        file.traceOn = 0;
        return;
    }
    _free(file.traceFileName);
    file.traceFileName = name;
    (void)GetProfileStringA(kSection, "TraceFile", kDefaultLog, name, kLogNameSize);  // length not needed
    if (name[0] == 0) std::strcpy(name, kDefaultLog);
    ReadDetailsSetting(file);
}

void ReadDetailsSetting(AsciiFile& file) {
    if ((file.attributes & kAttrib0) == 0) {
        file.traceDetails = uint8_t(GetProfileIntA(kSection, "Details", 0));
        return;
    }
    // Files with attribute bit 0 reveal details only when their driver string allows it.
    char option[kOptionBufferSize];
    int32_t counter = kOptionBufferSize;
    while (counter != 0) {
        _drv_NextDrvStr(&file, option, &counter);
        if (counter == 0) break;
        // Blanks after an option are allowed, as OPEN allows them between
        // options ("/ALLOWDETAILS /TAB=4").
        size_t length = std::strlen(option);
        while (length > 0 && (option[length - 1] == ' ' || option[length - 1] == '\t')) --length;
        option[length] = '\0';
        if (strcasecmp(option, "ALLOWDETAILS") == 0)
            file.traceDetails = uint8_t(GetProfileIntA(kSection, "Details", 0));
    }
}
