#include "host/lazy/lazy_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stand-ins with zlib's signatures, which the library's own replace.
unsigned long Crc32(unsigned long, const unsigned char*, unsigned int) { return 0; }
void Nothing() {}

const unsigned char Abc[] = {'a', 'b', 'c'};

TEST(LazyLibrary, CallsTheLibrarysOwnFunctions) {
    const LazyLibrary zlib("libz.so.1", {"zlibVersion", "crc32"});
    ASSERT_TRUE(zlib.Loaded()) << zlib.Error();
    EXPECT_EQ(zlib.Error(), "");
    EXPECT_EQ(CallLazily<&Crc32>(zlib.Function(1), 0ul, Abc, 3u), 0x352441C2ul);
}

// Refused as a whole, whichever is missing: nothing is called, and the
// reason names what is missing.
TEST(LazyLibrary, ALibraryThatIsMissingOrLacksAFunctionIsRefusedWithTheReason) {
    const struct {
        const char* soname;
        const char* function;
        const char* named;
    } cases[] = {
        {"libreggrid-absent.so.0", "crc32", "libreggrid-absent.so.0"},
        {"libz.so.1", "reggrid_absent", "reggrid_absent"},
    };
    for (const auto& c : cases) {
        const LazyLibrary library(c.soname, {"crc32", c.function});
        EXPECT_FALSE(library.Loaded()) << c.soname;
        EXPECT_EQ(library.Function(0), nullptr) << c.soname;
        EXPECT_NE(library.Error().find(c.named), std::string::npos) << library.Error();
        EXPECT_EQ(CallLazily<&Crc32>(library.Function(0), 1ul, Abc, 3u), 0ul);
        CallLazily<&Nothing>(library.Function(0));
    }
}

} // namespace
