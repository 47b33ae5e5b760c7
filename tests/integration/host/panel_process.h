// Runs the panel host program (or another) and collects what it printed, or
// starts one (the live panel server among them) and leaves it running.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct PanelRun {
    int status = -1;                 // exit status; 128 + N when ended by signal N, -1 when it had to be killed
    std::vector<std::string> lines;  // stdout, one entry a line
    std::string errors;              // stderr
    std::string script;              // RunPanelHost: the script's file, as problems name it
    // The JSON lines of one type ("event", "state", "pointer").
    std::vector<nlohmann::json> Of(const std::string& type) const;
    // The event ids in order, as printed ("0x10157").
    std::vector<std::string> EventIds() const;
    // The last state line.
    nlohmann::json State() const;
};

// Writes script to a file of its own and runs `panel_host script FILE` with
// the extra arguments (by default the default panel of this build).
PanelRun RunPanelHost(const std::string& script, const std::vector<std::string>& arguments = {});

// Runs a program: words[0] is its path, the rest its arguments. One that has
// not ended after timeout_seconds is killed (status -1).
PanelRun RunProgram(std::vector<std::string> words, int timeout_seconds = 120);

// A program started and left running, its stdout and stderr going to files.
struct StartedProgram {
    int pid = -1;  // -1 when it could not start, or once waited for
    std::string output;
    std::string errors;
};
// Starts words[0] with the arguments after it, the variables of
// `environment` ("NAME=VALUE") before this process's own.
StartedProgram StartProgram(std::vector<std::string> words, const std::vector<std::string>& environment = {});
// Waits for it to end: its exit status, 128 + the signal when one ended it.
int WaitProgram(StartedProgram* program);

// The live panel server, panel_web, as a process of its own on a free
// loopback port; every wait is bounded, and the destructor kills it if it
// still runs.
class PanelWebProcess {
public:
    PanelWebProcess() = default;
    ~PanelWebProcess();
    PanelWebProcess(const PanelWebProcess&) = delete;
    PanelWebProcess& operator=(const PanelWebProcess&) = delete;

    // Starts program (panel_web) with the arguments and --port 0; false when
    // it cannot be started.
    bool Start(const std::string& program, const std::vector<std::string>& arguments = {});
    // Waits until it says where it serves; its port, or 0 when it has not
    // said so within timeout_seconds or has ended.
    int WaitForPort(int timeout_seconds = 60);
    // Whether it blocks SIGINT and SIGTERM (to wait for them), from /proc.
    bool StopSignalsBlocked() const;
    // Sends it the signal.
    void Signal(int signal_number) const;
    // The largest of its mappings of the file at path, in bytes, from /proc.
    size_t LargestMappingOf(const std::string& path) const;
    // Waits for it to end: its status as PanelRun's, or -1 when it still
    // ran after timeout_seconds (it is then killed).
    int WaitForEnd(int timeout_seconds = 30);

    std::string Output() const;  // stdout so far
    std::string Errors() const;  // stderr so far

private:
    StartedProgram started_;
};

// The whole of a file ("" when it cannot be read).
std::string ReadAll(const std::string& path);

// A folder of this test process's own, made on first use.
std::string ScratchDir();
