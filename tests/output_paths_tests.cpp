/*
 * Checks that CheckOutputPaths refuses an output that is the settings file, another output or not
 * a plain file, and returns an empty string when it accepts. The fixture makes a scratch directory
 * the working directory, so the relative names in the table resolve there.
 */
#include "host/output_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class OutputPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        // The process ID keeps test processes that run at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("reggrid-outputs-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        fs::current_path(dir);
        // The unnamed stream closes at the end of the statement, so the text is in the file before
        // a test reads it.
        std::ofstream("savedata.dat") << "cells";
    }
    void TearDown() override {
        // Leave the directory before deleting it, or the process would stand in one that is gone.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path previous, dir;
};

TEST_F(OutputPathsTest, AnOutputThatIsTheSettingsFileOrAnotherOutputIsRefused) {
    fs::create_symlink("savedata.dat", "link.vgm");
    fs::create_hard_link("savedata.dat", "hard.wav");
    // The target does not exist yet, so the clash with sub/new.wav can be found only by following
    // the link's path, not by comparing existing files.
    fs::create_symlink("sub/new.wav", "dangling.vgm");
    ASSERT_EQ(mkfifo("fifo.log", 0600), 0);
    // /dev/null is accepted although it is no regular file, unlike the fifo and the directory.
    const struct {
        std::vector<OutputPath> outputs;
        const char* says; // nullptr: accepted
    } cases[] = {
        {{{"--port-log", "savedata.dat"}}, "--port-log savedata.dat is the settings file savedata.dat"},
        {{{"--wav", "./sub/../savedata.dat"}}, "--wav ./sub/../savedata.dat is the settings file"},
        {{{"--capture", "link.vgm"}}, "--capture link.vgm is the settings file"},
        {{{"--wav", "hard.wav"}}, "--wav hard.wav is the settings file"},
        {{{"--wav", "a.vgm"}, {"--capture", "a.vgm"}}, "--capture a.vgm and --wav a.vgm are the same file"},
        {{{"--port-log", "p"}, {"--wav", "sub/../p"}}, "--wav sub/../p and --port-log p are the same file"},
        {{{"--wav", "sub/new.wav"}, {"--capture", "dangling.vgm"}}, "are the same file"},
        {{{"--port-log", "fifo.log"}}, "--port-log fifo.log is not a plain file"},
        {{{"--wav", "sub"}}, "--wav sub is not a plain file"},
        {{{"--port-log", "p"}, {"--wav", "sub/p"}, {"--capture", "/dev/null"}}, nullptr},
    };
    for (const auto& c : cases) {
        const std::string error = CheckOutputPaths(c.outputs, "savedata.dat");
        if (!c.says) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
    EXPECT_FALSE(fs::exists("p") || fs::exists("a.vgm") || fs::exists("sub/new.wav")) << "nothing is created";
    std::ifstream in("savedata.dat");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "cells");
}

} // namespace
