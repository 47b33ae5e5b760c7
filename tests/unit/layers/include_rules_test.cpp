// The layers of docs/architecture.md as the sources' #include "..." lines must
// keep them: every .h and .cpp under the source folders is read, and an
// include that leaves its own folder needs a row of kAllowed. Each offending include is
// reported as file:line with the rule it breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders whose sources keep to the layers, and those that may include
// anything (tests, benchmarks and fuzz targets reach into every layer).
constexpr std::string_view kSourceFolders[] = {"common",   "font",     "frame", "host", "mcp",
                                               "platform", "switches", "tools", "web"};
constexpr std::string_view kUnlayeredFolders[] = {"bench", "fuzz", "tests"};

enum class Reach {
    kAll,          // headers and sources alike
    kSourcesOnly,  // .cpp files only: a header that included it would hand it on to every includer
};

// May `from` (a folder, or one file) include the headers of folder `to`? A
// file may always include the headers of its own folder.
struct Allowed {
    std::string_view from;
    std::string_view to;
    Reach reach = Reach::kAll;
};

// Bottom up, as the layers stand. A folder with no row includes only its own.
constexpr Allowed kAllowed[] = {
    // The platform seam: the contract (platform/*.h) includes only itself;
    // each backend fills it. The fake backend reads the Linux resource table.
    {"platform/posix", "platform"},
    {"platform/win32", "platform"},
    {"platform/fake", "platform"},
    {"platform/fake", "platform/posix", Reach::kSourcesOnly},
    // The gauge frame, over the platform seam.
    {"frame", "platform"},
    // The modules, over the frame and the platform seam; the switches share
    // the WAVE reader with the host.
    {"mcp", "frame"},
    {"mcp", "platform"},
    {"switches", "frame"},
    {"switches", "platform"},
    {"switches", "common"},
    // The modules' resource generators, programs run at build time.
    {"mcp/resources", "tools/resgen"},
    // The mode control panel's artwork is drawn at its layout's rows, and
    // its test finds them there (mcp/layout.h).
    {"mcp/resources", "mcp"},
    {"mcp/resources/tests", "mcp"},
    {"switches/resources", "tools/resgen"},
    {"tools/resgen", "font"},
    // The host: loading the modules, the picture, the simulators, the
    // command language and the panel host over them.
    {"host/loading", "frame"},
    {"host/loading", "platform"},
    {"host/loading", "platform/posix", Reach::kSourcesOnly},
    {"host/picture", "font"},
    {"host/picture", "frame"},
    {"host/picture", "host/loading"},
    {"host/picture", "platform/posix", Reach::kSourcesOnly},  // a Linux module's bitmaps
    {"host/simulators", "common"},
    {"host/simulators", "host/commands"},  // the word reader and the input file of the command language
    {"host/commands", "common"},
    {"host/commands", "font"},
    {"host/commands", "frame"},
    {"host/commands", "host/loading"},
    {"host/commands", "host/picture"},
    {"host/panel", "common"},
    {"host/panel", "frame"},
    {"host/panel", "host/commands"},  // the panel file's layout, the commands a scenario runs, block names
    {"host/panel", "host/loading"},
    {"host/panel", "host/picture"},
    {"host/panel", "host/simulators"},
    {"host/panel", "platform"},
    {"host/panel", "platform/posix", Reach::kSourcesOnly},
    {"host/programs", "common"},
    {"host/programs", "host/commands"},
    {"host/programs", "host/loading"},
    {"host/programs", "host/panel"},
    {"host/programs", "host/simulators"},
    // The web view, over the panel host, bottom up: the session runs the
    // panel host (a panel file, its gauges' names) and keeps its pictures;
    // the connections know nothing of the panel; the API answers requests
    // from the session's snapshots; the router joins the connections to the
    // API; the program sets them up and also runs scenarios.
    {"web/session", "common"},
    {"web/session", "frame"},
    {"web/session", "host/panel"},
    {"web/session", "host/picture"},
    {"web/session", "host/simulators"},
    {"web/session", "host/commands", Reach::kSourcesOnly},
    {"web/http", "common"},
    {"web/api", "web/http"},  // the request limits
    {"web/api", "web/session"},
    {"web/routing", "web/api"},
    {"web/routing", "web/http"},
    {"web/routing", "web/session"},
    {"web/program", "common"},
    {"web/program", "web/routing"},
    {"web/program", "web/session"},
    {"web/program", "host/commands", Reach::kSourcesOnly},
    {"web/program", "host/panel", Reach::kSourcesOnly},  // scenarios
    {"web/program", "host/simulators", Reach::kSourcesOnly},
    {"web/program", "platform/posix", Reach::kSourcesOnly},
    // The page's icons, drawn at build time and written by the web view's
    // PNG encoder.
    {"tools/panel_icons.cpp", "tools/resgen"},
    {"tools/panel_icons.cpp", "web/session"},
    // The pass-data inspector: a program over the host's blocks and slot writes.
    {"tools/passdata.cpp", "frame"},
    {"tools/passdata.cpp", "host/commands"},
    {"tools/passdata.cpp", "host/panel"},
};

struct Include {
    std::string file;  // relative to the source root, with '/'
    int line = 0;
    std::string target;  // as written between the quotes
};

std::string FolderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

bool IsHeader(std::string_view path) { return path.ends_with(".h"); }

bool IsCode(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp" || extension == ".c";
}

// Whether its own folder or a row of kAllowed lets `file` include `target`.
bool AllowedByTable(std::string_view file, std::string_view target) {
    const std::string from = FolderOf(file);
    const std::string to = FolderOf(target);
    if (from == to) return true;
    return std::any_of(std::begin(kAllowed), std::end(kAllowed), [&](const Allowed& row) {
        return (row.from == from || row.from == file) && row.to == to && (row.reach == Reach::kAll || !IsHeader(file));
    });
}

// The rule an include breaks, in words; empty when the table allows it.
std::string RuleBroken(std::string_view file, std::string_view target) {
    if (AllowedByTable(file, target)) return {};
    const std::string from = FolderOf(file);
    const std::string to = FolderOf(target);
    std::set<std::string> may;
    bool sources_only = false;
    for (const Allowed& row : kAllowed) {
        if (row.from != from && row.from != file) continue;
        if (row.reach == Reach::kAll || !IsHeader(file)) may.insert(std::string(row.to));
        if (row.to == to && row.reach == Reach::kSourcesOnly) sources_only = true;
    }
    if (sources_only)
        return "a header of " + from + " may not include " + to +
               " (only its .cpp files may: declare what the header needs)";
    std::string list = from + " (itself)";
    for (const std::string& folder : may) list += ", " + folder;
    return from + " may not include " + (to.empty() ? std::string("a file outside every folder") : to) +
           "; it may include " + list;
}

// The quoted name of an #include line, or empty for any other line.
std::string_view IncludedName(std::string_view line) {
    const auto skip_blanks = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skip_blanks();
    if (!line.starts_with('#')) return {};
    line.remove_prefix(1);
    skip_blanks();
    if (!line.starts_with("include")) return {};
    line.remove_prefix(7);
    skip_blanks();
    if (!line.starts_with('"')) return {};
    line.remove_prefix(1);
    const size_t end = line.find('"');
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end);
}

std::vector<Include> ReadIncludes(const fs::path& root) {
    std::vector<Include> includes;
    for (std::string_view folder : kSourceFolders) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !IsCode(entry.path())) continue;
            const std::string file = entry.path().lexically_relative(root).generic_string();
            std::ifstream in(entry.path());
            std::string text;
            for (int line = 1; std::getline(in, text); ++line) {
                const std::string_view name = IncludedName(text);
                if (!name.empty()) includes.push_back({file, line, std::string(name)});
            }
        }
    }
    std::sort(includes.begin(), includes.end(),
              [](const Include& a, const Include& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
    return includes;
}

const fs::path kRoot = GAUGE_SOURCE_ROOT;

TEST(Layers, EveryIncludeKeepsToTheTable) {
    const std::vector<Include> includes = ReadIncludes(kRoot);
    ASSERT_GT(includes.size(), 100u) << "the sources were not found under " << kRoot;
    for (const Include& include : includes) {
        const std::string rule = RuleBroken(include.file, include.target);
        if (!rule.empty())
            ADD_FAILURE_AT(include.file.c_str(), include.line) << "includes \"" << include.target << "\": " << rule;
    }
}

// A file's header and source are one unit (x.h, x.cpp: "x"); units include
// each other in one direction only, however long the way round.
TEST(Layers, NoUnitsIncludeEachOtherRoundALoop) {
    struct Edge {
        std::string to;
        const Include* where;
    };
    const std::vector<Include> includes = ReadIncludes(kRoot);
    std::map<std::string, std::vector<Edge>> graph;
    const std::vector<Edge> no_edges;
    const auto unit = [](std::string_view path) { return std::string(path.substr(0, path.rfind('.'))); };
    for (const Include& include : includes) {
        const std::string from = unit(include.file);
        const std::string to = unit(include.target);
        if (from != to) graph[from].push_back({to, &include});
    }
    // Depth first; a unit met again while still on the path closes a loop.
    enum class Mark {
        kNew,
        kOnPath,
        kDone
    };
    std::map<std::string, Mark> marks;
    std::vector<const Include*> path;
    std::vector<std::string> loops;
    const auto visit = [&](const auto& self, const std::string& from) -> void {
        marks[from] = Mark::kOnPath;
        const auto found = graph.find(from);
        for (const Edge& edge : found != graph.end() ? found->second : no_edges) {
            path.push_back(edge.where);
            const Mark mark = marks[edge.to];
            if (mark == Mark::kOnPath) {
                std::string loop;
                auto first = std::find_if(path.begin(), path.end(),
                                          [&](const Include* step) { return unit(step->file) == edge.to; });
                for (auto step = first; step != path.end(); ++step)
                    loop += "\n  " + (*step)->file + ":" + std::to_string((*step)->line) + " includes \"" +
                            (*step)->target + "\"";
                loops.push_back(loop);
            } else if (mark == Mark::kNew) {
                self(self, edge.to);
            }
            path.pop_back();
        }
        marks[from] = Mark::kDone;
    };
    for (const auto& unit_edges : graph)
        if (marks[unit_edges.first] == Mark::kNew) visit(visit, unit_edges.first);
    for (const std::string& loop : loops) ADD_FAILURE() << "units that include each other:" << loop;
}

// A new top-level folder of C or C++ code must be placed in the layers (or
// named as test code) before the check above sees it.
TEST(Layers, EveryFolderOfCodeIsChecked) {
    for (const fs::directory_entry& entry : fs::directory_iterator(kRoot)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build")) continue;
        const auto named = [&](std::string_view folder) { return folder == name; };
        if (std::any_of(std::begin(kSourceFolders), std::end(kSourceFolders), named) ||
            std::any_of(std::begin(kUnlayeredFolders), std::end(kUnlayeredFolders), named))
            continue;
        for (const fs::directory_entry& file : fs::recursive_directory_iterator(entry.path()))
            EXPECT_FALSE(file.is_regular_file() && IsCode(file.path()))
                << file.path().lexically_relative(kRoot).generic_string()
                << ": C or C++ code in a folder that is neither in kSourceFolders nor in kUnlayeredFolders";
    }
}

// The judge itself, on includes chosen to show each kind of rule.
struct JudgeCase {
    const char* file;
    const char* target;
    bool allowed;
};

class LayerRuleTest : public testing::TestWithParam<JudgeCase> {};

TEST_P(LayerRuleTest, JudgesTheInclude) {
    const JudgeCase& c = GetParam();
    EXPECT_EQ(RuleBroken(c.file, c.target).empty(), c.allowed) << c.file << " -> " << c.target;
}

INSTANTIATE_TEST_SUITE_P(Includes, LayerRuleTest,
                         testing::Values(
                             // a folder's own headers; a row of the table
                             JudgeCase{"host/panel/blocks.cpp", "host/panel/blocks.h", true},
                             JudgeCase{"switches/sound_player.h", "common/riff_wave.h", true},
                             // upwards: the platform into the frame, a module into the host, the picture into the panel
                             JudgeCase{"platform/posix/module_entry.cpp", "frame/gauge_module.h", false},
                             JudgeCase{"switches/sound_player.cpp", "host/panel/module_sounds.h", false},
                             JudgeCase{"host/picture/panel_image.cpp", "host/panel/panel_gauge.h", false},
                             // the host into a module's code
                             JudgeCase{"host/panel/module_sounds.cpp", "switches/selector_switch.h", false},
                             // a backend header: from a source, not from a header of the same folder
                             JudgeCase{"host/panel/panel_host.cpp", "platform/posix/resource_table.h", true},
                             JudgeCase{"host/panel/panel_gauge.h", "platform/posix/resource_table.h", false},
                             // a row for one file is that file's alone
                             JudgeCase{"tools/panel_icons.cpp", "web/session/png_encode.h", true},
                             JudgeCase{"tools/passdata.cpp", "web/session/png_encode.h", false},
                             // the program's sources run scenarios; its headers hand nothing of them on
                             JudgeCase{"web/program/main.cpp", "host/panel/scenario.h", true},
                             JudgeCase{"web/program/program_setup.h", "host/panel/scenario.h", false},
                             // the connections know nothing of the panel
                             JudgeCase{"web/http/http_connections.cpp", "web/session/panel_state.h", false},
                             // a file at the top: no folder reaches it
                             JudgeCase{"frame/pass_data.h", "config.h", false}));

}  // namespace
