#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/chip/chip_sender.h"
#include "tests/support/register_refresh.h"

namespace {

// What a link was sent, read after the sender has finished (and the link
// is gone).
struct LinkRecord {
    std::atomic<bool> open{false};
    std::vector<ToneWrite> sent;
    std::array<uint8_t, 256> registers{};
};

// A link that holds its first write until the record is opened, as a
// stalled line would, and fails at a given write.
class SlowLink : public ChipLink {
public:
    explicit SlowLink(LinkRecord& record, std::size_t failAt = SIZE_MAX) : record_(record), failAt_(failAt) {}

    void WriteRegister(uint8_t reg, uint8_t value) override {
        while (!record_.open.load()) std::this_thread::yield();
        if (record_.sent.size() == failAt_) {
            error_ = "the board went away";
            return;
        }
        record_.sent.push_back({reg, value});
        record_.registers[reg] = value;
    }
    std::string Error() const override { return error_; }

private:
    LinkRecord& record_;
    std::size_t failAt_;
    std::string error_;
};

TEST(ChipSender, ALinkThatFallsBehindEndsWithTheEditorsLastRegistersInTheEditorsOrder) {
    LinkRecord link;
    ChipSender sender(std::make_unique<SlowLink>(link));
    constexpr int Refreshes = 100;
    std::array<uint8_t, 256> written{};
    for (int refresh = 0; refresh < Refreshes; ++refresh) {
        for (const ToneWrite& write : NumberedRefresh(refresh)) {
            sender.WriteRegister(write.reg, write.value);
            written[write.reg] = write.value;
        }
        sender.Flush();
    }
    link.open.store(true);
    sender.Finish();
    EXPECT_EQ(sender.Notes(), "");
    EXPECT_EQ(link.registers, written);
    const std::vector<ToneWrite> first = NumberedRefresh(0);
    const std::vector<ToneWrite> last = NumberedRefresh(Refreshes - 1);
    ASSERT_GE(link.sent.size(), first.size() + last.size());
    EXPECT_LT(link.sent.size(), std::size_t{Refreshes} * 150) << "superseded writes are left out";
    for (std::size_t i = 0; i < 150; ++i) {
        EXPECT_EQ(link.sent[i].reg, first[i].reg) << "the first refresh, write " << i;
        const ToneWrite& tail = link.sent[link.sent.size() - 150 + i];
        EXPECT_EQ(tail.reg, last[i].reg) << "the last refresh, write " << i;
        EXPECT_EQ(tail.value, last[i].value) << "the last refresh, write " << i;
    }
}

// A link that fails while editing stops the sender; the editor goes on
// and the notes say what happened.
TEST(ChipSender, ALinkThatFailsGetsNothingMoreAndTheNotesSayWhy) {
    LinkRecord link;
    link.open.store(true);
    ChipSender sender(std::make_unique<SlowLink>(link, 200));
    for (int refresh = 0; refresh < 20; ++refresh) {
        for (const ToneWrite& write : NumberedRefresh(refresh)) sender.WriteRegister(write.reg, write.value);
        sender.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sender.Finish();
    EXPECT_EQ(link.sent.size(), 200u);
    EXPECT_EQ(sender.Notes(), "chip: the board went away; it got no writes after that\n");
}

} // namespace
