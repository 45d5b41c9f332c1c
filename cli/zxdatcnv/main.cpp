// zxdatcnv: capture data files on the command line.
#include "cli_context.h"
#include "platform/locale_id.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <fmt/format.h>

using namespace quibran;
using namespace quibran::cli;

int main(int argc, char** argv) {
    // A reader that goes away (| head) ends the output quietly instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app{"zxdatcnv - capture data files (*.DT) of the ZX-7100 analyzers on the command "
                 "line.\n\nExit status: 0 success; 2 the file is not a capture data file or "
                 "cannot be read; 3 the language file is missing or damaged; 64 usage error.",
                 "zxdatcnv"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Print the help of every command");

    std::filesystem::path infoFile;
    auto* info = app.add_subcommand(
        "info", "Print the data information of a capture: analyzer model, firmware version, "
                "serial number, start and stop time, function and each channel's protocol "
                "settings, one line per text line.");
    info->add_option("FILE", infoFile, "Capture data file (*.DT)")->required();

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
    return RunList(ctx, list);
}
