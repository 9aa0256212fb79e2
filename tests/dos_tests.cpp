/*
 * Exercises the DOS file services on real files in a scratch directory: handles, error codes,
 * locks, and what a save leaves behind when it is refused, killed or short of space. A created
 * file takes the place of the old one at its close, so the tests compare contents before and after
 * that call. Cases that need a foreign lock, a sudden death, another user or protection from a
 * hang run in child processes. The last tests cover standard output, termination and interrupt
 * vectors, which need no files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "pc/dos.h"
#include "tests/support/file_size_limit.h"

namespace fs = std::filesystem;

namespace {

class DosFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test runs in parallel out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("reggrid-dos-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that was killed may have left a directory with the same process id.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const char* name) const { return (dir / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Saves as a program would and returns the first error. After a failed write the file is not
    // closed, so nothing puts it in the old one's place. The length is passed in 16 bits, so text
    // must be shorter than 65536 bytes.
    DosError Save(const std::string& path, const std::string& text) {
        const auto created = dos.Function3CCreate(path);
        if (created.error != DosError::None) return created.error;
        const auto written = dos.Function40Write(created.value, reinterpret_cast<const uint8_t*>(text.data()),
                                                 static_cast<uint16_t>(text.size()));
        if (written.error != DosError::None) return written.error;
        return dos.Function3EClose(created.value);
    }

    fs::path dir;
    DosServices dos;
};

TEST_F(DosFiles, ReadsAFileThroughAHandle) {
    WriteFile(Path("a"), "hello");
    const auto opened = dos.Function3DOpenForReading(Path("a"));
    ASSERT_EQ(opened.error, DosError::None);
    uint8_t buffer[16];
    const auto got = dos.Function3FRead(opened.value, buffer, sizeof buffer);
    EXPECT_EQ(got.value, 5);
    // A read of 0 bytes without an error is how the end of the file shows.
    EXPECT_EQ(dos.Function3FRead(opened.value, buffer, sizeof buffer).value, 0);
    EXPECT_EQ(dos.Function3EClose(opened.value), DosError::None);
    EXPECT_EQ(dos.Function3EClose(opened.value), DosError::InvalidHandle);
}

TEST_F(DosFiles, OpenErrorsMapOntoDosCodes) {
    EXPECT_EQ(dos.Function3DOpenForReading(Path("missing")).error, DosError::FileNotFound);
    EXPECT_EQ(dos.Function3DOpenForReading(dir.string()).error, DosError::AccessDenied);
    EXPECT_EQ(dos.Function3CCreate(dir.string()).error, DosError::AccessDenied);
}

// A plain open of a FIFO for reading waits for a writer. If the service did so, this test would
// hang, as it does not run in a child.
TEST_F(DosFiles, AFifoWithoutWriterReadsAsEmptyInsteadOfHanging) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    const auto opened = dos.Function3DOpenForReading(Path("fifo"));
    ASSERT_EQ(opened.error, DosError::None);
    uint8_t buffer[4];
    EXPECT_EQ(dos.Function3FRead(opened.value, buffer, sizeof buffer).value, 0);
}

// Another process takes a lock on path and holds it until the returned
// pipe end is closed; -1 when it could not.
int HoldLockInAnotherProcess(const std::string& path, bool (*lock)(int fd)) {
    // The child reports over ready whether it got the lock, then waits on release. A second
    // process is needed because fcntl locks never conflict within one process.
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return -1;
    if (fork() == 0) {
        // With its own copy of the write end open, the child would never see the end of the pipe.
        close(release[1]);
        const int fd = open(path.c_str(), O_RDWR);
        const char ok = fd >= 0 && lock(fd) ? 1 : 0;
        [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
        char byte;
        // Returns when the parent closes its end; the exit then closes fd and drops the lock.
        n = read(release[0], &byte, 1);
        _exit(0);
    }
    // Leaves the child with the only write end, so the read below returns 0 instead of blocking if
    // the child dies before it reports.
    close(ready[1]);
    close(release[0]);
    char ok = 0;
    const bool locked = read(ready[0], &ok, 1) == 1 && ok;
    close(ready[0]);
    if (!locked) close(release[1]);
    return locked ? release[1] : -1;
}

bool WholeFileLock(int fd, int command, short type) {
    // The zeroed start and length cover the file from its beginning to its end, however long. Open
    // file description locks also require the zeroed process id.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, command, &lock) == 0;
}

// A shared lock elsewhere still allows reading, but any of these locks refuses a create. On a
// local Linux file system flock and fcntl locks do not see each other, so both kinds have to be
// tested.
TEST_F(DosFiles, ALockHeldElsewhereRefusesTheOpen) {
    const struct {
        const char* kind;
        bool (*lock)(int fd);
        bool refusesReading;
    } cases[] = {
        {"flock exclusive", [](int fd) { return flock(fd, LOCK_EX) == 0; }, true},
        {"flock shared", [](int fd) { return flock(fd, LOCK_SH) == 0; }, false},
        {"fcntl write", [](int fd) { return WholeFileLock(fd, F_SETLK, F_WRLCK); }, true},
        {"fcntl read", [](int fd) { return WholeFileLock(fd, F_SETLK, F_RDLCK); }, false},
        {"lockf", [](int fd) { return lockf(fd, F_LOCK, 0) == 0; }, true},
        {"open file description write", [](int fd) { return WholeFileLock(fd, F_OFD_SETLK, F_WRLCK); }, true},
        {"open file description read", [](int fd) { return WholeFileLock(fd, F_OFD_SETLK, F_RDLCK); }, false},
    };
    WriteFile(Path("a"), "x");
    for (const auto& c : cases) {
        const int release = HoldLockInAnotherProcess(Path("a"), c.lock);
        ASSERT_GE(release, 0) << c.kind;
        const auto opened = dos.Function3DOpenForReading(Path("a"));
        EXPECT_EQ(opened.error, c.refusesReading ? DosError::LockViolation : DosError::None) << c.kind;
        if (opened.error == DosError::None) dos.Function3EClose(opened.value);
        EXPECT_EQ(dos.Function3CCreate(Path("a")).error, DosError::LockViolation) << c.kind;
        dos.CloseAllFiles();
        // Lets the child exit; the wait below makes sure that its lock is gone before the next
        // case takes another.
        close(release);
        wait(nullptr);
    }
    EXPECT_EQ(Read(Path("a")), "x");
}

TEST_F(DosFiles, CreatedFileReplacesTheOldOneOnlyWhenClosed) {
    WriteFile(Path("a"), "old");
    // An unusual mode, so that the check below shows it was carried over and did not come from the
    // defaults.
    chmod(Path("a").c_str(), 0640);
    const auto created = dos.Function3CCreate(Path("a"));
    ASSERT_EQ(created.error, DosError::None);
    const std::string text = "new content";
    dos.Function40Write(created.value, reinterpret_cast<const uint8_t*>(text.data()), 11);
    // The bytes written so far are not visible under the file's name.
    EXPECT_EQ(Read(Path("a")), "old");
    EXPECT_EQ(dos.Function3EClose(created.value), DosError::None);
    EXPECT_EQ(Read(Path("a")), text);
    struct stat st;
    stat(Path("a").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1) << "no temporary file left";
}

TEST_F(DosFiles, AFileAbandonedAtTheEndKeepsTheOldOne) {
    WriteFile(Path("a"), "old");
    const auto created = dos.Function3CCreate(Path("a"));
    dos.Function40Write(created.value, reinterpret_cast<const uint8_t*>("partial"), 7);
    // Unlike Function3EClose, this drops the unfinished file, so a program that ends in the middle
    // of a save leaves the old content.
    dos.CloseAllFiles();
    EXPECT_EQ(Read(Path("a")), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

TEST_F(DosFiles, NewFilesOfKilledCreatesAreRemovedAndLiveOnesKept) {
    WriteFile(Path("a"), "old");
    // Creates killed at once, after their writes, and with another create
    // of theirs still open.
    for (int killed = 0; killed < 3; ++killed) {
        if (fork() == 0) {
            DosServices other;
            const auto created = other.Function3CCreate(Path("a"));
            if (killed > 0) other.Function40Write(created.value, reinterpret_cast<const uint8_t*>("new"), 3);
            if (killed > 1) other.Function3CCreate(Path("a"));
            // SIGKILL cannot be caught and runs no destructors, so the child has no chance to tidy
            // up.
            raise(SIGKILL);
        }
        wait(nullptr);
    }
    WriteFile(Path(".reggrid-notes.txt"), "not ours");
    const auto leftovers = [this] {
        int count = 0;
        // New files are recognised by their 15-character names. The notes file has 18 characters
        // and is not counted.
        for (const auto& entry : fs::directory_iterator(dir)) count += entry.path().filename().string().size() == 15;
        return count;
    };
    // At least one and not three, because a later create may already have removed the file of an
    // earlier one.
    ASSERT_GE(leftovers(), 1) << "a killed create leaves its new file";

    // A create in another live process keeps its file.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t live = fork();
    if (live == 0) {
        DosServices other;
        other.Function3CCreate(Path("a"));
        [[maybe_unused]] ssize_t n = write(ready[1], "x", 1);
        // Keeps the process, and with it the created file and its lock, alive until it is killed
        // below.
        pause();
        _exit(0);
    }
    char byte;
    // Waits until the other create has happened; otherwise the open below could run first and
    // succeed.
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    // Refused, as the live create holds the file's lock, but tidied first.
    EXPECT_EQ(dos.Function3DOpenForReading(Path("a")).error, DosError::LockViolation);
    EXPECT_EQ(leftovers(), 1) << "only the live create's file is left";
    EXPECT_TRUE(fs::exists(Path(".reggrid-notes.txt")));
    kill(live, SIGKILL);
    // The lock is gone once the process has been reaped, so the save can succeed. It also removes
    // the file that this process left.
    waitpid(live, nullptr, 0);
    EXPECT_EQ(Save(Path("a"), "new"), DosError::None);
    EXPECT_EQ(leftovers(), 0);
    EXPECT_EQ(Read(Path("a")), "new");
}

// body's result as the exit status of a child process, or -1 when the child
// did not exit by itself within five seconds.
int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // A body that hangs is ended by the alarm signal, which gives -1 below.
        alarm(5);
        // Leaves without returning into the test framework, which would run the remaining tests
        // twice. An exit status has 8 bits, so body must return 0 to 255.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DosFiles, AFileThatANewOneCannotReplaceIsRewrittenInPlace) {
    // Other hard links keep seeing the file.
    WriteFile(Path("a"), "old content");
    fs::create_hard_link(Path("a"), Path("b"));
    // A new file put under the name "a" would leave "b" with the old content. The new text is
    // shorter than the old, so this also shows that the rest is cut off.
    EXPECT_EQ(Save(Path("a"), "new"), DosError::None);
    EXPECT_EQ(Read(Path("b")), "new");

    // A folder the user may not write in, holding the user's own file.
    constexpr uid_t Nobody = 65534;
    fs::create_directory(dir / "locked");
    WriteFile(Path("locked/a"), "old content");
    // Permission bits do not stop root. As root the child therefore becomes another user, who owns
    // the file but not the folder; otherwise the folder is made read-only.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(Path("locked/a").c_str(), Nobody, Nobody), 0);
    } else {
        chmod(Path("locked").c_str(), 0555);
    }
    EXPECT_EQ(InChild([&] {
                  // The group comes first, because after setuid the process may no longer change
                  // it. 100 marks a failed switch.
                  if (root && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) return 100;
                  DosServices other;
                  const auto created = other.Function3CCreate(Path("locked/a"));
                  if (created.error != DosError::None) return static_cast<int>(created.error);
                  other.Function40Write(created.value, reinterpret_cast<const uint8_t*>("new"), 3);
                  return static_cast<int>(other.Function3EClose(created.value));
              }),
              0);
    // Lets TearDown delete the folder's content again.
    chmod(Path("locked").c_str(), 0755);
    EXPECT_EQ(Read(Path("locked/a")), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "locked"), fs::directory_iterator{}), 1);
}

TEST_F(DosFiles, ASaveKeepsTheOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    WriteFile(Path("a"), "old");
    // A new file made by root would belong to root, so the owner and group must be passed on to it
    // explicitly.
    ASSERT_EQ(chown(Path("a").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Save(Path("a"), "new"), DosError::None);
    struct stat st;
    ASSERT_EQ(stat(Path("a").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(Read(Path("a")), "new");
}

TEST_F(DosFiles, SavingToAFifoNeverBlocks) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    // Run in a child because a blocking open would wait for a reader for ever; here a hang shows
    // up as -1.
    EXPECT_EQ(InChild([&] { return static_cast<int>(Save(Path("fifo"), "new")); }),
              static_cast<int>(DosError::DriveNotReady))
        << "no reader";
    // O_NONBLOCK lets the reader open before there is a writer. It stays open across the save, so
    // the bytes remain in the pipe after the writer has gone.
    const int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_EQ(InChild([&] { return static_cast<int>(Save(Path("fifo"), "new")); }), 0);
    char got[8] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 3);
    EXPECT_STREQ(got, "new");
    close(reader);
    // The save wrote into the FIFO and did not put a regular file in its place.
    EXPECT_TRUE(fs::is_fifo(Path("fifo")));
}

TEST_F(DosFiles, SavingThroughASymbolicLinkReplacesItsTarget) {
    fs::create_directories(dir / "real");
    WriteFile(Path("real/data"), "old");
    // The relative target counts from the link's own folder, not from the current directory, so
    // the service must resolve it that way.
    fs::create_symlink("real/data", dir / "link");
    EXPECT_EQ(Save(Path("link"), "new"), DosError::None);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(Read(Path("real/data")), "new");
}

// Root may write to a file of mode 0444, so the refusal has to come from a check of the mode and
// not from the system's open.
TEST_F(DosFiles, AReadOnlyFileRefusesCreationEvenForRoot) {
    WriteFile(Path("a"), "old");
    chmod(Path("a").c_str(), 0444);
    EXPECT_EQ(Save(Path("a"), "new"), DosError::AccessDenied);
    EXPECT_EQ(Read(Path("a")), "old");
}

TEST_F(DosFiles, AFullDiskGivesAShortWriteAndKeepsTheOldFile) {
    // Replaced by a new file, and written in place (it has another name).
    WriteFile(Path("a"), "old");
    WriteFile(Path("b"), "old");
    fs::create_hard_link(Path("b"), Path("b2"));
    for (const char* name : {"a", "b"}) {
        const std::optional<int> status =
            ExitStatusUnderFileSizeLimit(4, [&] { return static_cast<int>(Save(Path(name), "longer than four")); });
        ASSERT_TRUE(status.has_value()) << name;
        EXPECT_EQ(*status, static_cast<int>(DosError::InsufficientSpace)) << name;
        EXPECT_EQ(Read(Path(name)), "old") << name;
    }
}

// EFBIG counts as a lack of space, which is what a save beyond a file size limit runs into. ENXIO
// is what a non-blocking open for writing gives on a FIFO without a reader, hence DriveNotReady in
// the FIFO test.
TEST(DosErrors, LinuxErrorsMapOntoDosCodes) {
    const std::pair<int, DosError> cases[] = {
        {ENOENT, DosError::FileNotFound},      {EISDIR, DosError::AccessDenied},
        {EACCES, DosError::AccessDenied},      {EROFS, DosError::WriteProtected},
        {ENOSPC, DosError::InsufficientSpace}, {EDQUOT, DosError::InsufficientSpace},
        {EFBIG, DosError::InsufficientSpace},  {EMFILE, DosError::TooManyOpenFiles},
        {EIO, DosError::GeneralFailure},       {ENXIO, DosError::DriveNotReady},
        {ENOMEDIUM, DosError::DriveNotReady},  {EMEDIUMTYPE, DosError::UnknownMedia},
    };
    for (const auto& [error, expected] : cases) EXPECT_EQ(DosErrorFromErrno(error), expected) << error;
}

TEST(DosServicesTest, ConsoleHandlesAndTermination) {
    DosServices dos;
    dos.SetConsoleHandles(true, false);
    // 0x80 marks a device, 0x01 console input and 0x02 console output. Handle 0 is set up as a
    // console and handle 1 is not, so handle 1 has neither bit.
    EXPECT_EQ(dos.Function44DeviceInformation(0).value & 0x81, 0x81);
    EXPECT_EQ(dos.Function44DeviceInformation(1).value & 0x82, 0);
    std::string out;
    dos.SetStandardOutput([&](std::string_view t) { out.append(t); });
    dos.Function40Write(1, reinterpret_cast<const uint8_t*>("hi"), 2);
    EXPECT_EQ(out, "hi");
    try {
        dos.Function4CTerminate(0);
        // Reached only if the termination returns; it has to leave by the exception.
        FAIL();
    } catch (const ProcessEnded& e) {
        EXPECT_EQ(e.status, 0);
    }
}

// Segment 0 means that no handler is installed. The last argument of InstallHandler is the byte
// that PeekByte then finds at the handler's address.
TEST(DosServicesTest, InterruptVectorsAndTheBytesBehindThem) {
    DosServices dos;
    EXPECT_EQ(dos.Function35GetVector(0x33).segment, 0);
    dos.InstallHandler(0x33, {0xF000, 0xFF53}, 0xCF);
    const auto v = dos.Function35GetVector(0x33);
    EXPECT_EQ(v.segment, 0xF000);
    EXPECT_EQ(dos.PeekByte(v), 0xCF);
}

} // namespace
