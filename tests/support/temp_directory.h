/*
 * Gives a test a uniquely named scratch directory that lasts as long as the object, with helpers
 * to write files there and read any file back whole.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh directory under /tmp, removed with everything in it.
class TempDirectory {
public:
    TempDirectory() {
        char pattern[] = "/tmp/zorvik-test-XXXXXX";
        // mkdtemp replaces the X's in place; when it fails, the path stays empty and the
        // destructor removes nothing.
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~TempDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string Join(const std::string& name) const { return path_ + "/" + name; }

    void WriteFile(const std::string& name, const std::string& content) const {
        std::ofstream file(Join(name), std::ios::binary | std::ios::trunc);
        file << content;
        // ASSERT_TRUE returns from the enclosing function on failure, so this one must return
        // void.
        ASSERT_TRUE(file.good()) << "cannot write " << Join(name);
    }

private:
    std::string path_;
};

inline std::string FileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}
