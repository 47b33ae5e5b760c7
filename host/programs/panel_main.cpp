// The panel host program.
//
//   panel_host script FILE [options]   runs a scenario headless: JSON lines on
//                                      stdout, problems on stderr; exit status
//                                      2 when the script or the panel file is bad
//   panel_host demo [--out DIR] [options]
//                                      runs the demonstration scenario and
//                                      writes its frames as PNG files into DIR
// options:
//   --panel FILE    the panel file (default: the default panel)
//   --modules DIR   where gauge names find their modules (default: this build's)
//   --scale N       whole scale factor of the picture (default 1)
//   --png-dir DIR   where relative png files go (script; default: the current folder)
//   --sim SIM       builtin (the host's own autopilot model, default) or
//                   flightgear[:HOST:PORT]: the script flies a running
//                   FlightGear, its frames at the host's rhythm
//   --mapping FILE  the simulator mapping (default: flightgear/default.mapping)
#include <stdio.h>
#include <stdlib.h>

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/simulators/flightgear_sim.h"
#include "host/commands/input_file.h"
#include "host/commands/panel_file.h"
#include "host/panel/panel_host.h"
#include "common/printable.h"
#include "host/panel/scenario.h"

namespace panel {

namespace {

// Status 1 means the run itself failed: the demo could not read or write its files, the simulator
// did not connect, or a command failed. Status 2 means bad input: the command line, the panel
// file, the script or the scale.
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

// The parsed command line. Fields that no option sets keep the defaults written here. png_dir, out
// and mapping stay empty unless given, and an empty mapping with sim left at builtin opens no
// simulator.
struct Options {
    std::string mode;
    std::string script;
    std::string panel = GAUGE_DEFAULT_PANEL;
    std::string modules = GAUGE_MODULE_DIR;
    std::string png_dir;
    std::string out;
    std::string sim = "builtin";
    std::string mapping;
    int32_t scale = 1;
};

// Prints the problem, if there is one, through Printable, and then the usage text, all on stderr.
// It always returns kExitBadInput, so every caller can return its result directly.
int Usage(const char* problem) {
    if (problem != nullptr) fprintf(stderr, "panel_host: %s\n", Printable(problem).c_str());
    fprintf(stderr,
            "usage: panel_host script FILE [--panel FILE] [--modules DIR] [--scale N] [--png-dir DIR]\n"
            "                  [--sim builtin | flightgear[:HOST:PORT]] [--mapping FILE]\n"
            "       panel_host demo [--out DIR] [--panel FILE] [--modules DIR] [--scale N]\n");
    return kExitBadInput;
}

// Checks the script, then runs it on the panel; the runner's exit status.
// Problems name the script's file and line.
int RunScenario(const Options& options, const std::string& script_path, const std::string& script_text, FILE* out,
                const std::string& png_dir) {
    // The panel file is loaded before the script is parsed, because gauge names in the script are
    // checked against the panel's gauges. The gauge index that ParseScenario stores is a position
    // in names, which follows the order of layout.gauges.
    PanelLayout layout;
    std::string error;
    if (!LoadPanelFile(options.panel, options.modules, &layout, &error)) {
        fprintf(stderr, "panel_host: %s\n", error.c_str());
        return kExitBadInput;
    }
    std::vector<std::string> names;
    for (const PanelGaugeEntry& entry : layout.gauges) names.push_back(entry.name);
    std::vector<Command> commands;
    std::vector<std::string> errors;
    // Every parse error is printed, each prefixed with the script's path, and no host is created
    // for a bad script.
    if (!ParseScenario(script_text, names, &commands, &errors)) {
        for (const std::string& line : errors)
            fprintf(stderr, "%s: %s\n", Printable(script_path).c_str(), line.c_str());
        return kExitBadInput;
    }
    // Headless: the switches' click sound goes nowhere unless asked otherwise.
    if (getenv("ALSOFT_DRIVERS") == nullptr && getenv("ALSOFT_CONF") == nullptr) setenv("ALSOFT_DRIVERS", "null", 1);

    // The scale is set after Load and before any gauge is installed. SetScale can refuse a scale
    // inside 1 to kMaxPictureScale when the picture would be wider than kMaxPictureSide, which is
    // why the message names both limits.
    PanelHost host;
    host.Load(layout);
    if (!host.picture().SetScale(options.scale)) {
        fprintf(stderr, "panel_host: the scale %d does not fit (1 to %d, at most %d pixels a side)\n", options.scale,
                kMaxPictureScale, kMaxPictureSide);
        return kExitBadInput;
    }
    // A simulator is opened when sim is something other than builtin, or when a mapping file is
    // given even with builtin. Its log lines go to stderr. The script starts only if
    // AwaitSimulator reports the simulator connected within kAwaitSimulatorMs; otherwise the run
    // ends with status 1.
    if (options.sim != "builtin" || !options.mapping.empty()) {
        std::unique_ptr<Simulator> simulator = OpenSimulator(
            options.sim, options.mapping, host.model(),
            [](const std::string& line) { fprintf(stderr, "panel_host: %s\n", Printable(line).c_str()); }, &error);
        if (!simulator) {
            fprintf(stderr, "panel_host: %s\n", error.c_str());
            return kExitBadInput;
        }
        host.SetSimulator(std::move(simulator));
        if (!AwaitSimulator(host.simulator(), kAwaitSimulatorMs)) {
            fprintf(stderr, "panel_host: %s is not connected; the script does not run\n",
                    host.simulator().Status().name.c_str());
            return kExitFailed;
        }
    }
    // Every gauge is installed before the first command runs, so a script's install of a gauge it
    // has not killed first is reported as already installed.
    host.InstallAll();
    ScenarioRunner runner(host, out, png_dir, script_path);
    // Returns 0, or 1 at the first command that fails.
    return runner.Run(commands);
}

// Options may come before or after the mode and its file, and every word not starting with --
// counts as positional. The value lambda takes the next argument by advancing i, so an option
// given as the last word is reported instead of reading past argv.
int Main(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&](std::string* into) {
            if (i + 1 >= argc) return false;
            *into = argv[++i];
            return true;
        };
        if (argument == "--panel") {
            if (!value(&options.panel)) return Usage("--panel needs a file");
        } else if (argument == "--modules") {
            if (!value(&options.modules)) return Usage("--modules needs a folder");
        } else if (argument == "--png-dir") {
            if (!value(&options.png_dir)) return Usage("--png-dir needs a folder");
        } else if (argument == "--sim") {
            if (!value(&options.sim)) return Usage("--sim needs builtin or flightgear[:HOST:PORT]");
        } else if (argument == "--mapping") {
            if (!value(&options.mapping)) return Usage("--mapping needs a file");
        } else if (argument == "--out") {
            if (!value(&options.out)) return Usage("--out needs a folder");
        } else if (argument == "--scale") {
            std::string text;
            if (!value(&text)) return Usage("--scale needs a number");
            char* end = nullptr;
            // strtol has to use up the whole text, and the result has to lie in 1 to
            // kMaxPictureScale. For example "3x" stops at the x and is refused, and "0" is below
            // the range.
            long scale = strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || scale < 1 || scale > kMaxPictureScale)
                return Usage("--scale takes a whole number from 1 to 16");
            options.scale = static_cast<int32_t>(scale);
        } else if (argument.rfind("--", 0) == 0) {
            return Usage(("unknown option " + argument).c_str());
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.empty()) return Usage(nullptr);
    options.mode = positional[0];

    // Script mode: the file is read with a limit of kMaxScriptBytes. JSON lines go to stdout, and
    // relative png files go under png_dir, or the current folder when it is empty.
    if (options.mode == "script") {
        if (positional.size() != 2) return Usage("script takes one FILE");
        std::string text, error;
        if (!ReadInputFile(positional[1], "the script", kMaxScriptBytes, &text, &error)) {
            fprintf(stderr, "panel_host: %s\n", error.c_str());
            return kExitBadInput;
        }
        return RunScenario(options, positional[1], text, stdout, options.png_dir);
    }

    // Demo mode creates the output folder and deletes frame-*.png files left there by an earlier
    // run. Errors from creating the folder, listing it and deleting files are collected in failed
    // and are not checked; a folder that cannot be used shows up when events.jsonl cannot be
    // opened.
    if (options.mode == "demo") {
        if (positional.size() != 1) return Usage("demo takes no FILE");
        std::string text, error;
        if (!ReadInputFile(GAUGE_DEMO_SCENARIO, "the demonstration scenario", kMaxScriptBytes, &text, &error)) {
            fprintf(stderr, "panel_host: %s\n", error.c_str());
            return kExitFailed;
        }
        const std::string out_dir = options.out.empty() ? std::string(GAUGE_DEMO_OUT) : options.out;
        std::error_code failed;
        std::filesystem::create_directories(out_dir, failed);
        for (const auto& entry : std::filesystem::directory_iterator(out_dir, failed))
            if (entry.path().extension() == ".png" && entry.path().filename().string().rfind("frame-", 0) == 0)
                std::filesystem::remove(entry.path(), failed);
        const std::string log_path = out_dir + "/events.jsonl";
        FILE* log = fopen(log_path.c_str(), "w");
        if (log == nullptr) {
            fprintf(stderr, "panel_host: %s: cannot write\n", Printable(log_path).c_str());
            return kExitFailed;
        }
        // The demonstration scenario's own path serves as the script path in messages, and out_dir
        // receives both relative png files and the event log.
        const int status = RunScenario(options, GAUGE_DEMO_SCENARIO, text, log, out_dir);
        fclose(log);
        if (status != 0) return status;
        // The listing counts every .png file in the folder, sorted by name, so it names exactly
        // the files a reader will find there.
        std::vector<std::string> frames;
        for (const auto& entry : std::filesystem::directory_iterator(out_dir, failed))
            if (entry.path().extension() == ".png") frames.push_back(entry.path().filename().string());
        std::sort(frames.begin(), frames.end());
        const std::string shown_dir = Printable(out_dir);
        printf("The panel, live: %zu frames of the demonstration scenario in %s\n", frames.size(), shown_dir.c_str());
        for (const std::string& frame : frames) printf("  %s/%s\n", shown_dir.c_str(), frame.c_str());
        printf("Events and states as JSON lines: %s\n", Printable(log_path).c_str());
        return 0;
    }
    // Any first word other than script or demo is reported with the usage text.
    return Usage(("unknown mode " + options.mode).c_str());
}

}  // namespace
}  // namespace panel

int main(int argc, char** argv) { return panel::Main(argc, argv); }
