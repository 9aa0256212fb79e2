/*
 * Opens complete board links and watches them from the far end: serial boards through a pseudo
 * terminal, parallel ones through a port that records its calls. The normal course is the same for
 * both: opening resets or clears the chip, a recorded refresh is sent, and destroying the link
 * leaves the chip silent. The traffic is decoded back into register writes and compared with the
 * expected list. The failure cases check the message a user gets when a device cannot be opened,
 * goes away or stops responding.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/chip/board_framing.h"
#include "host/chip/chip_hardware.h"
#include "host/chip/chip_parallel_board.h"
#include "tests/support/board_wire.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temporary_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

const std::vector<BoardWrite>& Refresh() {
    static const std::vector<BoardWrite> writes = PortLogWrites(REGGRID_FIXTURES "/refresh_voice1.log");
    return writes;
}

// The cast keeps the low eight address bits, so this is meant for bank 0 writes.
void Send(ChipSink& chip, const std::vector<BoardWrite>& writes) {
    for (const BoardWrite& write : writes) chip.WriteRegister(static_cast<uint8_t>(write.address), write.value);
    chip.Flush();
}

std::vector<BoardWrite> Joined(std::vector<BoardWrite> a, const std::vector<BoardWrite>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const BoardWrite Opl2Mode = {Opl3ModeRegister, 0};

// What one serial board is expected to do. The reset count applies to opening and closing alike; a
// board with 0 resets has to be brought to silence by register writes instead, which is why
// opl3duo lists long opening and closing sequences.
struct SerialCase {
    const char* name;
    DecodedWire (*decode)(const Bytes&);
    speed_t speed;
    // Says that the board restarts when its port is opened, so that the first byte must come at
    // least two seconds later.
    bool arduino;
    // What the chip gets when the link opens and when it closes.
    int resets;
    std::vector<BoardWrite> opening;
    std::vector<BoardWrite> closing;
};

const SerialCase SerialCases[] = {
    {"retrowave", DecodeRetroWave, B2000000, false, 1, {Opl2Mode}, {}},
    {"opl2board", DecodeOpl2Board, B115200, true, 1, {}, {}},
    {"opl3duo", DecodeOpl3Duo, B115200, true, 0, Joined(SilenceWrites(true), ClearWrites(true)), SilenceWrites(true)},
};

// GoogleTest finds this by its name and argument types and prints the board's name in place of the
// raw bytes of the struct.
void PrintTo(const SerialCase& board, std::ostream* out) { *out << board.name; }

class SerialBoardLink : public ::testing::TestWithParam<SerialCase> {};

INSTANTIATE_TEST_SUITE_P(Boards, SerialBoardLink, ::testing::ValuesIn(SerialCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The board's end of the line: reset, a refresh complete and in order, and
// the chip left silent; all in raw 8N1 at the board's rate.
TEST_P(SerialBoardLink, ARefreshArrivesCompleteAndInOrder) {
    const SerialCase& board = GetParam();
    PseudoTerminal far;
    ASSERT_GE(far.Slave(), 0);
    std::string error;
    // Taken before the open, so that a wait inside OpenHardwareChip counts towards the two seconds
    // checked below.
    const auto opened = Clock::now();
    auto chip = OpenHardwareChip(std::string(board.name) + ":" + far.Name(), error);
    ASSERT_NE(chip, nullptr) << error;

    // Line settings belong to the terminal and not to a descriptor, so what the link configured
    // can be read through the test's own slave end.
    termios line{};
    ASSERT_EQ(tcgetattr(far.Slave(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), board.speed);
    EXPECT_EQ(cfgetispeed(&line), board.speed);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << "no parity, one stop bit, no flow control";
    EXPECT_NE(line.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u) << "bytes leave as written";
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);

    // Taking the bytes after each stage keeps opening, refresh and closing apart; left together, a
    // stray reset during the refresh could not be told from the one at the start.
    const DecodedWire opening = board.decode(far.Take());
    EXPECT_EQ(opening.fault, "");
    EXPECT_EQ(opening.resets, board.resets);
    EXPECT_EQ(Describe(opening.writes), Describe(board.opening));
    if (board.arduino) {
        EXPECT_GE(far.FirstByte() - opened, std::chrono::seconds(2)) << "the Arduino's bootloader has its time";
    }

    Send(*chip, Refresh());
    const DecodedWire refresh = board.decode(far.Take());
    EXPECT_EQ(refresh.fault, "");
    EXPECT_EQ(refresh.resets, 0);
    EXPECT_EQ(Describe(refresh.writes), Describe(Refresh()));
    EXPECT_EQ(chip->Error(), "");

    // The closing traffic is sent by the destructor, so the link has to go before the last bytes
    // are taken.
    chip.reset();
    const DecodedWire closing = board.decode(far.Take());
    EXPECT_EQ(closing.fault, "");
    EXPECT_EQ(closing.resets, board.resets);
    EXPECT_EQ(Describe(closing.writes), Describe(board.closing));
}

TEST(SerialBoardFailure, ALinkThatGoesAwayIsReportedAndTakesNoMoreWrites) {
    PseudoTerminal far;
    std::string error;
    auto chip = OpenHardwareChip("retrowave:" + far.Name(), error);
    ASSERT_NE(chip, nullptr) << error;
    far.Hangup();
    Send(*chip, Refresh());
    EXPECT_NE(chip->Error().find("the link to " + far.Name() + " failed"), std::string::npos) << chip->Error();
    // The first message stays: a second refresh over the dead link must not replace it with a
    // later error.
    const std::string first = chip->Error();
    Send(*chip, Refresh());
    EXPECT_EQ(chip->Error(), first);
}

TEST(SerialBoardFailure, ABoardThatStopsTakingBytesIsReportedAfterATimeout) {
    PseudoTerminal far;
    std::string error;
    auto chip = OpenHardwareChip("retrowave:" + far.Name(), error);
    ASSERT_NE(chip, nullptr) << error;
    far.StopReading();
    const auto start = Clock::now();
    // The terminal's buffer swallows the first bytes even though nobody reads, so refreshes are
    // repeated until it is full and the link's timeout strikes. The bound of 100 keeps the loop
    // finite if no error ever comes.
    for (int i = 0; i < 100 && chip->Error().empty(); ++i) Send(*chip, Refresh());
    EXPECT_NE(chip->Error().find("took no byte"), std::string::npos) << chip->Error();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

// Each failure to open, with what the user is told.
TEST(BoardOpenErrors, SayWhatIsWrongWithTheDevice) {
    TemporaryDirectory folder;
    const std::string file = folder.Path().string() + "/plain-file";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0644));
    PseudoTerminal far;
    std::string error;
    // This link stays open to the end of the test; it is what makes the terminal "in use" for two
    // of the cases.
    auto first = OpenHardwareChip("retrowave:" + far.Name(), error);
    ASSERT_NE(first, nullptr) << error;

    struct Case {
        std::string choice;
        std::string message;
    };
    // In the last case the device is both taken and no parallel port. Expecting the "in use"
    // message fixes the order of the checks: the one for another user comes before the one for the
    // kind of device.
    const Case cases[] = {
        {"retrowave:/dev/ttyACM-none",
         "--chip retrowave:/dev/ttyACM-none: /dev/ttyACM-none does not exist (is the board connected?)"},
        {"opl3lpt:/dev/parport-none",
         "--chip opl3lpt:/dev/parport-none: /dev/parport-none does not exist (is the board connected?)"},
        {"retrowave:" + far.Name(),
         "--chip retrowave:" + far.Name() + ": " + far.Name() + " is in use by another program"},
        {"opl3duo:" + file, "--chip opl3duo:" + file + ": " + file + " is not a serial port"},
        {"opl2lpt:" + file, "--chip opl2lpt:" + file + ": " + file + " is not a parallel port (ppdev)"},
        {"opl2lpt:" + far.Name(), "--chip opl2lpt:" + far.Name() + ": " + far.Name() + " is in use by another program"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(OpenHardwareChip(c.choice, message), nullptr) << c.choice;
        EXPECT_EQ(message, c.message);
    }
}

// Opened as an unprivileged user, a device owned by a group the user is
// not in names that group.
TEST(BoardOpenErrors, NoPermissionNamesTheGroupToJoin) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to open as another user";
    TemporaryDirectory folder;
    // The unprivileged child has to be able to pass through the folder; otherwise the refusal
    // would come from the folder and not from the device.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    struct Case {
        const char* board;
        gid_t group;
        const char* name;
    };
    // The files are given numeric group ids while the message names groups, so the system running
    // the test must know 20 as dialout and 7 as lp.
    for (const Case& c : {Case{"opl2board", 20, "dialout"}, Case{"opl2lpt", 7, "lp"}}) {
        const std::string device = folder.Path().string() + "/" + c.board;
        close(open(device.c_str(), O_CREAT | O_WRONLY, 0660));
        ASSERT_EQ(chown(device.c_str(), 0, c.group), 0);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        // Identity is dropped in a child because a process that has given up root cannot take it
        // back, and the later tests need it. The message returns through the pipe.
        const pid_t child = fork();
        if (child == 0) {
            constexpr uid_t Nobody = 65534;
            // Groups first, user last: once the user id has changed, the process may no longer
            // change its groups.
            if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0) _exit(3);
            std::string message;
            const bool opened = OpenHardwareChip(std::string(c.board) + ":" + device, message) != nullptr;
            const ssize_t written = write(pipeEnds[1], message.data(), message.size());
            // _exit skips the exit handlers and buffered output copied from the parent, which
            // would otherwise run or appear twice. Status 0 means the open was refused and the
            // message sent, 1 that it succeeded or the pipe failed, 3 that root could not be
            // dropped.
            _exit(opened || written < 0 ? 1 : 0);
        }
        // The parent's copy of the write end must be closed, or the read loop would never see the
        // end of the pipe and would hang.
        close(pipeEnds[1]);
        std::string message;
        char buffer[512];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.board;
        EXPECT_EQ(message, "--chip " + std::string(c.board) + ":" + device + ": no permission to open " + device +
                               ": join the group '" + c.name + "' (sudo usermod -aG " + c.name +
                               " $USER, then log in again)");
    }
}

// A parallel port that records every call with its time, and can be made
// to fail after a number of them.
class RecordingPort final : public ParallelPort {
public:
    // failAfter counts the calls that succeed. With -1 the counter moves away from 0 with every
    // call, so the port does not fail in these tests. The calls go to a vector owned by the test,
    // since the link owns the port and destroys it before the trace is examined.
    RecordingPort(std::vector<PortCall>& calls, int failAfter) : calls_(calls), left_(failAfter) {}
    bool WriteData(uint8_t value) override { return Record(false, value); }
    bool WriteControl(uint8_t value) override { return Record(true, value); }

private:
    bool Record(bool control, uint8_t value) {
        if (left_ == 0) {
            // The link's message is built from errno, and EIO is what yields "Input/output error".
            errno = EIO;
            return false;
        }
        --left_;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
        calls_.push_back({ns.count(), control, value});
        return true;
    }
    std::vector<PortCall>& calls_;
    int left_;
};

// The trace decoded back into writes, with the holds a YM3812 needs
// between them: 3.3 us after an address, 23 us after data.
TEST(ParallelBoardLink, ResetARefreshAndSilenceWithTheChipsHolds) {
    for (const bool opl3 : {false, true}) {
        std::vector<PortCall> calls;
        auto chip = MakeParallelBoard(std::make_unique<RecordingPort>(calls, -1), opl3);
        std::vector<BoardWrite> expected = Joined(SilenceWrites(opl3), ClearWrites(opl3));
        // Counted before the refresh and closing writes are added, to check below that the index
        // used for the pause lies within the opening.
        const std::size_t openingWrites = expected.size();
        Send(*chip, Refresh());
        EXPECT_EQ(chip->Error(), "");
        chip.reset();
        expected = Joined(Joined(expected, Refresh()), SilenceWrites(opl3));

        const DecodedParallel decoded = DecodeParallel(calls);
        EXPECT_EQ(decoded.wire.fault, "");
        EXPECT_EQ(Describe(decoded.wire.writes), Describe(expected)) << "opl3 " << opl3;
        EXPECT_GE(decoded.shortestAfterAddressNs, 3300);
        EXPECT_GE(decoded.shortestAfterDataNs, 23000);

        // The release of the silencing runs out before the registers are cleared.
        const std::size_t silence = SilenceWrites(opl3).size();
        // Eight port calls make up one write, so write n starts at call n * 8. The pause is
        // measured from the start of the last silencing write to the start of the first clearing
        // write.
        const auto write = [&](std::size_t n) { return calls[n * 8].ns; };
        EXPECT_GE(write(silence) - write(silence - 1), std::chrono::nanoseconds(ReleaseTime).count());
        EXPECT_LT(silence, openingWrites);
    }
}

TEST(ParallelBoardLink, APortThatFailsIsReportedAndTakesNoMoreCalls) {
    std::vector<PortCall> calls;
    // The port survives the opening and 20 calls more: two whole refresh writes take 16, the
    // address cycle of the third takes 4, and the failure falls on its data cycle. The link is
    // therefore healthy when opened and fails inside a write.
    const int openingCalls = static_cast<int>(Joined(SilenceWrites(false), ClearWrites(false)).size()) * 8;
    auto chip = MakeParallelBoard(std::make_unique<RecordingPort>(calls, openingCalls + 20), false);
    EXPECT_EQ(chip->Error(), "");
    Send(*chip, Refresh());
    EXPECT_EQ(chip->Error(), "the parallel port failed: Input/output error");
    const std::size_t taken = calls.size();
    Send(*chip, Refresh());
    EXPECT_EQ(calls.size(), taken);
}

} // namespace
