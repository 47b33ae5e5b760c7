// The panel program as a user starts it: on a machine without a sound
// output, one line at start that sound is off and no word from ALSA or
// OpenAL Soft as the switches click, whose click the page still hears.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>


extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// panel_web running with the given arguments and environment additions,
// its output going to files, until Stop (Ctrl-C).
class PanelWeb {
public:
    PanelWeb(std::vector<std::string> arguments, const std::vector<std::string>& environment) {
        static int runs = 0;
        stem_ = (std::filesystem::temp_directory_path() /
                 ("panel-web-test-" + std::to_string(getpid()) + "-" + std::to_string(++runs)))
                    .string();
        arguments.insert(arguments.begin(), PANEL_WEB_PROGRAM);
        std::vector<char*> argv;
        for (std::string& word : arguments) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = environment;
        for (char** entry = environ; *entry != nullptr; ++entry) variables.push_back(*entry);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (stem_ + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (stem_ + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) child_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PanelWeb() {
        Stop();
        std::filesystem::remove(stem_ + ".out");
        std::filesystem::remove(stem_ + ".err");
    }

    // Waits for the line that says where the panel is served; its port, or 0.
    int WaitServing() {
        const std::regex serving(R"(Serving the panel at http://[^ ]*:(\d+)/)");
        for (const auto give_up = Clock::now() + std::chrono::seconds(30); Clock::now() < give_up;) {
            std::smatch found;
            const std::string out = Output();
            if (std::regex_search(out, found, serving)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the lines after it
                return std::stoi(found[1]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    // Ctrl-C; the exit status.
    int Stop() {
        if (child_ <= 0) return status_;
        kill(child_, SIGINT);
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }
    std::string Output() const { return ReadAll(stem_ + ".out"); }
    std::string Errors() const { return ReadAll(stem_ + ".err"); }

private:
    std::string stem_;
    pid_t child_ = -1;
    int status_ = -1;
};

TEST(PanelWebSound, WithoutASoundOutputSaysSoOnceAndTheClicksPlayOnlyInThePage) {
    // OpenAL Soft's wave output with no file to write to: no output opens.
    const std::string settings =
        (std::filesystem::temp_directory_path() / ("no-sound-" + std::to_string(getpid()) + ".conf")).string();
    std::ofstream(settings) << "[general]\ndrivers=wave\n";
    PanelWeb panel({"--port", "0", "--start", "none"}, {"ALSOFT_CONF=" + settings, "ALSOFT_DRIVERS=wave"});
    const int port = panel.WaitServing();
    ASSERT_NE(port, 0) << panel.Output() << panel.Errors();
    httplib::Client client("127.0.0.1", port);
    for (const char* gauge : {"TLX-M410-NDSW-2K-v1s", "TLX-M410-ENSW-2K-v1s", "TLX-M410-FDSW-2K-v1s"}) {
        for (const char* point : {R"("x": 51, "y": 22)", R"("x": 23, "y": 35)"}) {
            auto clicked = client.Post("/api/click", std::string(R"({"gauge": ")") + gauge + "\", " + point + "}",
                                       "application/json");
            ASSERT_TRUE(clicked);
            EXPECT_EQ(clicked->status, 200) << clicked->body;
        }
    }
    auto state = client.Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(nlohmann::json::parse(state->body)["sounds"].size(), 6u) << "every click heard, for the page";
    EXPECT_EQ(panel.Stop(), 0);
    std::filesystem::remove(settings);

    const std::string output = panel.Output();
    const std::string notice = "Sound is off: this machine has no sound output (the page plays the switches' click).\n";
    EXPECT_EQ(output.find(notice), 0u) << output;
    EXPECT_EQ(output.find(notice, 1), std::string::npos) << "said once";
    EXPECT_EQ(panel.Errors(), "") << "nothing from ALSA or OpenAL Soft";
}

}  // namespace
