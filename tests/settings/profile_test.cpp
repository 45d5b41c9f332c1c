/*
 * Checks how the settings records and an INI profile on disk stay in step: what a load creates,
 * fills in, keeps, clamps or cuts, and what a save writes back. The tests work on real files under
 * temporary folders. Some put text on disk, run a load or a single reader on it and compare the
 * records; others set record fields, save, and parse the resulting file again. The later tests
 * cover the conversion choices, which share the same file under their own section, and the search
 * for the data and documents folders from environment values passed in as a plain struct.
 */
#include "settings/profile.h"

#include "settings/conversion_choices.h"
#include "setup/setup_defaults.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quibran {
namespace {

namespace fs = std::filesystem;
using Keys = std::vector<std::string>;

// The bytes become characters one for one, so CRLF line ends stay visible to the comparisons
// below.
std::string ReadText(const fs::path& p) {
    const test::Bytes b = test::read_file(p);
    return std::string(b.begin(), b.end());
}

void WriteText(const fs::path& p, std::string_view text) {
    test::write_file(p, test::Bytes(text.begin(), text.end()));
}

// A data folder, a documents folder and a current directory inside one temporary folder.
struct Fixture {
    test::TempDir dir;
    ProfileFolders folders;

    // Only the data folder and the current directory are created. The program and documents
    // folders are just paths here, and no profile is written, so a test that needs one puts it at
    // profile() first.
    Fixture() {
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "cwd");
        folders.program = dir / "bin";
        folders.data = dir / "data";
        folders.current = dir / "cwd";
        folders.setDocuments(dir / "docs");
    }
    fs::path profile() const { return folders.profile(); }
};

TEST(Profile, AMissingFileIsCreatedWithEveryKeyAndDefaultInOrder) {
    Fixture f;
    ProfileSettings s;
    ConnectionSettings live = DefaultLiveConnection();
    // The result is false when nothing went wrong, so success is checked with EXPECT_FALSE here
    // and for SaveProfile and flush. ResolveFolders further down reports an HRESULT instead.
    EXPECT_FALSE(LoadProfile(f.folders, s, live));

    const IniDocument doc = IniDocument::Parse(ReadText(f.profile()));
    // The lists are compared as ordered vectors, so moving a section or key in the written
    // defaults fails here just as a missing one does.
    EXPECT_EQ(doc.sections(), (Keys{"remote", "connection", "buffer", "keyEmulation",
                                    "miscellaneous", "WatchDataFuctor"}));
    EXPECT_EQ(doc.keys("remote"), (Keys{"model", "exboard"}));
    EXPECT_EQ(doc.keys("connection"), (Keys{"method", "com", "host", "dService", "cService",
                                            "serialNumber", "baudrate", "parity", "xControl"}));
    EXPECT_EQ(doc.keys("buffer"), (Keys{"fullstop", "append", "warning", "block", "path"}));
    EXPECT_EQ(doc.keys("keyEmulation"), (Keys{"bitmapFormat", "path"}));
    EXPECT_EQ(doc.keys("miscellaneous"), (Keys{"syncSetup", "syncSetupSendOnly"}));
    const Keys watch = doc.keys("WatchDataFuctor");
    // Sixteen rows of three keys give 48. The check must be an ASSERT, because index 47 is read
    // below and a shorter list would be read past its end. Row r starts at index 3 * r, so the id
    // of row 15 is at 15 * 3 + 2 = 47.
    ASSERT_EQ(watch.size(), 48u) << "three keys per row, no AllFrame";
    EXPECT_EQ(watch[0], "No0ch");
    EXPECT_EQ(watch[1], "No0frametype");
    EXPECT_EQ(watch[2], "No0id");
    EXPECT_EQ(watch[47], "No15id");
    EXPECT_TRUE(doc.keys("CVT").empty());

    // An empty value here stands for a key that is written without a value. For host, serialNumber
    // and bitmapFormat the key lists above prove that the key itself is present.
    const struct {
        const char *section, *key, *value;
    } defaults[] = {
        {"remote", "model", "ZX-2600"},
        {"remote", "exboard", "2"},
        {"connection", "method", "serial"},
        {"connection", "com", "COM1"},
        {"connection", "host", ""},
        {"connection", "serialNumber", ""},
        {"connection", "baudrate", "115200"},
        {"connection", "parity", "none"},
        {"connection", "xControl", "no"},
        {"buffer", "fullstop", "yes"},
        {"buffer", "append", "no"},
        {"buffer", "warning", "yes"},
        {"buffer", "block", "1M,10"},
        {"keyEmulation", "bitmapFormat", ""},
        {"miscellaneous", "syncSetup", "yes"},
        {"miscellaneous", "syncSetupSendOnly", "no"},
        {"WatchDataFuctor", "No7ch", "Ch-1"},
        {"WatchDataFuctor", "No7frametype", "Standard"},
        {"WatchDataFuctor", "No7id", ""},
    };
    for (const auto& d : defaults)
        EXPECT_EQ(doc.get(d.section, d.key), std::string(d.value)) << d.section << "/" << d.key;
    // The two folder defaults depend on the temporary folder, so they can't stand in the constant
    // table.
    EXPECT_EQ(doc.get("buffer", "path"), (f.dir / "docs/QUIBRAN/Remote/Buffer").string());
    EXPECT_EQ(doc.get("keyEmulation", "path"), (f.dir / "docs/QUIBRAN/Remote/Screen").string());

    // The records read from the defaults.
    EXPECT_EQ(s.connection.method, kMethodSerial);
    EXPECT_EQ(FieldText(s.connection.port), "COM1");
    EXPECT_EQ(s.connection.bitRate, 115200u);
    EXPECT_EQ(s.connection.parity, kParityNone);
    EXPECT_EQ(s.connection.flowControl, kFlowNone);
    // The flags collect the yes/no keys: fullstop=yes and warning=yes set their bits, append=no
    // leaves its bit clear.
    EXPECT_EQ(s.buffer.flags, kBufferFullStop | kBufferWarning);
    // The default block text "1M,10" splits at the comma into size choice 0 and count 10.
    EXPECT_EQ(s.buffer.sizeChoice, 0u);
    EXPECT_EQ(s.buffer.count, 10u);
    EXPECT_EQ(FieldText(s.buffer.folder), (f.dir / "docs/QUIBRAN/Remote/Buffer").string());
    EXPECT_EQ(FieldText(s.screenFolder), (f.dir / "docs/QUIBRAN/Remote/Screen").string());
    EXPECT_EQ(s.sync.syncSetup, 1u);
    EXPECT_EQ(s.sync.syncSetupSendOnly, 0u);
    // The record holds the ZX-7100 code although the file just created says ZX-2600, so a load
    // doesn't take the model from the file's text.
    EXPECT_EQ(s.model.modelCode, kModelZx7100);
    EXPECT_EQ(s.model.boardCode, kBoardCanLin);

    // The live record took the connection fields and kept its own constants.
    EXPECT_EQ(live.size, 1396u);
    EXPECT_EQ(live.method, kMethodSerial);
    EXPECT_EQ(live.reserved1360, -1);
    EXPECT_EQ(FieldText(live.port), "COM1");

    // A second start finds every key and writes nothing.
    const auto before = fs::last_write_time(f.profile());
    const std::string text = ReadText(f.profile());
    ProfileSettings again;
    EXPECT_FALSE(LoadProfile(f.folders, again, live));
    EXPECT_EQ(ReadText(f.profile()), text);
    // Rewriting the file with identical text would pass the comparison above, so the write time
    // has to be the same as well.
    EXPECT_EQ(fs::last_write_time(f.profile()), before);
}

TEST(Profile, AnExistingFileKeepsWhatItHolds) {
    Fixture f;
    // The text mixes a comment, an unrelated section, spaces around a value, a capitalised parity
    // and missing keys such as com, so that one load has to preserve, trim, reject and fill in.
    WriteText(f.profile(), "; written by hand\r\n"
                           "[Other]\r\n"
                           "keep=me\r\n"
                           "[connection]\r\n"
                           "method=NV-20\r\n"
                           "host = analyzer.lab \r\n"
                           "dService=4001\r\n"
                           "baudrate=38400\r\n"
                           "parity=Even\r\n"
                           "xControl=yes\r\n"
                           "[CVT]\r\n"
                           "CH=2\r\n");
    ProfileSettings s;
    ConnectionSettings live = DefaultLiveConnection();
    EXPECT_FALSE(LoadProfile(f.folders, s, live));

    const std::string text = ReadText(f.profile());
    // A backward search that starts at position 0 can only match at position 0, so this checks
    // that the file still begins with exactly these lines, CRLF ends included.
    EXPECT_EQ(text.rfind(
                  "; written by hand\r\n[Other]\r\nkeep=me\r\n[connection]\r\nmethod=NV-20\r\n", 0),
              0u)
        << text;
    const IniDocument doc = IniDocument::Parse(text);
    EXPECT_EQ(doc.get("Other", "keep"), "me");
    EXPECT_EQ(doc.get("CVT", "CH"), "2");
    EXPECT_EQ(doc.get("connection", "com"), "COM1") << "a missing key gets its default";

    EXPECT_EQ(s.connection.method, kMethodLanConverter);
    // The line reads "host = analyzer.lab " in the file: the blanks around the equals sign and at
    // the end are not part of the value.
    EXPECT_EQ(FieldText(s.connection.host), "analyzer.lab");
    EXPECT_EQ(FieldText(s.connection.dataService), "4001");
    EXPECT_EQ(s.connection.bitRate, 38400u);
    EXPECT_EQ(s.connection.parity, kParityNone) << "\"Even\" is compared exactly";
    EXPECT_EQ(s.connection.flowControl, kFlowSoftware);
    EXPECT_EQ(live.method, kMethodLanConverter);
    EXPECT_EQ(FieldText(live.host), "analyzer.lab");
    EXPECT_EQ(live.bitRate, 38400u);

    // Writing the settings back keeps the other sections too.
    s.connection.method = kMethodUsb;
    SetField(s.connection.serialNumber, "SN0042");
    // Apart from the method and the serial number, the record still holds what was loaded. The
    // unrelated sections have no place in it, so they can only survive if the save starts from the
    // file's present content.
    ASSERT_FALSE(SaveProfile(f.profile(), s));
    const IniDocument saved = IniDocument::Parse(ReadText(f.profile()));
    EXPECT_EQ(saved.get("Other", "keep"), "me");
    EXPECT_EQ(saved.get("CVT", "CH"), "2");
    EXPECT_EQ(saved.get("connection", "method"), "USB");
    EXPECT_EQ(saved.get("connection", "serialNumber"), "SN0042");
}

// Each row calls one reader directly on a small file. LoadProfile is not involved, so no missing
// key is filled with a default first and the result depends on the row's text and the preset
// record alone.
TEST(Profile, KeyMappingsAndClamps) {
    const struct {
        const char* block;
        uint32_t sizeChoice, count;
    } blocks[] = {
        {"16M,4000", 4, 2048}, {"3M,1", 7, 2},   {"128M,2048", 7, 2048}, {"2M,abc", 1, 2},
        {"64M, 100", 6, 100},  {"8M,", 3, 2},    {"1M", 0, 2},           {"32M,2", 5, 2},
        {"4M,-5", 2, 2},       {"1m,10", 7, 10},
    };
    for (const auto& b : blocks) {
        // The path key is there because an empty buffer path would bring in the fallback to the
        // current directory, and the folders in this loop are left unset.
        IniDocument doc =
            IniDocument::Parse("[buffer]\nblock=" + std::string(b.block) + "\npath=/buf\n");
        test::TempDir dir;
        WriteText(dir / "p.ini", doc.text());
        IniFile file(dir / "p.ini");
        ProfileFolders folders;
        BufferSettings settings{};
        settings.sizeChoice = 7; // a size text that matches nothing keeps this
        ReadBufferSettings(file, settings, folders);
        EXPECT_EQ(settings.sizeChoice, b.sizeChoice) << b.block;
        EXPECT_EQ(settings.count, b.count) << b.block;
    }

    const struct {
        const char* method;
        uint32_t before, after;
    } methods[] = {
        {"serial", 9, kMethodSerial},
        {"NV-20", 0, kMethodLanConverter},
        {"USB", 0, kMethodUsb},
        {"usb", 2, 2},
        {"", 9, 9},
        {"nv-20", 0, 0},
    };
    for (const auto& m : methods) {
        test::TempDir dir;
        WriteText(dir / "p.ini", "[connection]\nmethod=" + std::string(m.method) + "\n");
        ConnectionSettings c{};
        c.method = m.before;
        ReadConnectionMethod(IniFile(dir / "p.ini"), c);
        EXPECT_EQ(c.method, m.after) << m.method;
    }

    const struct {
        const char *parity, *xControl, *rate;
        // Only the exact text "yes" turns software flow control on, so "Yes" and "1" give none,
        // and "EVEN" gives no parity. A rate that is not a number, or is empty, leaves the preset
        // 4800, which no valid row uses.
        uint32_t parityCode, flow, bitRate;
    } lines[] = {
        {"none", "no", "9600", kParityNone, kFlowNone, 9600},
        {"odd", "yes", "57600", kParityOdd, kFlowSoftware, 57600},
        {"even", "Yes", "x", kParityEven, kFlowNone, 4800},
        {"EVEN", "1", "", kParityNone, kFlowNone, 4800},
    };
    for (const auto& l : lines) {
        test::TempDir dir;
        WriteText(dir / "p.ini", fmt::format("[connection]\nparity={}\nxControl={}\nbaudrate={}\n",
                                             l.parity, l.xControl, l.rate));
        ConnectionSettings c{};
        c.bitRate = 4800;
        ReadSerialLine(IniFile(dir / "p.ini"), c);
        EXPECT_EQ(c.parity, l.parityCode) << l.parity;
        EXPECT_EQ(c.flowControl, l.flow) << l.xControl;
        EXPECT_EQ(c.bitRate, l.bitRate) << l.rate;
    }
}

TEST(Profile, LongValuesAreCutToTheirFields) {
    test::TempDir dir;
    // Each text is longer than its field can hold: 2000 characters against 1024 for the host, 40
    // against 31 for the service and 20 against 15 for the serial number.
    const std::string longText(2000, 'h');
    WriteText(dir / "p.ini", "[connection]\nhost=" + longText +
                                 "\ndService=" + std::string(40, '1') +
                                 "\nserialNumber=" + std::string(20, 'S') + "\n");
    ConnectionSettings c{};
    const IniFile file(dir / "p.ini");
    ReadHostAndServices(file, c);
    ReadSerialNumber(file, c);
    EXPECT_EQ(FieldText(c.host), std::string(1024, 'h'));
    EXPECT_EQ(FieldText(c.dataService), std::string(31, '1'));
    EXPECT_EQ(FieldText(c.serialNumber), std::string(15, 'S'));
}

TEST(Profile, AFileThatCannotBeWrittenUsesTheCurrentDirectory) {
    // profile.ini is a folder: nothing can be read or written. The empty buffer path makes the
    // current directory the documents folder, for the screen folder default too.
    Fixture f;
    // This makes a directory at the profile's own path, so opening it as a file fails for reading
    // and for writing.
    fs::create_directories(f.profile());
    ProfileSettings s;
    ConnectionSettings live = DefaultLiveConnection();
    // The load reports the failure but still fills in usable folders, which the next checks rely
    // on.
    EXPECT_TRUE(LoadProfile(f.folders, s, live));
    EXPECT_EQ(FieldText(s.buffer.folder), (f.dir / "cwd/QUIBRAN/Remote/Buffer").string());
    EXPECT_EQ(FieldText(s.screenFolder), (f.dir / "cwd/QUIBRAN/Remote/Screen").string());
    // The load changes the folders object passed to it: the documents folder was docs before the
    // call. Paths derived from it later follow the current directory.
    EXPECT_EQ(f.folders.documents, f.dir / "cwd");
    EXPECT_EQ(s.buffer.count, 2u) << "no block value: the count is clamped up";
    // A freshly created profile gives fullstop, warning and syncSetup as yes. Those defaults reach
    // the records through the file's text, so without a readable file the values stay zero.
    EXPECT_EQ(s.buffer.flags, 0u);
    EXPECT_EQ(s.sync.syncSetup, 0u);
    EXPECT_EQ(s.connection.method, 0u) << "nothing read: the profile copy keeps its zero";
    EXPECT_EQ(live.method, 0u);
    EXPECT_TRUE(fs::is_directory(f.profile())) << "nothing replaced the folder";
}

TEST(Profile, SaveWritesTheDialogsValuesThatReadBackTheSame) {
    Fixture f;
    ProfileSettings s;
    ConnectionSettings live = DefaultLiveConnection();
    // Loading first leaves a complete file of defaults, so the save below has to replace existing
    // values and not merely add keys.
    ASSERT_FALSE(LoadProfile(f.folders, s, live));

    ProfileSettings edit;
    edit.connection.method = kMethodLanConverter;
    SetField(edit.connection.port, "/dev/ttyUSB1");
    SetField(edit.connection.host, "10.0.0.7");
    SetField(edit.connection.dataService, "4001");
    SetField(edit.connection.controlService, "4002");
    SetField(edit.connection.serialNumber, "ZX123");
    edit.connection.bitRate = 921600;
    edit.connection.parity = kParityOdd;
    edit.connection.flowControl = kFlowSoftware;
    // The board code is not set here and keeps its starting value, which is the one written as
    // "KB-54" below.
    edit.model.modelCode = 0x20903;
    edit.buffer.flags = kBufferAppend;
    edit.buffer.sizeChoice = 5;
    edit.buffer.count = 300;
    SetField(edit.buffer.folder, "/data/buffer");
    SetField(edit.screenFolder, "/data/screens");
    // The order is syncSetup, then syncSetupSendOnly, the reverse of the defaults yes and no, so a
    // swap or a skipped write would show.
    edit.sync = {0, 1};
    ASSERT_FALSE(SaveProfile(f.profile(), edit));

    const IniDocument doc = IniDocument::Parse(ReadText(f.profile()));
    EXPECT_EQ(doc.get("remote", "model"), "ZX-7100") << "0x20903 is written as ZX-7100 too";
    EXPECT_EQ(doc.get("remote", "exboard"), "KB-54");
    // This is the reverse of the reading table: choice 5 gives "32M" and the count follows the
    // comma.
    EXPECT_EQ(doc.get("buffer", "block"), "32M,300");
    EXPECT_EQ(doc.get("buffer", "fullstop"), "no");
    EXPECT_EQ(doc.get("connection", "parity"), "odd");
    EXPECT_EQ(doc.get("connection", "baudrate"), "921600");

    ProfileSettings back;
    ReadProfileInto(f.folders, back);
    // The comparison covers whole records, including the bytes behind the end of each text.
    // Reading must therefore leave the unused part of a field just as SetField does; equal text
    // alone is not enough.
    EXPECT_EQ(0, std::memcmp(&back.connection, &edit.connection, sizeof edit.connection));
    EXPECT_EQ(0, std::memcmp(&back.buffer, &edit.buffer, sizeof edit.buffer));
    EXPECT_EQ(FieldText(back.screenFolder), "/data/screens");
    EXPECT_EQ(back.sync.syncSetup, 0u);
    EXPECT_EQ(back.sync.syncSetupSendOnly, 1u);
    EXPECT_EQ(back.model.modelCode, kModelZx7100) << "the model keys are informational";

    // Another model and board: both keys empty.
    edit.model.modelCode = 0x12022;
    edit.model.boardCode = 2;
    ASSERT_FALSE(SaveProfile(f.profile(), edit));
    const IniDocument other = IniDocument::Parse(ReadText(f.profile()));
    EXPECT_EQ(other.get("remote", "model"), "");
    EXPECT_EQ(other.get("remote", "exboard"), "");
}

TEST(Profile, ConversionChoices) {
    test::TempDir dir;
    const fs::path p = dir / "profile.ini";
    {
        // No file exists at this path yet, so both numbers are 0 and the folder is the fallback
        // passed as second argument.
        const IniFile empty(p);
        const ConversionChoices c = ReadConversionChoices(empty, "/opt/quibran/bin");
        EXPECT_EQ(c.channel, 0u);
        EXPECT_EQ(c.hex, 0u);
        EXPECT_EQ(c.folder, "/opt/quibran/bin");
    }
    WriteText(p, "[CVT]\nPATH=/captures\n[Other]\nx=1\n");
    IniFile file(p);
    WriteConversionChannelAndHex(file, 2, 1);
    // The text is read back from disk below, so the changes have to be flushed first.
    ASSERT_FALSE(file.flush());
    const std::string text = ReadText(p);
    EXPECT_NE(text.find("CH=2"), std::string::npos) << text;
    EXPECT_NE(text.find("HEX=1"), std::string::npos) << text;
    EXPECT_NE(text.find("PATH=/captures"), std::string::npos) << "the other key stays";
    const ConversionChoices c = ReadConversionChoices(IniFile(p), "/bin");
    EXPECT_EQ(c.channel, 2u);
    EXPECT_EQ(c.hex, 1u);
    EXPECT_EQ(c.folder, "/captures");

    // 3 and -1 are out of range, "x" and "1x" are not whole numbers, and the last is empty. Each
    // gives 0: 3 is not clamped to 2, and "1x" is not read as 1.
    for (const char* bad : {"3", "-1", "x", "1x", ""}) {
        WriteText(p, fmt::format("[CVT]\nCH={}\nHEX={}\n", bad, bad));
        const ConversionChoices b = ReadConversionChoices(IniFile(p), "/bin");
        EXPECT_EQ(b.channel, 0u) << bad;
        EXPECT_EQ(b.hex, 0u) << bad;
    }
}

TEST(ProfileFolders, FoundFromTheEnvironment) {
    test::TempDir dir;
    const std::string root = dir.path().string();
    fs::create_directories(dir / "home/.config");
    // The quoted value starts with $HOME, which must be replaced by the home folder from the
    // struct, giving home/Dokumente. The first case uses the same home but names its own documents
    // folder, which wins over this file.
    WriteText(dir / "home/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // An optional without a value stands for an unset variable. The home h2 has no user-dirs.dirs,
    // so its documents folder is the plain Documents below it.
    const struct {
        const char* what;
        std::optional<std::string> config, documents, home;
        std::string data, docs;
    } cases[] = {
        {"XDG folders", root + "/cfg", root + "/mydocs", root + "/home",
         root + "/cfg/ZEMBRIX/QUIBRAN", root + "/mydocs"},
        {"home only, user-dirs.dirs names the documents", std::nullopt, std::nullopt,
         root + "/home", root + "/home/.config/ZEMBRIX/QUIBRAN", root + "/home/Dokumente"},
        {"relative XDG folders are ignored", std::string("rel"), std::string("docs"), root + "/h2",
         root + "/h2/.config/ZEMBRIX/QUIBRAN", root + "/h2/Documents"},
        {"nothing known: program folder and current directory", std::nullopt, std::nullopt,
         std::nullopt, root + "/bin", root + "/cwd"},
    };
    for (const auto& c : cases) {
        FolderEnvironment env;
        env.xdgConfigHome = c.config;
        env.xdgDocumentsDir = c.documents;
        env.home = c.home;
        env.programFolder = dir / "bin";
        env.currentDirectory = dir / "cwd";
        ProfileFolders f;
        ASSERT_EQ(ResolveFolders(env, f), S_OK) << c.what;
        EXPECT_EQ(f.data, c.data) << c.what;
        EXPECT_EQ(f.documents, c.docs) << c.what;
        EXPECT_EQ(f.defaultBuffer, fs::path(c.docs) / "QUIBRAN/Remote/Buffer") << c.what;
        EXPECT_EQ(f.defaultScreen, fs::path(c.docs) / "QUIBRAN/Remote/Screen") << c.what;
        EXPECT_EQ(f.profile(), fs::path(c.data) / "profile.ini") << c.what;
        // In the last case the data folder is the program folder, which this test never creates,
        // so its existence is not checked.
        if (c.config || c.home) {
            EXPECT_TRUE(fs::is_directory(f.data)) << c.what;
        }
    }
}

TEST(ProfileFolders, FailuresAreReported) {
    test::TempDir dir;
    WriteText(dir / "file", "x");
    FolderEnvironment env;
    env.xdgConfigHome = (dir / "file").string(); // a file where a folder must be made
    env.home = dir.path().string();
    ProfileFolders f;
    // A marker value: if the call fails, it must not have stored a new data folder.
    f.data = "untouched";
    const HRESULT hr = ResolveFolders(env, f);
    EXPECT_TRUE(FAILED(hr));
    // HRESULT_FROM_WIN32 keeps the system code in the low 16 bits and puts 0x8007 above them. The
    // mask drops the code, so the test doesn't depend on which system error is reported.
    EXPECT_EQ(static_cast<uint32_t>(hr) & 0xFFFF0000u, 0x80070000u) << "a folded system error";
    EXPECT_EQ(f.data, "untouched");

    // The config folder must be usable now, or the earlier failure would hide the length check.
    env.xdgConfigHome = (dir / "cfg").string();
    // The leading slash keeps the path absolute, since relative ones are ignored. At 251
    // characters the folder itself is below 260, but adding "/QUIBRAN/Remote/Buffer" brings it to
    // 273.
    env.xdgDocumentsDir = "/" + std::string(250, 'd');
    EXPECT_EQ(ResolveFolders(env, f), HRESULT_FROM_WIN32(win32::ERROR_FILENAME_EXCED_RANGE))
        << "a default folder that would not fit its 260-byte field";
}

} // namespace
} // namespace quibran
