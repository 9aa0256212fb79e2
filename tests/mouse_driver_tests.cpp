/*
 * Drives the emulated mouse driver from both sides: the host reports moves and buttons, and the
 * program calls the numbered driver functions. The driver keeps the position, the press counts,
 * the limits and a show count, and it marks the pointer by changing an attribute byte in the
 * display's memory. A position query with no news pumps the host's script, so tests that query
 * without a fresh move first script a Pause.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/headless_host.h"

namespace {

class MouseDriverTest : public ::testing::Test {
protected:
    // The BIOS applies the scan line choice at the next mode set, so it comes first. The 8x8 font
    // then makes 400 / 8 = 50 rows, and the mouse is reset last so that it centres on the finished
    // screen.
    void SetUp() override {
        Display& d = host.Machine().display;
        d.Function12SelectScanLines(Display::ScanLines::Lines400);
        d.Function00SetMode(Display::ModeColourText80);
        d.Function11Load8x8Font();
        mouse.Function00Reset();
    }
    HeadlessHost host;
    MouseDriver& mouse = host.Machine().mouse;
    Display& display = host.Machine().display;
};

TEST_F(MouseDriverTest, ResetHidesAndCentresOnTheWholeScreen) {
    EXPECT_FALSE(mouse.PointerShown());
    host.Pause();
    const auto p = mouse.Function03Position();
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 200);
    mouse.HostMove(5000, 5000);
    const auto far = mouse.Function03Position();
    EXPECT_EQ(far.x, 639);
    EXPECT_EQ(far.y, 399);
}

TEST_F(MouseDriverTest, PressCountsClearOnQueryAndKeepTheLastPosition) {
    mouse.HostMove(8, 16);
    mouse.HostButton(MouseDriver::LeftButton, true);
    mouse.HostButton(MouseDriver::LeftButton, false);
    mouse.HostMove(100, 200);
    mouse.HostButton(MouseDriver::LeftButton, true);
    mouse.HostButton(MouseDriver::LeftButton, false);
    auto left = mouse.Function05PressInfo(MouseDriver::LeftButton);
    EXPECT_EQ(left.count, 2);
    EXPECT_EQ(left.x, 100);
    EXPECT_EQ(left.y, 200);
    left = mouse.Function05PressInfo(MouseDriver::LeftButton);
    EXPECT_EQ(left.count, 0);
    // A query clears the count but not the position, so a second query still gives 100.
    EXPECT_EQ(left.x, 100) << "the last press stays reported";
    EXPECT_EQ(mouse.Function05PressInfo(MouseDriver::RightButton).count, 0);
}

TEST_F(MouseDriverTest, ShowAndHideNestAndTheCellUnderThePointerIsInverted) {
    // Units 0 to 7 fall in the first cell, so (3, 3) is row 1, column 1.
    mouse.Function04SetPosition(3, 3);
    uint8_t* cell = display.Memory() + Display::Offset(1, 1);
    cell[0] = 'A';
    cell[1] = 0x17;
    mouse.Function01ShowPointer();
    // Only the attribute changes: 0x17 ^ 0x77 = 0x60.
    EXPECT_EQ(cell[1], 0x17 ^ 0x77);
    EXPECT_EQ(cell[0], 'A');
    // Counting a hidden pointer as -1 and a shown one as 0, the two hides go to -2. The shows then
    // give -1, 0 and again 0, so a single hide is enough at the end.
    mouse.Function02HidePointer();
    mouse.Function02HidePointer();
    EXPECT_EQ(cell[1], 0x17);
    mouse.Function01ShowPointer();
    EXPECT_FALSE(mouse.PointerShown()) << "two hides need two shows";
    mouse.Function01ShowPointer();
    mouse.Function01ShowPointer();
    EXPECT_TRUE(mouse.PointerShown());
    mouse.Function02HidePointer();
    EXPECT_FALSE(mouse.PointerShown()) << "shows never count above zero";
}

TEST_F(MouseDriverTest, OutputPrintedOverThePointerSurvivesItsMove) {
    mouse.Function01ShowPointer();
    mouse.Function04SetPosition(3, 3);
    uint8_t* cell = display.Memory() + Display::Offset(1, 1);
    // The program overwrites a cell that is inverted at this moment. Moving away must neither put
    // back the old attribute nor invert the new one to 0x60.
    cell[0] = '7';
    cell[1] = 0x17;
    mouse.HostMove(100, 100);
    EXPECT_EQ(cell[0], '7');
    EXPECT_EQ(cell[1], 0x17);
}

TEST_F(MouseDriverTest, LimitsConfineThePointerInEitherOrder) {
    // The horizontal limits are given larger first and the vertical ones smaller first; both must
    // work as a range.
    mouse.Function07HorizontalLimits(632, 0);
    mouse.Function08VerticalLimits(0, 392);
    mouse.HostMove(700, 500);
    const auto p = mouse.Function03Position();
    EXPECT_EQ(p.x, 632);
    EXPECT_EQ(p.y, 392);
}

TEST_F(MouseDriverTest, StateSaveAndRestoreRoundTrip) {
    mouse.Function04SetPosition(40, 48);
    std::vector<uint8_t> state(mouse.Function15StateSize());
    mouse.Function16SaveState(state.data());
    mouse.Function04SetPosition(200, 200);
    mouse.Function17RestoreState(state.data());
    // The restored position is no host event, so the query may wait and needs a pause to use up.
    host.Pause();
    const auto p = mouse.Function03Position();
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 48);
}

TEST_F(MouseDriverTest, AnIdlePositionQueryLetsTheHostWait) {
    host.Pause();
    const int before = host.Pumps();
    mouse.Function03Position();
    EXPECT_EQ(host.Pumps(), before + 1);
    // The single scripted pause went to the first query, so the second wait finds the script
    // empty.
    EXPECT_THROW(mouse.Function03Position(), ScriptExhausted) << "nothing new: it waits again";
}

TEST(MouseDriverPresence, DriverThatDoesNotRespondResetsToZero) {
    HeadlessHost host;
    host.Machine().mouse.SetResponds(false);
    EXPECT_EQ(host.Machine().mouse.Function00Reset().status, 0);
}

} // namespace
