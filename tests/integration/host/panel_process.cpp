// Running the panel host program.
#include "tests/integration/host/panel_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

// Declared here so the spawned program gets this process's environment in addition to any
// variables a caller adds.
extern char** environ;

std::string ScratchDir() {
    // Made once per test process and named with its pid, so separate test processes keep their
    // scripts and output files apart.
    static const std::string dir = [] {
        auto path = std::filesystem::temp_directory_path() / ("panel-host-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return dir;
}

PanelRun RunPanelHost(const std::string& script, const std::vector<std::string>& arguments) {
    // Numbers each script file, so one process's runs never overwrite an earlier script.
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
    // The pointers point into the strings of words, which is held by value and stays alive until
    // posix_spawn has returned.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The caller's variables are placed ahead of every variable inherited from environ.
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error go to run-N.out and run-N.err in the scratch directory,
    // truncated, and are opened in the child itself.
    posix_spawn_file_actions_addopen(&actions, 1, started.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, started.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A failed spawn is marked with pid -1, and every caller checks pid > 0 before it waits or
    // signals.
    if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

// Returns -1 if nothing was started; otherwise the exit code, or 128 plus the signal number, so a
// child ended by SIGKILL (9) reports 137. The pid is cleared so nothing waits on it again.
int WaitProgram(StartedProgram* program) {
    if (program->pid <= 0) return -1;
    int status = 0;
    waitpid(program->pid, &status, 0);
    program->pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

// Waits for the child to end, for at most timeout_seconds, then kills it:
// its status as WaitProgram's, or -1 when it had to be killed.
int WaitBounded(pid_t child, int timeout_seconds) {
    // Polls every 10 ms: a timeout of 5 seconds allows up to 501 checks, and a timeout of 0 checks
    // exactly once before the kill.
    constexpr int kPollMs = 10;
    for (int waited_ms = 0;; waited_ms += kPollMs) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (waited_ms >= timeout_seconds * 1000) break;
        usleep(kPollMs * 1000);
    }
    // The killed child is reaped so that it is not left behind as a zombie.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

}  // namespace

PanelRun RunProgram(std::vector<std::string> words, int timeout_seconds) {
    StartedProgram started = StartProgram(std::move(words));
    PanelRun run;
    // When the spawn failed, status keeps PanelRun's default and the output files are read as they
    // are.
    if (started.pid > 0) run.status = WaitBounded(started.pid, timeout_seconds);
    // The child has ended before this point, so its output is complete when it is split into lines
    // here.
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
        // Every output line must be a JSON object with a "type" field, because parse and at throw
        // on any other line.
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
    // The last state line is the one printed last, for example by the final dump; a run without
    // one gives a null JSON value.
    return states.empty() ? nlohmann::json() : states.back();
}

PanelWebProcess::~PanelWebProcess() {
    // A zero timeout checks once and kills the server if it is still running, so no server
    // outlives its test.
    if (started_.pid > 0) WaitBounded(started_.pid, 0);
}

bool PanelWebProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    // Port 0 is passed ahead of the caller's arguments, and WaitForPort reads the port the server
    // actually reports.
    std::vector<std::string> words = {program, "--port", "0"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    started_ = StartProgram(std::move(words));
    return started_.pid > 0;
}

int PanelWebProcess::WaitForPort(int timeout_seconds) {
    static const std::string kServing = "Serving the panel at http://127.0.0.1:";
    constexpr int kPollMs = 10;
    for (int waited_ms = 0; waited_ms <= timeout_seconds * 1000 && started_.pid > 0; waited_ms += kPollMs) {
        const std::string output = Output();
        const size_t at = output.find(kServing);
        // atoi reads the digits that follow the prefix, so "...127.0.0.1:41234/" gives 41234. The
        // method returns 0 after a timeout or once the server has exited.
        if (at != std::string::npos) return atoi(output.c_str() + at + kServing.size());
        // A server that has already exited is reaped here, and its pid is cleared so that no later
        // call signals a reused pid.
        if (waitpid(started_.pid, nullptr, WNOHANG) == started_.pid) {
            started_.pid = -1;
            break;
        }
        usleep(kPollMs * 1000);
    }
    return 0;
}

bool PanelWebProcess::StopSignalsBlocked() const {
    std::istringstream status(ReadAll("/proc/" + std::to_string(started_.pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        // Skips the 7 characters of "SigBlk:" and reads the hexadecimal mask, in which signal n is
        // bit n-1: SIGINT (2) and SIGTERM (15) give 0x4002.
        const unsigned long long blocked = strtoull(line.c_str() + 7, nullptr, 16);
        const unsigned long long stop = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
        return (blocked & stop) == stop;
    }
    return false;
}

size_t PanelWebProcess::LargestMappingOf(const std::string& path) const {
    std::istringstream maps(ReadAll("/proc/" + std::to_string(started_.pid) + "/maps"));
    size_t largest = 0;
    for (std::string line; std::getline(maps, line);) {
        // Lines of maps read "start-end perms offset dev inode path", and a region counts when "
        // path" appears in it. The method returns 0 if no region matches.
        if (line.find(" " + path) == std::string::npos) continue;
        const unsigned long long start = strtoull(line.c_str(), nullptr, 16);
        const unsigned long long end = strtoull(line.c_str() + line.find('-') + 1, nullptr, 16);
        largest = std::max<size_t>(largest, end - start);
    }
    return largest;
}

void PanelWebProcess::Signal(int signal_number) const {
    if (started_.pid > 0) kill(started_.pid, signal_number);
}

int PanelWebProcess::WaitForEnd(int timeout_seconds) {
    if (started_.pid <= 0) return -1;
    const int status = WaitBounded(started_.pid, timeout_seconds);
    // The pid is cleared so that the destructor does not try to kill a process that has already
    // been reaped.
    started_.pid = -1;
    return status;
}

// The file is read again on every call, so repeated calls see whatever the server has written so
// far.
std::string PanelWebProcess::Output() const { return ReadAll(started_.output); }

std::string PanelWebProcess::Errors() const { return ReadAll(started_.errors); }
