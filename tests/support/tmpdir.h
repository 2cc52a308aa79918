// A fresh, empty folder per test under the build tree's test area, removed
// when the test ends.
#pragma once
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempDir {
public:
    TempDir() {
        // The environment variable wins over the compiled-in folder, and the system's temporary
        // folder serves when neither is set.
        const char* base = getenv("RL_TEST_TMP");
#ifdef RL_TEST_TMP_DIR
        if (!base) base = RL_TEST_TMP_DIR;
#endif
        std::filesystem::path root = base ? base : std::filesystem::temp_directory_path() / "rl-tests";
        // Null outside a running test, where the folder is named "test" instead.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
        // Parameterised tests have slashes in their names, which would nest folders: "A/S.T/0"
        // becomes "A_S.T_0".
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id keeps parallel runs apart, but a second TempDir in the same test gets
        // this same path and empties it.
        path_ = root / (name + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // With an error code, a failed removal doesn't throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A file that can't be opened reads as an empty string.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}
