/*
 * Makes a directory with a unique name, moves the process into it, and on destruction moves back
 * and deletes it. The current directory belongs to the whole process, so two such objects have to
 * end in the reverse order of their making.
 */
#include "tests/support/temporary_directory.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

TemporaryDirectory::TemporaryDirectory() : previous_(std::filesystem::current_path()) {
    std::string name = (std::filesystem::temp_directory_path() / "reggrid-test-XXXXXX").string();
    // mkdtemp replaces the X's inside name itself, so name holds the real path afterwards.
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path_ = name;
    std::filesystem::current_path(path_);
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // The error_code overloads keep a failed clean-up from throwing out of the destructor.
    std::filesystem::current_path(previous_, ignored);
    // A test may have taken the write permission from the directory itself.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void TemporaryDirectory::Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are in the file on
    // return.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::string TemporaryDirectory::Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
