// asc convert: many files converted in place, each replaced whole, keeping
// what the file was (permissions, owner, extended attributes, with -k its
// date), links followed, binaries and held files skipped with one message.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "support/asc_runner.h"

namespace {

using namespace asc_testing;
using testing_support::FileExists;

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
}

size_t LinesOf(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// The conversions copy makes, each file in place, nothing printed.
TEST(Convert, ConvertsEachFileInPlace) {
    struct Case {
        const char* name;
        const char* arguments;
        Files before;
        Files after;
    };
    const Case cases[] = {
        {"ToCrLfByDefault", "convert a.txt", {{"a.txt", "one\ntwo\n"}}, {{"a.txt", "one\r\ntwo\r\n"}}},
        {"ToLf", "convert --to-eol lf a.txt", {{"a.txt", "one\r\ntwo\r\n"}}, {{"a.txt", "one\ntwo\n"}}},
        {"ToCr", "convert --to-eol cr a.txt", {{"a.txt", "one\r\ntwo\r\n"}}, {{"a.txt", "one\rtwo\r"}}},
        {"ManyFiles", "convert --to-eol lf a.txt b.txt c.txt",
         {{"a.txt", "a\r\n"}, {"b.txt", "b1\r\nb2\r\n"}, {"c.txt", "c\n"}},
         {{"a.txt", "a\n"}, {"b.txt", "b1\nb2\n"}, {"c.txt", "c\n"}}},
        {"TabsAndBlanksStay", "convert --to-eol lf m.txt", {{"m.txt", "all:\r\n\tcc x.c   \r\n"}},
         {{"m.txt", "all:\n\tcc x.c   \n"}}},
        {"EmptyFile", "convert e.txt", {{"e.txt", ""}}, {{"e.txt", ""}}},
        {"ToOem", "convert --to-oem g.txt", {{"g.txt", "gr\xFC\xDF\r\n"}}, {{"g.txt", "gr\x81\xE1\r\n"}}},
        // The code pages as copy takes them: chosen for the run, and UTF-8 both ways.
        {"FromOem850", "convert --from-oem --oem-page 850 o.txt", {{"o.txt", "S\x9Bren\n"}}, {{"o.txt", "S\xF8ren\r\n"}}},
        {"ToAnsi1251", "convert --from-oem --oem-page 866 --ansi-page 1251 r.txt", {{"r.txt", "\xAF\xE0\xA8\n"}},
         {{"r.txt", "\xEF\xF0\xE8\r\n"}}},
        {"OemToUtf8", "convert --from-oem --to-utf8 --to-eol lf b.txt", {{"b.txt", "\xCD\xCD \x9C\r\n"}},
         {{"b.txt", "\xE2\x95\x90\xE2\x95\x90 \xC2\xA3\n"}}},
        {"Utf8ToOem850", "convert --from-utf8 --to-oem --oem-page 850 u.txt", {{"u.txt", "Gr\xC3\xBC\xC3\x9F\xC3\xB8\n"}},
         {{"u.txt", "Gr\x81\xE1\x9B\r\n"}}},
        {"Utf8ToAnsi", "convert --from-utf8 u.txt", {{"u.txt", "\xE2\x82\xAC 5\n"}}, {{"u.txt", "\x80 5\r\n"}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteAll(dir, c.before);
        const AscResult result = RunAsc(dir.path(), c.arguments);
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        for (const auto& [name, bytes] : c.after) EXPECT_EQ(ReadFile(dir.File(name)), bytes) << c.name << ": " << name;
        std::vector<std::string> names;
        for (const auto& [name, bytes] : c.after) names.push_back(name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Names(dir.path()), names) << c.name;  // no temporary left
    }
}

// The new file takes the old one's place with its permissions (set-group-ID
// bit included), owner and group; -k keeps the modification time, without
// it the file is new.
TEST(Convert, KeepsModeOwnerAndWithKeepDateTheDate) {
    const unsigned modes[] = {0644, 0600, 0751, 02755, 0444};
    for (unsigned mode : modes) {
        TempDir dir;
        WriteFile(dir.File("a.txt"), "one\ntwo\n");
        WriteFile(dir.File("k.txt"), "one\ntwo\n");
        for (const char* name : {"a.txt", "k.txt"}) {
            // The owner first: a change of owner clears the set-group-ID bit.
            if (geteuid() == 0) ASSERT_EQ(chown(dir.File(name).c_str(), 65534, 65534), 0);
            ASSERT_EQ(chmod(dir.File(name).c_str(), mode), 0);
            const struct timespec old[2] = {{1500000000, 0}, {1500000000, 250000000}};
            ASSERT_EQ(utimensat(AT_FDCWD, dir.File(name).c_str(), old, 0), 0);
        }
        const AscResult plain = RunAsc(dir.path(), "convert a.txt");
        const AscResult kept = RunAsc(dir.path(), "convert -k k.txt");
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(kept.status, 0) << kept.err;
        for (const char* name : {"a.txt", "k.txt"}) {
            EXPECT_EQ(ReadFile(dir.File(name)), "one\r\ntwo\r\n") << name;
            const struct stat info = StatOf(dir.File(name));
            EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode << " " << name;
            if (geteuid() == 0) {
                EXPECT_EQ(info.st_uid, 65534u) << name;
                EXPECT_EQ(info.st_gid, 65534u) << name;
            }
        }
        const struct stat plainInfo = StatOf(dir.File("a.txt")), keptInfo = StatOf(dir.File("k.txt"));
        EXPECT_EQ(keptInfo.st_mtim.tv_sec, 1500000000);
        EXPECT_EQ(keptInfo.st_mtim.tv_nsec, 250000000);
        EXPECT_GT(plainInfo.st_mtim.tv_sec, 1500000000);
    }
}

// Extended attributes go with the file, where the file system has them.
TEST(Convert, KeepsExtendedAttributes) {
    TempDir dir(".");  // the build folder's file system; /tmp may have none
    WriteFile(dir.File("a.txt"), "one\n");
    if (setxattr(dir.File("a.txt").c_str(), "user.origin", "mail", 4, 0) != 0)
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    const AscResult result = RunAsc(dir.path(), "convert a.txt");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir.File("a.txt")), "one\r\n");
    char value[16] = {};
    ASSERT_EQ(getxattr(dir.File("a.txt").c_str(), "user.origin", value, sizeof value), 4);
    EXPECT_EQ(std::string(value, 4), "mail");
}

// A symbolic link stays a link; the file it names is converted.
TEST(Convert, ConvertsThroughASymbolicLink) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
    WriteFile(dir.File("sub/real.txt"), "x\ny\n");
    ASSERT_EQ(symlink("sub/real.txt", dir.File("link.txt").c_str()), 0);
    const AscResult result = RunAsc(dir.path(), "convert link.txt");
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat info {};
    ASSERT_EQ(lstat(dir.File("link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile(dir.File("sub/real.txt")), "x\r\ny\r\n");
    EXPECT_EQ(Names(dir.File("sub")), (std::vector<std::string>{"real.txt"}));
}

// Files that cannot be converted keep their bytes and get one message each;
// the others are converted and the exit status is 1.
TEST(Convert, SkipsWhatItCannotConvertWithOneMessageEach) {
    TempDir dir;
    const std::string binary = std::string("GIF89a\0\0\x01\n\x02\n", 12);
    const std::string utf16 = std::string("\xFF\xFEh\0i\0\n\0", 8);
    WriteAll(dir, {{"a.txt", "a\n"}, {"bin.dat", binary}, {"wide.txt", utf16}, {"z.txt", "z\n"}});
    ASSERT_EQ(mkdir(dir.File("adir").c_str(), 0755), 0);
    const AscResult result = RunAsc(dir.path(), "convert a.txt bin.dat missing.txt wide.txt adir z.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(LinesOf(result.err), 4u) << result.err;
    for (const char* named : {"asc: bin.dat: ", "asc: missing.txt: ", "asc: wide.txt: ", "asc: adir: "})
        EXPECT_NE(result.err.find(named), std::string::npos) << named << "\n" << result.err;
    EXPECT_NE(result.err.find("NUL"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("UTF-16"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("copied"), std::string::npos) << result.err;  // said in convert's words
    EXPECT_NE(result.err.find("not converted (--force converts it)"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(dir.File("a.txt")), "a\r\n");
    EXPECT_EQ(ReadFile(dir.File("z.txt")), "z\r\n");
    EXPECT_EQ(ReadFile(dir.File("bin.dat")), binary);
    EXPECT_EQ(ReadFile(dir.File("wide.txt")), utf16);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.txt", "adir", "bin.dat", "wide.txt", "z.txt"}));
    // --force converts a binary as any other file.
    const AscResult forced = RunAsc(dir.path(), "convert --force bin.dat");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadFile(dir.File("bin.dat")), std::string("GIF89a\0\0\x01\r\n\x02\r\n", 14));
}

// A file that another process holds open denying writes is left alone, with
// 5 and "the file is in use"; the file beside it is converted.
TEST(Convert, SkipsAFileInUse) {
    TempDir dir;
    WriteAll(dir, {{"h.txt", "held\n"}, {"f.txt", "free\n"}});
    const std::string holder =
        "(printf 'file h.txt\\nOPEN 0x20\\n'; while [ ! -e done ]; do sleep 0.02; done; printf 'CLOSE\\n')"
        " | asc run > holder.out 2>&1 & while ! grep -q '^OPEN 0' holder.out 2>/dev/null; do sleep 0.02; done; ";
    const AscResult result =
        RunShell(dir.path(), holder + "asc convert h.txt f.txt; status=$?; touch done; wait; exit $status");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "asc: h.txt: replace: 5 Access denied (the file is in use)\n");
    EXPECT_EQ(ReadFile(dir.File("h.txt")), "held\n");
    EXPECT_EQ(ReadFile(dir.File("f.txt")), "free\r\n");
}

// A file in a directory where no new file can be made cannot be replaced
// whole: a message says so and the file keeps its bytes (run as nobody,
// since root may write anywhere).
TEST(Convert, AFileInADirectoryThatCannotBeWrittenIsLeftWithAMessage) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as nobody";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    WriteFile(dir.File("f.txt"), "one\n");
    ASSERT_EQ(chmod(dir.File("f.txt").c_str(), 0666), 0);
    const AscResult result =
        RunShell(dir.path(), std::string("setpriv --reuid=nobody --regid=nogroup --clear-groups '") + AscPath() +
                                 "' convert f.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "asc: f.txt: cannot be replaced whole: no new file can be made in its directory (Permission denied)\n");
    EXPECT_EQ(ReadFile(dir.File("f.txt")), "one\n");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"f.txt"}));
}

// Killed at any moment, a converted file is the old one or the whole new one,
// with nothing else left in its directory.
TEST(Convert, AKilledConversionLeavesTheOldFileOrTheWholeNewOne) {
    TempDir dir;
    std::string lines, converted;
    for (int i = 0; i < 300000; ++i) {
        lines += "line " + std::to_string(i) + "\n";
        converted += "line " + std::to_string(i) + "\r\n";
    }
    int killedMidway = 0;
    for (int delayMs = 5; delayMs <= 400; delayMs += 45) {
        WriteFile(dir.File("f.txt"), lines);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            execl(AscPath(), "asc", "convert", "f.txt", static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(useconds_t(delayMs) * 1000);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        killedMidway += WIFSIGNALED(status);
        const std::string now = ReadFile(dir.File("f.txt"));
        EXPECT_TRUE(now == lines || now == converted) << "after " << delayMs << " ms: " << now.size() << " bytes";
        if (!WIFSIGNALED(status)) EXPECT_TRUE(now == converted) << "after " << delayMs << " ms";
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"f.txt"})) << "after " << delayMs << " ms";
    }
    EXPECT_GT(killedMidway, 0) << "no conversion was slow enough to be killed while it ran";
}

// A conversion that would turn bytes into '?' leaves the file as it was, so
// that no byte is lost that no other copy holds; --allow-loss converts it
// all the same, with a warning. A page that is not supported is a usage error.
TEST(Convert, ALossyConversionLeavesTheFileUnlessTheLossIsAllowed) {
    struct Case {
        const char* name;
        const char* options;
        std::string before;
        std::string lossy;  // with --allow-loss
    };
    const Case cases[] = {
        {"BoxDrawingToAnsi", "--from-oem", "Sum \xCD\xCD\r\n", "Sum ??\r\n"},
        {"OSlashToCp1250", "--from-oem --oem-page 850 --ansi-page 1250", "S\x9Bren\r\n", "S?ren\r\n"},
        {"EuroToOem", "--from-utf8 --to-oem", "\xE2\x82\xAC 5\r\n", "? 5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteAll(dir, {{"f.txt", c.before}, {"ok.txt", "plain\n"}});
        const AscResult kept = RunAsc(dir.path(), std::string("convert ") + c.options + " f.txt ok.txt");
        EXPECT_EQ(kept.status, 1);
        EXPECT_EQ(LinesOf(kept.err), 1u) << kept.err;
        EXPECT_NE(kept.err.find("asc: f.txt: "), std::string::npos) << kept.err;
        EXPECT_NE(kept.err.find("left as it was (--allow-loss converts it)"), std::string::npos) << kept.err;
        EXPECT_EQ(ReadFile(dir.File("f.txt")), c.before);
        EXPECT_EQ(ReadFile(dir.File("ok.txt")), "plain\r\n");
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"f.txt", "ok.txt"}));
        const AscResult allowed = RunAsc(dir.path(), std::string("convert --allow-loss ") + c.options + " f.txt");
        EXPECT_EQ(allowed.status, 0) << allowed.err;
        EXPECT_NE(allowed.err.find("warning"), std::string::npos) << allowed.err;
        EXPECT_EQ(ReadFile(dir.File("f.txt")), c.lossy);
    }
    TempDir dir;
    WriteFile(dir.File("f.txt"), "a\n");
    for (const char* wrong : {"--oem-page 437x", "--oem-page 1252", "--ansi-page 850", "--to-utf8 --to-oem",
                              "--from-utf8 --from-oem"}) {
        const AscResult usage = RunAsc(dir.path(), std::string("convert ") + wrong + " f.txt");
        EXPECT_EQ(usage.status, 2) << wrong;
        EXPECT_NE(usage.err.find("see asc convert --help"), std::string::npos) << wrong << ": " << usage.err;
    }
    EXPECT_EQ(ReadFile(dir.File("f.txt")), "a\n");
}

// What is not a regular file is not converted in place, and usage errors
// are usage errors.
TEST(Convert, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    const AscResult fifo = RunAsc(dir.path(), "convert fifo");
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.err, "asc: fifo: not a regular file, so not converted in place (asc copy converts it to another file)\n");
    const AscResult none = RunAsc(dir.path(), "convert");
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("see asc convert --help"), std::string::npos) << none.err;
}

}  // namespace
