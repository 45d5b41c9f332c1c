// zxdatcnv: capture data files on the command line.
#include "cli_context.h"
#include "platform/locale_id.h"
#include "settings/conversion_choices.h"
#include "settings/profile_folders.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <fmt/format.h>

using namespace quibran;
using namespace quibran::cli;

int main(int argc, char** argv) {
    // A reader that goes away (| head) ends the output quietly instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app{"zxdatcnv - capture data files (*.DT) and setup files (*.ST, *.SU) of the "
                 "ZX-7100 analyzers on the command line.\n\nExit status: 0 success; 1 convert "
                 "skipped some files; 2 the file is not a capture data file (for setup: not a "
                 "setup file) or cannot be read; 3 the language file is missing or damaged; 64 "
                 "usage error; 130 interrupted.",
                 "zxdatcnv"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Print the help of every command");

    std::filesystem::path infoFile;
    auto* info = app.add_subcommand(
        "info", "Print the data information of a capture: analyzer model, firmware version, "
                "serial number, start and stop time, function and each channel's protocol "
                "settings, one line per text line.");
    info->add_option("FILE", infoFile, "Capture data file (*.DT)")->required();

    std::filesystem::path setupFile;
    auto* setup = app.add_subcommand(
        "setup", "Print the setup summary of a setup file: the data information text of a "
                 "capture measured with that setup (function and each channel's protocol "
                 "settings; the file holds no analyzer, so the model is the default ZX-7100 and "
                 "firmware, serial number and times show as absent), one line per text line.");
    setup->add_option("FILE", setupFile, "Setup file (*.ST, *.SU)")->required();

    ListOptions list;
    auto* listCmd = app.add_subcommand(
        "list", "Print the frame list: a line of the 23 column titles, then one line per "
                "record with its 23 cells as the frame list shows them, separated by TABs.");
    listCmd->add_option("FILE", list.file, "Capture data file (*.DT)")->required();
    listCmd->add_flag("--delta", list.delta,
                      "Show time differences (deltaT) instead of time stamps; the first listed "
                      "record is compared with the record before it in the file (dashes for "
                      "record 0)");
    listCmd->add_option("--first", list.first, "Index of the first record to list (default 0)")
        ->check(CLI::NonNegativeNumber);
    listCmd->add_option("--count", list.count, "Number of records to list (default: all)")
        ->check(CLI::NonNegativeNumber);

    ConvertOptions convert;
    std::string channel = "both";
    auto* convertCmd = app.add_subcommand(
        "convert", "Convert capture data files into reports: FILE.DT becomes FILE.txt (or "
                   "FILE.csv) next to it, or in the folder given with -o, replacing an existing "
                   "report. A folder stands for its *.DT files. Exit status 1 when some files "
                   "were skipped (each is named on stderr with the reason), 130 when "
                   "interrupted (Ctrl+C closes the current reports with what was written and "
                   "starts no further file).");
    convertCmd->add_option("FILE", convert.inputs,
                           "Capture data files or folders (with --last: may be left out)");
    bool last = false;
    convertCmd->add_flag("--last", last,
                         "Use the batch conversion's last choices kept in profile.ini: its channel "
                         "and HEX choice where --channel and --hex are not given, and its folder "
                         "when no FILE is given");
    convertCmd->add_flag("--csv", convert.csv, "Write CSV reports instead of text reports");
    convertCmd->add_flag("--relative", convert.relative,
                         "Text reports show the time since the previous record (CSV reports "
                         "always carry both times)");
    convertCmd->add_flag("--hex", convert.hex,
                         "Print bytes received with an error as their value instead of ##");
    convertCmd->add_flag("--obd", convert.obd,
                         "Write the OBD-II report of one channel (ISO-TP messages decoded by SAE "
                         "J1979) instead of the frame report; with --channel both, channel 1");
    convertCmd->add_option("--channel", channel, "Channels to report: both (default), 1 or 2")
        ->check(CLI::IsMember({"both", "1", "2"}));
    convertCmd->add_option("-o,--output", convert.outputFolder, "Folder for the reports")
        ->check(CLI::ExistingDirectory);
    convertCmd
        ->add_option("--jobs", convert.jobs,
                     "Convert up to N files at once, each on its own engine (default 1)")
        ->check(CLI::Range(1, 64));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        fmt::print(stderr, "zxdatcnv: {}\n\n{}", e.what(), app.help());
        return kExitUsage;
    }

    auto language = LoadLanguage(LocaleIdFromEnvironment(), LanguageSearchPath());
    if (auto* e = std::get_if<LangFileError>(&language)) {
        fmt::print(stderr, "zxdatcnv: cannot load the language file: {}\n", e->describe());
        return kExitNoLanguage;
    }
    const CliContext ctx{std::get<ResourceStrings>(std::move(language))};

    if (info->parsed()) return RunInfo(ctx, infoFile);
    if (setup->parsed()) return RunSetup(ctx, setupFile);
    if (convertCmd->parsed()) {
        convert.channel = channel == "both" ? 0 : std::stoi(channel);
        if (last) {
            if (const HRESULT hr = ResolveFolders(); FAILED(hr)) {
                fmt::print(stderr, "zxdatcnv: cannot create the settings folder (0x{:08X})\n",
                           static_cast<uint32_t>(hr));
                return kExitBadInput;
            }
            const ConversionChoices choices = ReadConversionChoices(
                IniFile(CurrentFolders().profile()), CurrentFolders().program);
            if (convertCmd->count("--channel") == 0)
                convert.channel = static_cast<int>(choices.channel);
            if (!convert.hex) convert.hex = choices.hex == 1;
            if (convert.inputs.empty()) convert.inputs.push_back(choices.folder);
        }
        if (convert.inputs.empty()) {
            fmt::print(stderr, "zxdatcnv: convert: FILE is required (or --last)\n\n{}",
                       convertCmd->help());
            return kExitUsage;
        }
        // The OBD-II report decodes one channel, as the conversion dialog does.
        if (convert.obd && convert.channel == 0) convert.channel = 1;
        return RunConvert(ctx, convert);
    }
    return RunList(ctx, list);
}
