// Reading a file the user names: a folder, a missing file, one too large and
// anything but a regular file are refused with the path and the reason, and
// nothing at the path can make the reader wait.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/commands/input_file.h"

namespace panel {
namespace {

class InputFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ + "/script.txt", std::ios::binary) << "frame\ndump\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    const std::string dir_ =
        (std::filesystem::temp_directory_path() / ("input-file-test-" + std::to_string(getpid()))).string();
};

TEST_F(InputFileTest, ReadsTheWholeFile) {
    std::string text = "left over", error;
    ASSERT_TRUE(ReadInputFile(dir_ + "/script.txt", "the script", 11, &text, &error)) << error;
    EXPECT_EQ(text, "frame\ndump\n");
}

TEST_F(InputFileTest, RefusesWhatCannotBeRead) {
    const struct {
        std::string path;
        size_t max_bytes;
        std::string error;
    } kCases[] = {
        {dir_, 100, dir_ + ": cannot read the script: it is a folder"},
        {dir_ + "/missing.txt", 100, dir_ + "/missing.txt: cannot read the script"},
        {dir_ + "/script.txt", 10, dir_ + "/script.txt: the script is larger than 10 bytes"},
        // A FIFO nobody writes to would block an open or a read for ever, and
        // /dev/zero would be read until the memory runs out.
        {dir_ + "/fifo", 100, dir_ + "/fifo: cannot read the script: it is not a regular file"},
        {"/dev/zero", 100, "/dev/zero: cannot read the script: it is not a regular file"},
        // Refused from its size, before a byte of it is read.
        {dir_ + "/huge.txt", kMaxScriptBytes, dir_ + "/huge.txt: the script is larger than 16777216 bytes"},
    };
    ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    std::ofstream(dir_ + "/huge.txt").close();
    std::filesystem::resize_file(dir_ + "/huge.txt", uintmax_t(64) << 30);  // sparse: no disk used
    for (const auto& c : kCases) {
        std::string text, error;
        EXPECT_FALSE(ReadInputFile(c.path, "the script", c.max_bytes, &text, &error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(InputFileTest, EscapesThePathInItsMessage) {
    const std::string odd = dir_ + "/\x1b]0;title\x07";
    std::filesystem::create_directories(odd);
    std::string text, error;
    EXPECT_FALSE(ReadInputFile(odd, "the panel file", 100, &text, &error));
    EXPECT_EQ(error, dir_ + "/\\x1B]0;title\\x07: cannot read the panel file: it is a folder");
}

}  // namespace
}  // namespace panel
