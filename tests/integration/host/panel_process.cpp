// Running the panel host program.
#include "tests/integration/host/panel_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

std::string ScratchDir() {
    static const std::string dir = [] {
        auto path = std::filesystem::temp_directory_path() / ("panel-host-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return dir;
}

PanelRun RunPanelHost(const std::string& script, const std::vector<std::string>& arguments) {
    static int scripts = 0;
    const std::string file = ScratchDir() + "/script-" + std::to_string(++scripts) + ".txt";
    std::ofstream(file, std::ios::binary) << script;
    std::vector<std::string> words = {PANEL_HOST_BINARY, "script", file};
    words.insert(words.end(), arguments.begin(), arguments.end());
    PanelRun run = RunProgram(std::move(words));
    run.script = file;
    return run;
}

StartedProgram StartProgram(std::vector<std::string> words, const std::vector<std::string>& environment) {
    static int runs = 0;
    StartedProgram started;
    const std::string stem = ScratchDir() + "/run-" + std::to_string(++runs);
    started.output = stem + ".out";
    started.errors = stem + ".err";
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, started.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, started.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

int WaitProgram(StartedProgram* program) {
    if (program->pid <= 0) return -1;
    int status = 0;
    waitpid(program->pid, &status, 0);
    program->pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

PanelRun RunProgram(std::vector<std::string> words) {
    StartedProgram started = StartProgram(std::move(words));
    PanelRun run;
    run.status = WaitProgram(&started);
    std::istringstream out(ReadAll(started.output));
    for (std::string line; std::getline(out, line);) run.lines.push_back(line);
    run.errors = ReadAll(started.errors);
    return run;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<nlohmann::json> PanelRun::Of(const std::string& type) const {
    std::vector<nlohmann::json> found;
    for (const std::string& line : lines) {
        nlohmann::json value = nlohmann::json::parse(line);
        if (value.at("type") == type) found.push_back(value);
    }
    return found;
}

std::vector<std::string> PanelRun::EventIds() const {
    std::vector<std::string> ids;
    for (const nlohmann::json& event : Of("event")) ids.push_back(event.at("id"));
    return ids;
}

nlohmann::json PanelRun::State() const {
    std::vector<nlohmann::json> states = Of("state");
    return states.empty() ? nlohmann::json() : states.back();
}
