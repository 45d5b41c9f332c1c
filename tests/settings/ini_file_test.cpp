#include "settings/ini_file.h"

#include "support/file_size_limit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quibran {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string ReadText(const fs::path& p) {
    const test::Bytes b = test::read_file(p);
    return std::string(b.begin(), b.end());
}

void WriteText(const fs::path& p, std::string_view text) {
    test::write_file(p, test::Bytes(text.begin(), text.end()));
}

size_t Entries(const fs::path& dir) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

// ---------------------------------------------------------------------------------------------
// Lookup

struct LookupCase {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> value;
};

TEST(IniLookup, FindsKeysByTheProfileRules) {
    const std::vector<LookupCase> cases = {
        {"exact names", "[a]\nk=v\n", "a", "k", "v"},
        {"section and key ignore ASCII case", "[Remote]\nModel=ZX\n", "rEMOTE", "MODEL", "ZX"},
        {"bytes above 0x7F compare exactly", "[\xC3\x84]\nk=v\n", "\xC3\xA4", "k", std::nullopt},
        {"non-ASCII names found as spelled", "[\xC3\x84]\nk=v\n", "\xC3\x84", "k", "v"},
        {"blanks around names and value", " \t[ a \t] \n\t k \t=\t v  w \t\n", "a", "k", "v  w"},
        {"names asked for are trimmed", "[a]\nk=v\n", " a\t", "\tk ", "v"},
        {"double quotes keep inner blanks", "[a]\nk= \"  v \" \n", "a", "k", "  v "},
        {"single quotes", "[a]\nk='v'\n", "a", "k", "v"},
        {"mismatched quotes stay", "[a]\nk=\"v'\n", "a", "k", "\"v'"},
        {"a lone quote stays", "[a]\nk=\"\n", "a", "k", "\""},
        {"only one pair of quotes goes", "[a]\nk=\"\"v\"\"\n", "a", "k", "\"v\""},
        {"quotes inside the value stay", "[a]\nk=a \"b\" c\n", "a", "k", "a \"b\" c"},
        {"empty quotes are an empty value", "[a]\nk=''\n", "a", "k", ""},
        {"empty value", "[a]\nk=\n", "a", "k", ""},
        {"blank value", "[a]\nk= \t\n", "a", "k", ""},
        {"missing key", "[a]\nk=v\n", "a", "x", std::nullopt},
        {"missing section", "[a]\nk=v\n", "b", "k", std::nullopt},
        {"first key of a name wins", "[a]\nk=1\nK=2\n", "a", "k", "1"},
        {"first section of a name wins", "[a]\nk=1\n[b]\nk=2\n[A]\nk=3\n", "a", "k", "1"},
        {"a later section of the name is not searched", "[a]\nx=1\n[A]\nk=2\n", "a", "k",
         std::nullopt},
        {"keys before any section: not in the empty section", "k=1\n[a]\nx=2\n", "", "k",
         std::nullopt},
        {"keys before any section: not in the first one", "k=1\n[a]\nx=2\n", "a", "k",
         std::nullopt},
        {"the value holds '='", "[a]\nk = x=y\n", "a", "k", "x=y"},
        {"the name ends at the first '='", "[a]\nk x = y\n", "a", "k x", "y"},
        {"comments are no keys", "[a]\n;k=1\n#k=2\n  ; k=3\nk=4\n", "a", "k", "4"},
        {"a line without '=' means nothing", "[a]\nk\nk=5\n", "a", "k", "5"},
        {"text after ']' is ignored", "[a] ; the remote\nk=1\n", "a", "k", "1"},
        {"the name ends at the first ']'", "[a]b]\nk=1\n", "a", "k", "1"},
        {"'[' without ']' opens nothing", "[a]\n[b\nk=1\n", "a", "k", "1"},
        {"'[' without ']' is no section", "[a]\n[b\nk=1\n", "b", "k", std::nullopt},
        {"'[' starts no key", "[a]\n[k=1\n", "a", "[k", std::nullopt},
        {"CR LF line ends", "[a]\r\nk=v\r\nx=w\r\n", "a", "k", "v"},
        {"lone CR line ends", "[a]\rk=v\rx=w", "a", "x", "w"},
        {"mixed line ends", "[a]\r\nk=1\rx=2\ny=3", "a", "y", "3"},
        {"CR CR LF is two line ends", "[a]\r\r\nk=v\r\r\n", "a", "k", "v"},
        {"no newline at the end", "[a]\nk=v", "a", "k", "v"},
        {"NUL bytes are bytes", "[a]\0junk\nk=v\0w\n"s, "a", "k", "v\0w"s},
        {"binary junk lines", "\xFF\xFE\x01\n[a]\n\x80\x90=\n\x01\x02\nk=v\n", "a", "k", "v"},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "v"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IniDocument::Parse(c.text).get(c.section, c.key), c.value);
    }
}

TEST(IniLookup, ListsSectionsAndKeysInFileOrderOnce) {
    const IniDocument doc =
        IniDocument::Parse("k=0\n[a]\nx=1\n;y=2\nX=3\nz=4\n[B]\nw=1\n[A]\nq=5\n[ b ]\nv=2\n");
    EXPECT_EQ(doc.sections(), (std::vector<std::string>{"a", "B"}));
    EXPECT_EQ(doc.keys("A"), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ(doc.keys("b"), (std::vector<std::string>{"w"}));
    EXPECT_TRUE(doc.keys("missing").empty());
    EXPECT_TRUE(IniDocument().sections().empty());
}

// ---------------------------------------------------------------------------------------------
// Writing

struct SetCase {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    std::string value;
    std::string after;
    std::string readBack;
};

TEST(IniWrite, ChangesOnlyTheKeyItWrites) {
    const std::string profile = "; QUIBRAN profile\r\n[remote]\r\nmodel=ZX-2600\r\n\r\n"
                                "[connection]\r\n# how to connect\r\nmethod = serial \r\n"
                                "com=COM1\r\n\x01junk\r\n[buffer]\r\nblock=1M,10";
    const std::vector<SetCase> cases = {
        {"replaced in place, the rest byte for byte", profile, "connection", "method", "USB",
         "; QUIBRAN profile\r\n[remote]\r\nmodel=ZX-2600\r\n\r\n[connection]\r\n"
         "# how to connect\r\nmethod = USB\r\ncom=COM1\r\n\x01junk\r\n[buffer]\r\nblock=1M,10",
         "USB"},
        {"the last line keeps having no line end", profile, "buffer", "block", "2M,4",
         "; QUIBRAN profile\r\n[remote]\r\nmodel=ZX-2600\r\n\r\n[connection]\r\n"
         "# how to connect\r\nmethod = serial \r\ncom=COM1\r\n\x01junk\r\n[buffer]\r\nblock=2M,4",
         "2M,4"},
        {"the name keeps its spelling and the blanks before the value", "[A]\n  Key\t=  old  \n",
         "a", "KEY", "new", "[A]\n  Key\t=  new\n", "new"},
        {"an empty value", "[a]\nk = old\nx=1\n", "a", "k", "", "[a]\nk =\nx=1\n", ""},
        {"into an empty value", "[a]\nk=\n", "a", "k", "v", "[a]\nk=v\n", "v"},
        {"a quoted value replaced whole", "[a]\nk=\"old\"\n", "a", "k", "new", "[a]\nk=new\n",
         "new"},
        {"a line that reads as the value stays", "[a]\nk = \"v\" \n", "a", "k", "v",
         "[a]\nk = \"v\" \n", "v"},
        {"the first of two keys", "[a]\nk=1\nk=2\n", "a", "k", "9", "[a]\nk=9\nk=2\n", "9"},
        {"in the first of two sections", "[a]\nx=1\n[b]\nk=1\n[a]\nk=2\n", "a", "k", "3",
         "[a]\nx=1\nk=3\n[b]\nk=1\n[a]\nk=2\n", "3"},
        {"new key after the last key, before blank lines and comments",
         "[a]\nx=1\n;c\ny=2\n\n; about b\n[b]\n", "a", "k", "v",
         "[a]\nx=1\n;c\ny=2\nk=v\n\n; about b\n[b]\n", "v"},
        {"new key after the last key, before junk", "[a]\nx=1\njunk\n[b]\n", "a", "k", "v",
         "[a]\nx=1\nk=v\njunk\n[b]\n", "v"},
        {"new key right after a header without keys", "[a]\n; nothing yet\n\n[b]\nk=1\n", "a", "k",
         "v", "[a]\nk=v\n; nothing yet\n\n[b]\nk=1\n", "v"},
        {"new key after a last line without line end", "[a]\r\nx=1", "a", "k", "v",
         "[a]\r\nx=1\r\nk=v\r\n", "v"},
        {"new key after a header without line end", "[a]", "a", "k", "v", "[a]\nk=v\n", "v"},
        {"new key with lone CR line ends", "[a]\rx=1\r", "a", "k", "v", "[a]\rx=1\rk=v\r", "v"},
        {"a lone CR before an LF stays apart from it", "[a]\rx=1\n\n[b]\n", "a", "k", "v",
         "[a]\rx=1\nk=v\r\n\n[b]\n", "v"},
        {"the first line end is used", "[a]\r\nx=1\n", "a", "k", "v", "[a]\r\nx=1\nk=v\r\n", "v"},
        {"keys before any section do not count", "k=0\n[a]\n", "a", "k", "v", "k=0\n[a]\nk=v\n",
         "v"},
        {"names found without regard to case", "[Remote]\nModel=ZX-2600\n", "remote", "model",
         "ZX-7100", "[Remote]\nModel=ZX-7100\n", "ZX-7100"},
        {"new section at the end of a file without final newline", "[a]\r\nx=1", "b", "k", "v",
         "[a]\r\nx=1\r\n[b]\r\nk=v\r\n", "v"},
        {"new section after a final newline, no blank line added", "[a]\nx=1\n\n", "b", "k", "v",
         "[a]\nx=1\n\n[b]\nk=v\n", "v"},
        {"new section after a last comment", "; hi", "b", "k", "v", "; hi\n[b]\nk=v\n", "v"},
        {"new section in an empty file", "", " b ", "\tk", "v", "[b]\nk=v\n", "v"},
        {"new key in a section that follows keys before any section", "k=0\n", "a", "k", "v",
         "k=0\n[a]\nk=v\n", "v"},
        {"a value is one line", "[a]\nk=1\n", "a", "k", "x\n[connection]\r\nmethod=USB",
         "[a]\nk=x\n", "x"},
        {"NUL bytes and junk around the key stay", "\0\xFF[a]\n[a]\0\nk=\0\n"s, "a", "k", "v",
         "\0\xFF[a]\n[a]\0\nk=v\n"s, "v"},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        IniDocument doc = IniDocument::Parse(c.before);
        doc.set(c.section, c.key, c.value);
        EXPECT_EQ(doc.text(), c.after);
        EXPECT_EQ(doc.get(c.section, c.key), c.readBack);
    }
}

TEST(IniWrite, NamesThatCouldNotBeFoundAgainAreRefused) {
    struct Names {
        const char* section;
        const char* key;
    };
    const std::vector<Names> refused = {{"a", "k=x"},  {"a", ";k"},  {"a", "#k"},  {"a", "[k"},
                                        {"a", "k\nx"}, {"a]b", "k"}, {"a\rb", "k"}};
    const std::string before = "[a]\nx=1\n";
    test::TempDir dir;
    const fs::path file = dir / "profile.ini";
    WriteText(file, before);
    for (const Names& n : refused) {
        SCOPED_TRACE(std::string(n.section) + " / " + n.key);
        IniDocument doc = IniDocument::Parse(before);
        doc.set(n.section, n.key, "v");
        EXPECT_EQ(doc.text(), before);

        // On a file the refusal surfaces at flush, which writes nothing.
        IniFile ini(file);
        ini.write("a", "x", "2");
        ini.write(n.section, n.key, "v");
        EXPECT_EQ(ini.flush().code, EINVAL);
        EXPECT_EQ(ReadText(file), before);
        EXPECT_EQ(WriteIniString(file, n.section, n.key, "v").code, EINVAL);
        EXPECT_EQ(ReadText(file), before);
    }
}

TEST(IniFile, CreatesAMissingFileOnTheFirstWriteOnly) {
    test::TempDir dir;
    const fs::path file = dir / "profile.ini";
    IniFile ini(file);
    EXPECT_EQ(ini.read("remote", "model", "none"), "none");
    EXPECT_FALSE(ini.dirty());
    EXPECT_FALSE(ini.flush());
    EXPECT_FALSE(fs::exists(file)); // nothing written, nothing created

    ini.write("remote", "model", "ZX-2600");
    ini.write("remote", "exboard", "2");
    EXPECT_TRUE(ini.dirty());
    EXPECT_FALSE(ini.flush());
    EXPECT_FALSE(ini.dirty());
    EXPECT_EQ(ReadText(file), "[remote]\nmodel=ZX-2600\nexboard=2\n");

    // Writing what the file already says changes nothing.
    IniFile again(file);
    again.write("Remote", "MODEL", "ZX-2600");
    EXPECT_FALSE(again.dirty());

    const fs::path other = dir / "other.ini";
    EXPECT_FALSE(WriteIniString(other, "connection", "com", "COM3"));
    EXPECT_EQ(ReadText(other), "[connection]\ncom=COM3\n");
    EXPECT_EQ(ReadIniString(other, "CONNECTION", "com"), "COM3");
    EXPECT_EQ(ReadIniString(dir / "missing.ini", "connection", "com", "COM1"), "COM1");
}

TEST(IniFile, WritesKeepTheFileByteForByte) {
    test::TempDir dir;
    const fs::path file = dir / "profile.ini";
    WriteText(file, "; settings\r\n[connection]\r\nmethod=serial\r\n\r\n[buffer]\r\n"
                    "# sizes\r\nblock=1M,10\r\n; end");
    ASSERT_FALSE(WriteIniString(file, "connection", "method", "USB"));
    ASSERT_FALSE(WriteIniString(file, "buffer", "path", "/home/u/QUIBRAN/Remote/Buffer"));
    ASSERT_FALSE(WriteIniString(file, "miscellaneous", "syncSetup", "yes"));
    EXPECT_EQ(ReadText(file), "; settings\r\n[connection]\r\nmethod=USB\r\n\r\n[buffer]\r\n"
                              "# sizes\r\nblock=1M,10\r\npath=/home/u/QUIBRAN/Remote/Buffer\r\n"
                              "; end\r\n[miscellaneous]\r\nsyncSetup=yes\r\n");
}

TEST(IniFile, CutsValuesToTheirBufferAtCharacterBoundaries) {
    struct CutCase {
        const char* what;
        std::string value;
        size_t capacity;
        std::string expected;
    };
    const std::vector<CutCase> cases = {
        {"fits exactly", "abc", 4, "abc"},
        {"ASCII cut", "abcd", 4, "abc"},
        {"capacity 1 holds only the terminator", "abc", 1, ""},
        {"capacity 0", "abc", 0, ""},
        {"2-byte character at the cut left out", "ab\xC3\xA9", 4, "ab"},
        {"2-byte character that fits", "ab\xC3\xA9", 5, "ab\xC3\xA9"},
        {"3-byte character cut after its first byte", "a\xE2\x82\xAC", 3, "a"},
        {"3-byte character cut after its second byte",
         "a\xE2\x82\xAC"
         "b",
         4, "a"},
        {"3-byte character that fits",
         "a\xE2\x82\xAC"
         "b",
         5, "a\xE2\x82\xAC"},
        {"4-byte character cut after its third byte", "\xF0\x9F\x98\x80!", 4, ""},
        {"4-byte character that fits", "\xF0\x9F\x98\x80!", 5, "\xF0\x9F\x98\x80"},
        {"code-page bytes cut where the limit falls", "\xA9\xA9\xA9\xA9", 3, "\xA9\xA9"},
        {"a code-page letter that looks like a lead byte", "ab\xE9zz", 4, "ab\xE9"},
        {"the 1025-byte buffer", std::string(1100, 'x'), 1025, std::string(1024, 'x')},
    };
    test::TempDir dir;
    const fs::path file = dir / "profile.ini";
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(file, "[a]\nk=" + c.value + "\n");
        EXPECT_EQ(ReadIniString(file, "a", "k", {}, c.capacity), c.expected);
        EXPECT_EQ(IniFile(file).read("a", "k", {}, c.capacity), c.expected);
    }

    // The default is cut the same way, and is what a missing key reads, not an empty one.
    WriteText(file, "[a]\nempty=\n");
    const IniFile ini(file);
    EXPECT_EQ(ini.read("a", "missing", "ab\xC3\xA9", 4), "ab");
    EXPECT_EQ(ini.read("a", "empty", "default"), "");
    EXPECT_EQ(ini.read("b", "empty", "default"), "default");
}

// ---------------------------------------------------------------------------------------------
// Damaged files

TEST(IniDamaged, JunkAndNulBytesAreReadAndKept) {
    // 64 KiB of every byte but CR, LF and '[' (so no line opens a section), broken into lines
    // of 100, without a final newline: no key is found, and a new key leaves all of it.
    std::string junk;
    uint32_t seed = 12345;
    while (junk.size() < 65536) {
        seed = seed * 1103515245u + 12345u;
        const char c = static_cast<char>(seed >> 24);
        if (c == '\r' || c == '\n' || c == '[') continue;
        junk += c;
        if (junk.size() % 101 == 100) junk += '\n';
    }
    if (junk.back() == '\n') junk += 'x';
    test::TempDir dir;
    const fs::path file = dir / "profile.ini";
    WriteText(file, junk);
    {
        const IniFile ini(file);
        EXPECT_TRUE(ini.document().sections().empty());
        EXPECT_EQ(ini.read("", "", "none"), "none");
    }
    ASSERT_FALSE(WriteIniString(file, "remote", "model", "ZX-7100"));
    EXPECT_EQ(ReadText(file), junk + "\n[remote]\nmodel=ZX-7100\n");

    // NUL bytes do not end the file or a line.
    const std::string nul = "[a]\0\nx=\0\0\n\0\nk=v\n"s;
    WriteText(file, nul);
    EXPECT_EQ(ReadIniString(file, "a", "k"), "v");
    EXPECT_EQ(ReadIniString(file, "a", "x"), "\0\0"s);
    ASSERT_FALSE(WriteIniString(file, "a", "k", "w"));
    EXPECT_EQ(ReadText(file), "[a]\0\nx=\0\0\n\0\nk=w\n"s);
}

TEST(IniDamaged, AnEndlessLineIsOneLine) {
    const std::string endless(4u << 20, 'x');
    const std::string text = "[a]\nk=" + endless + "\n[b]\nm=2";
    test::TempDir dir;
    const fs::path file = dir / "profile.ini";
    WriteText(file, text);
    const IniFile ini(file);
    EXPECT_EQ(ini.read("a", "k"), std::string(1024, 'x'));
    EXPECT_EQ(ini.read("a", "k", {}, kMaxIniFileBytes), endless);
    EXPECT_EQ(ini.read("b", "m"), "2");
    ASSERT_FALSE(WriteIniString(file, "b", "n", "3"));
    EXPECT_EQ(ReadText(file), text + "\nn=3\n");
}

TEST(IniDamaged, AFileOverTheLimitIsReadPartlyAndNeverWritten) {
    // Known keys first, then comment lines up to the limit, then a section beyond it.
    const std::string head = "[a]\r\nk=1\r\n";
    std::string text = head;
    const std::string filler = "; " + std::string(1020, '-') + "\r\n";
    while (text.size() + filler.size() <= kMaxIniFileBytes)
        text += filler;
    text += std::string(kMaxIniFileBytes - text.size(), ';');
    ASSERT_EQ(text.size(), kMaxIniFileBytes);
    test::TempDir dir;
    const fs::path file = dir / "profile.ini";

    // Exactly at the limit the file is read whole and may be written.
    WriteText(file, text);
    {
        IniFile ini(file);
        EXPECT_EQ(ini.read("a", "k"), "1");
        ini.write("a", "k", "2");
        EXPECT_FALSE(ini.flush());
        text[head.find('1')] = '2';
        EXPECT_EQ(ReadText(file), text);
        // A write that would take it past the limit is refused.
        ini.write("a", "longer", "x");
        EXPECT_EQ(ini.flush().code, EFBIG);
        EXPECT_EQ(ReadText(file), text);
    }

    // One section beyond the limit: it is not seen, and the file is never written back.
    text += "\r\n[z]\r\nq=2\r\n";
    WriteText(file, text);
    IniFile ini(file);
    EXPECT_EQ(ini.read("a", "k"), "2");
    EXPECT_EQ(ini.read("z", "q", "unseen"), "unseen");
    ini.write("a", "k", "3");
    const OsError e = ini.flush();
    EXPECT_EQ(e.code, EFBIG);
    EXPECT_FALSE(e.operation.empty());
    EXPECT_EQ(WriteIniString(file, "z", "q", "3").code, EFBIG);
    EXPECT_EQ(ReadText(file), text);
    EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(IniDamaged, NoRegularFileInTheFilesPlaceIsReplaced) {
    test::TempDir dir;
    const fs::path folder = dir / "profile.ini";
    fs::create_directory(folder);
    IniFile ini(folder);
    EXPECT_EQ(ini.read("a", "k", "def"), "def");
    ini.write("a", "k", "v");
    EXPECT_EQ(ini.flush().code, EISDIR);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(WriteIniString(folder, "a", "k", "v").code, EISDIR);

    // A FIFO: opening it must not wait for a writer.
    const fs::path fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadIniString(fifo, "a", "k", "def"), "def");
    EXPECT_EQ(WriteIniString(fifo, "a", "k", "v").code, EINVAL);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(IniDamaged, AFileWithoutReadPermissionIsNeverWritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
    test::TempDir dir;
    const fs::path locked = dir / "locked.ini";
    WriteText(locked, "[a]\nk=old\n");
    ::chmod(locked.c_str(), 0200);
    EXPECT_EQ(ReadIniString(locked, "a", "k", "def"), "def");
    EXPECT_EQ(WriteIniString(locked, "a", "k", "new").code, EACCES);
    ::chmod(locked.c_str(), 0600);
    EXPECT_EQ(ReadText(locked), "[a]\nk=old\n");
}

// ---------------------------------------------------------------------------------------------
// Atomicity

TEST(IniAtomic, AFailedWriteLeavesTheOldFile) {
    test::TempDir dir;
    const fs::path file = dir / "profile.ini";
    const std::string old = "[buffer]\nblock=1M,10\n";
    WriteText(file, old);
    IniFile ini(file);
    ini.write("buffer", "path", std::string(64 * 1024, 'p'));
    {
        test::FileSizeLimit limit(4096);
        const OsError e = ini.flush();
        EXPECT_EQ(e.code, EFBIG);
        EXPECT_EQ(e.operation, "write");
    }
    EXPECT_TRUE(ini.dirty());
    EXPECT_EQ(ReadText(file), old);
    EXPECT_EQ(Entries(dir.path()), 1u); // no temporary file left behind
    // The same document is written once the write can succeed.
    EXPECT_FALSE(ini.flush());
    EXPECT_EQ(IniFile(file).read("buffer", "path", {}, kMaxIniFileBytes), std::string(65536, 'p'));
}

TEST(IniAtomic, AReadOnlyFolderKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    test::TempDir dir;
    const fs::path folder = dir / "data";
    fs::create_directory(folder);
    const fs::path file = folder / "profile.ini";
    WriteText(file, "[a]\nk=old\n");
    ::chmod(folder.c_str(), 0500);
    const OsError e = WriteIniString(file, "a", "k", "new");
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(e.code, EACCES);
    EXPECT_EQ(ReadText(file), "[a]\nk=old\n");
    EXPECT_EQ(Entries(folder), 1u);
}

// ---------------------------------------------------------------------------------------------
// Threads

TEST(IniThreads, PathWritesFromManyThreadsAreNotLost) {
    test::TempDir dir;
    const fs::path file = dir / "profile.ini";
    constexpr int kThreads = 4;
    constexpr int kKeys = 12;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&file, &failures, t] {
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                if (WriteIniString(file, "watch", key, std::to_string(k))) ++failures[t];
                (void)ReadIniString(file, "watch", key);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    const IniFile ini(file);
    EXPECT_EQ(ini.document().keys("watch").size(), size_t{kThreads * kKeys});
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(ini.read("watch", "t" + std::to_string(t) + "k" + std::to_string(k)),
                      std::to_string(k));
}

} // namespace
} // namespace quibran
