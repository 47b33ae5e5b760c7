// Runs the panel host program (or another) and collects what it printed, or
// starts one and leaves it running.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct PanelRun {
    int status = -1;                 // exit status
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

// Runs a program: words[0] is its path, the rest its arguments.
PanelRun RunProgram(std::vector<std::string> words);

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

// The whole of a file ("" when it cannot be read).
std::string ReadAll(const std::string& path);

// A folder of this test process's own, made on first use.
std::string ScratchDir();
