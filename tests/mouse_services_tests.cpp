/*
 * Checks the program's mouse routines against the emulated driver beneath them. The routines speak
 * in rows and columns counted from 1 and in signed 16-bit words, while the driver uses units of 8
 * to a cell counted from 0, so most tests set one side and read the other. Press positions pass
 * through LastPressPositions: a query for presses fills it, and the last-press routines convert
 * what it holds without asking the driver. Resetting must also cope with a driver that is silent,
 * absent or replaced by a bare return.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "support/mouse_services.h"
#include "tests/support/headless_host.h"

namespace {

constexpr int Left = MouseDriver::LeftButton;
constexpr int Right = MouseDriver::RightButton;
// The driver's number for the button. Its place in LastPressPositions differs: words 0 and 1 are
// left, 2 and 3 middle, 4 and 5 right, each pair x then y.
constexpr int Middle = 2;

class MouseServicesTest : public ::testing::Test {
protected:
    // Takes the options because the host is built with them, before SetUp could change anything.
    explicit MouseServicesTest(HeadlessHost::Options options = {}) : host(options) {}

    void SetUp() override {
        // LastPressPositions outlives the fixture, so positions from an earlier test would
        // otherwise still be there.
        ResetMouseServices();
        // Position queries with nothing new let the host wait once each.
        for (int i = 0; i < 100; ++i) host.Pause();
    }

    MouseDriver& Driver() { return host.Machine().mouse; }
    // Moves before pressing, as the driver records where the pointer is at the press. The release
    // lets the next call count as a new press.
    void PressAt(int button, int x, int y) {
        Driver().HostMove(x, y);
        Driver().HostButton(button, true);
        Driver().HostButton(button, false);
    }
    // Function 0 switches light-pen emulation on: a driver left with it off
    // was not reset.
    void MarkDriverNotReset() { Driver().Function0ELightPenOff(); }
    bool DriverWasReset() { return Driver().LightPen(); }

    HeadlessHost host;
};

TEST_F(MouseServicesTest, ResetWithADriverGivesItsButtonCount) {
    MarkDriverNotReset();
    // A value no case expects, so a MouseReset that leaves its argument alone is noticed.
    int16_t buttons = 99;
    MouseReset(buttons);
    EXPECT_EQ(buttons, 3);
    EXPECT_TRUE(DriverWasReset());

    Driver().SetButtonCount(2);
    MouseReset(buttons);
    EXPECT_EQ(buttons, 2);
}

TEST_F(MouseServicesTest, ResetTakesTheButtonCountAsASixteenBitWord) {
    Driver().SetButtonCount(0xFFFF);
    int16_t buttons = 0;
    MouseReset(buttons);
    // The bits of 0xFFFF are kept and read as signed, which gives -1 rather than a clamped count.
    EXPECT_EQ(buttons, -1);

    Driver().SetButtonCount(0);
    buttons = 5;
    MouseReset(buttons);
    EXPECT_EQ(buttons, 0);
}

TEST_F(MouseServicesTest, ResetOfADriverThatIsNotInstalledGivesZero) {
    Driver().SetResponds(false);
    int16_t buttons = 99;
    MouseReset(buttons);
    EXPECT_EQ(buttons, 0);
}

TEST_F(MouseServicesTest, AHandlerThatOnlyReturnsMeansNoDriver) {
    // 0xCF is the x86 IRET instruction. The vector is not zero here, so the absence of a driver
    // must be seen from the handler's first byte, and the driver must not be called.
    host.Machine().dos.InstallHandler(Pc::MouseInterrupt, {0xF000, 0xFF53}, 0xCF);
    MarkDriverNotReset();
    int16_t buttons = 99;
    MouseReset(buttons);
    EXPECT_EQ(buttons, 0);
    EXPECT_FALSE(DriverWasReset());
}

class NoMouseDriverTest : public MouseServicesTest {
protected:
    // Static because it runs while the base class is still being constructed.
    static HeadlessHost::Options WithoutDriver() {
        HeadlessHost::Options options;
        options.mouseDriverLoaded = false;
        return options;
    }
    NoMouseDriverTest() : MouseServicesTest(WithoutDriver()) {}
};

TEST_F(NoMouseDriverTest, AZeroVectorGivesZeroWithoutCallingTheDriver) {
    MarkDriverNotReset();
    int16_t buttons = 99;
    MouseReset(buttons);
    EXPECT_EQ(buttons, 0);
    // The emulated driver object exists even when it is not loaded, so its light-pen flag can show
    // that no reset reached it.
    EXPECT_FALSE(DriverWasReset());
}

// Zeros stand between the other flags so that each of those has to switch the pen on again; -1 and
// 12345 show that the test is for non-zero, not for 1.
TEST_F(MouseServicesTest, LightPenIsOffOnlyForZero) {
    const struct {
        int16_t flag;
        bool on;
    } cases[] = {{0, false}, {1, true}, {0, false}, {-1, true}, {0, false}, {12345, true}};
    for (const auto& c : cases) {
        MouseLightPen(c.flag);
        EXPECT_EQ(Driver().LightPen(), c.on) << c.flag;
    }
}

// A cell starts at (n - 1) * 8. Row 23, column 7 thus gives x = 6 * 8 + 3 = 51 and y = 22 * 8 + 3
// = 179; the arguments come row first, the driver's units x first.
TEST_F(MouseServicesTest, SetPositionPlacesThePointerThreeUnitsIntoTheCell) {
    const struct {
        int16_t row, column;
        uint16_t x, y;
    } cases[] = {{1, 1, 3, 3}, {50, 80, 635, 395}, {23, 7, 51, 179}};
    for (const auto& c : cases) {
        MouseSetPosition(c.row, c.column);
        const MouseDriver::PositionStatus at = Driver().Function03Position();
        EXPECT_EQ(at.x, c.x) << c.row << "," << c.column;
        EXPECT_EQ(at.y, c.y) << c.row << "," << c.column;
    }
}

TEST_F(MouseServicesTest, SetRangeLimitsToTheFirstUnitOfTheLastCell) {
    // The arguments are first row, first column, last row, last column. The last cell starts at 79
    // * 8 = 632 and 49 * 8 = 392, and the pointer stops there rather than at 639 and 399.
    MouseSetRange(1, 1, 50, 80);
    Driver().HostMove(5000, 5000);
    MouseDriver::PositionStatus at = Driver().Function03Position();
    EXPECT_EQ(at.x, 632);
    EXPECT_EQ(at.y, 392);
    Driver().HostMove(-5, -5);
    at = Driver().Function03Position();
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);

    // A second range replaces the first. Columns 20 to 30 become 152 to 232, and rows 10 to 12
    // become 72 to 88.
    MouseSetRange(10, 20, 12, 30);
    Driver().HostMove(0, 0);
    at = Driver().Function03Position();
    EXPECT_EQ(at.x, 152);
    EXPECT_EQ(at.y, 72);
    Driver().HostMove(5000, 5000);
    at = Driver().Function03Position();
    EXPECT_EQ(at.x, 232);
    EXPECT_EQ(at.y, 88);
}

// Divides by 8, dropping the remainder, and adds 1: x = 100 gives column 13 and y = 15 gives row
// 2.
TEST_F(MouseServicesTest, GetPositionConvertsDriverUnitsToCells) {
    const struct {
        uint16_t x, y;
        int16_t row, column;
    } cases[] = {
        {0, 0, 1, 1},       {7, 7, 1, 1},    {8, 8, 2, 2},     {632, 392, 50, 80},
        {639, 399, 50, 80}, {3, 179, 23, 1}, {100, 15, 2, 13},
    };
    for (const auto& c : cases) {
        Driver().Function04SetPosition(c.x, c.y);
        int16_t row = 0;
        int16_t column = 0;
        MouseGetPosition(row, column);
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(column, c.column) << c.x << "," << c.y;
    }
}

TEST_F(MouseServicesTest, GetPressesCountsAndRemembersBothButtons) {
    PressAt(Left, 100, 50);
    PressAt(Left, 200, 60);
    PressAt(Right, 300, 70);
    int16_t left = 0;
    int16_t right = 0;
    MouseGetPresses(left, right);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 1);
    // Stored in driver units, and only for the latest press: the one at (100, 50) remains in the
    // count alone.
    EXPECT_EQ(LastPressPositions[0], 200);
    EXPECT_EQ(LastPressPositions[1], 60);
    EXPECT_EQ(LastPressPositions[4], 300);
    EXPECT_EQ(LastPressPositions[5], 70);

    int16_t row = 0;
    int16_t column = 0;
    MouseLastLeftPress(row, column);
    // Conversion happens here, not at the query: 60 / 8 + 1 = 8 and 200 / 8 + 1 = 26.
    EXPECT_EQ(row, 8);
    EXPECT_EQ(column, 26);
    MouseLastRightPress(row, column);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(column, 38);

    MouseGetPresses(left, right);
    EXPECT_EQ(left, 0) << "the driver clears a count when it is queried";
    EXPECT_EQ(right, 0);
}

TEST_F(MouseServicesTest, GetPressesStoresPositionsAlsoWithoutPresses) {
    // Marks each word so that one written with 0 can be told from one left alone.
    for (int16_t& word : LastPressPositions) word = 999;
    int16_t left = 5;
    int16_t right = 5;
    MouseGetPresses(left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(LastPressPositions[0], 0);
    EXPECT_EQ(LastPressPositions[1], 0);
    EXPECT_EQ(LastPressPositions[2], 999) << "the middle button was not queried";
    EXPECT_EQ(LastPressPositions[3], 999);
    EXPECT_EQ(LastPressPositions[4], 0);
    EXPECT_EQ(LastPressPositions[5], 0);
}

// The driver knows of the press, but no query has copied it. The stored zeros convert to row 1,
// column 1.
TEST_F(MouseServicesTest, LastPressBeforeAnyQueryIsTheTopLeftCell) {
    PressAt(Left, 300, 300);
    int16_t row = 0;
    int16_t column = 0;
    MouseLastLeftPress(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    MouseLastMiddlePress(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    MouseLastRightPress(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
}

TEST_F(MouseServicesTest, ThreePressesGivesLeftMiddleRight) {
    // The presses are made in another order than the results, so counts or positions given to the
    // wrong button show up. The latest middle press, (88, 24), reads back as row 4, column 12.
    PressAt(Middle, 80, 16);
    PressAt(Middle, 88, 24);
    PressAt(Right, 400, 300);
    PressAt(Left, 8, 8);
    PressAt(Left, 16, 16);
    PressAt(Left, 24, 32);
    int16_t left = 0;
    int16_t middle = 0;
    int16_t right = 0;
    MouseGetThreePresses(left, middle, right);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(middle, 2);
    EXPECT_EQ(right, 1);

    int16_t row = 0;
    int16_t column = 0;
    MouseLastMiddlePress(row, column);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 12);
    MouseLastLeftPress(row, column);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 4);
    MouseLastRightPress(row, column);
    EXPECT_EQ(row, 38);
    EXPECT_EQ(column, 51);
}

TEST_F(MouseServicesTest, ResetMouseServicesZeroesThePositions) {
    PressAt(Left, 100, 100);
    int16_t left = 0;
    int16_t right = 0;
    MouseGetPresses(left, right);
    ResetMouseServices();
    for (const int16_t word : LastPressPositions) EXPECT_EQ(word, 0);
}

TEST_F(MouseServicesTest, ShowAndHideCountLikeTheDriver) {
    int16_t buttons = 0;
    MouseReset(buttons);
    EXPECT_FALSE(Driver().PointerShown());
    ShowPointer();
    EXPECT_TRUE(Driver().PointerShown());
    HidePointer();
    // The second hide needs a show of its own, so the first show after it leaves the pointer
    // hidden.
    HidePointer();
    ShowPointer();
    EXPECT_FALSE(Driver().PointerShown());
    ShowPointer();
    EXPECT_TRUE(Driver().PointerShown());
}

TEST_F(MouseServicesTest, StateSizeIsTheDriversSize) {
    int16_t size = 0;
    MouseStateSize(size);
    EXPECT_EQ(size, static_cast<int16_t>(Driver().Function15StateSize()));
    EXPECT_GT(size, 0);
}

TEST_F(MouseServicesTest, SaveStateNeedsABufferOfTheWholeSize) {
    int16_t size = 0;
    MouseStateSize(size);
    // One byte short of the state: the save must write nothing at all, not a part.
    const std::string untouched(static_cast<std::size_t>(size) - 1, '\x5A');
    std::string buffer = untouched;
    MouseSaveState(buffer);
    EXPECT_EQ(buffer, untouched);

    // Four bytes too long: the state goes into the front and the spare bytes keep their 0x5A.
    std::string whole(static_cast<std::size_t>(size) + 4, '\x5A');
    MouseSaveState(whole);
    EXPECT_EQ(whole.size(), static_cast<std::size_t>(size) + 4) << "the length is not changed";
    EXPECT_NE(whole.substr(0, static_cast<std::size_t>(size)), std::string(static_cast<std::size_t>(size), '\x5A'));
    EXPECT_EQ(whole.substr(static_cast<std::size_t>(size)), "\x5A\x5A\x5A\x5A");
}

TEST_F(MouseServicesTest, RestoreStateBringsBackWhatWasSaved) {
    int16_t buttons = 0;
    MouseReset(buttons);
    MouseSetPosition(10, 20);
    // Reset switches the pen on, so it is turned off to make the saved state differ from a fresh
    // one.
    MouseLightPen(0);
    int16_t size = 0;
    MouseStateSize(size);
    // Sized beforehand, since saving does not lengthen the string.
    std::string saved(static_cast<std::size_t>(size), '\0');
    MouseSaveState(saved);

    // Position, pen and pointer are all changed, so each check after the restore would fail if its
    // part were not brought back.
    MouseSetPosition(40, 70);
    MouseLightPen(1);
    ShowPointer();
    MouseRestoreState(saved);

    int16_t row = 0;
    int16_t column = 0;
    MouseGetPosition(row, column);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(column, 20);
    EXPECT_FALSE(Driver().LightPen());
    EXPECT_FALSE(Driver().PointerShown());
}

} // namespace
