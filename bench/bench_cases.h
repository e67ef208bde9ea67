// The cases the benchmark times. Each runs once per round and answers what
// it measured; a case that cannot do its work answers an error instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "host/driver_registration.h"

inline constexpr uint32_t kBenchRecordLength = 80;

struct Measurement {
    double seconds = 0;
    uint64_t records = 0;
    bool countsCalls = false;  // systemCalls was counted by the runtime
    uint64_t systemCalls = 0;  // of the loop's operations after the first
    uint64_t operations = 0;   // NEXT or ADD sent in the loop after the first (a read's last NEXT, answering 33, included)
    uint64_t firstCalls = 0;   // of the loop's first operation, which may pay once for the whole file
    std::string error;         // not empty: the case failed
};

struct BenchContext {
    std::string directory;  // scratch directory of this run
    std::string input;      // the CR LF data file
    uint32_t recordLength = kBenchRecordLength;  // of the reading cases
    const BenchData* data = nullptr;
    DriverEntry entry = nullptr;
    std::vector<std::string> writeLines;  // each line cut to the record, with CR LF, for fputs
    std::string cobolRead;   // compiled programs; empty when cobc is missing
    std::string cobolCopy;
};

struct BenchCase {
    std::string name;
    bool writes = false;
    std::function<Measurement(const BenchContext&)> run;
};

// The driver through its entry: SET and NEXT until 33 / CREATE, OPEN and ADD.
Measurement DriverRead(const BenchContext& context, uint32_t mode, const std::string& driverString);
Measurement DriverWrite(const BenchContext& context, uint32_t mode);

// The C library: fgets into a blank-padded record, read() plus memchr, fputs
// (and fputs whose file is committed with fdatasync before it is closed, as
// the driver's CLOSE commits).
Measurement StdioRead(const BenchContext& context);
Measurement MemchrCount(const BenchContext& context);
Measurement StdioWrite(const BenchContext& context);
Measurement StdioWriteSynced(const BenchContext& context);

// GnuCOBOL: compiles the two programs into context's directory. False (with
// why) when cobc is missing or the compile fails.
bool CompileCobol(BenchContext* context, std::string* why);
Measurement CobolRead(const BenchContext& context);
Measurement CobolCopy(const BenchContext& context);

double Now();  // seconds on a monotonic clock

// Size of the file at path, or -1 when it cannot be examined.
int64_t FileBytes(const std::string& path);
