/*
 * Builds PSF1 and PSF2 console fonts in memory and checks what PsfFont::Load makes of them. A
 * FontDescription goes to Psf1 or Psf2, which lay out header, glyph rows and Unicode table; Gzip
 * may wrap the result, and the fixture writes it to a folder of its own, from which Load reads it
 * by path. The glyph pictures come from Pattern, so a loaded picture tells which index it was
 * taken from. Many damage cases cut or patch the same good bytes and then look for the path and
 * the cause in the error text.
 */
#include "host/window/psf_font.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/options.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every glyph of a fixture font differs from every other: its first two rows
// hold its index.
PsfFont::Glyph Pattern(std::size_t index) {
    // The last two rows are the complements of the first two, and the four between are fixed, so
    // no pattern is blank. Index 300 (012Ch) gives 2C 01 81 42 24 18 D3 FE.
    const auto low = static_cast<uint8_t>(index), high = static_cast<uint8_t>(index >> 8);
    return {low, high, 0x81, 0x42, 0x24, 0x18, static_cast<uint8_t>(~low), static_cast<uint8_t>(~high)};
}

// A glyph's entry in the Unicode table: the code points that stand for it,
// and sequences of combining code points that stand for it only as a whole.
struct Entry {
    std::size_t glyph;
    std::vector<char32_t> codePoints;
    std::vector<std::vector<char32_t>> sequences;
};

void Put32(Bytes& bytes, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(word >> shift));
    }
}

// Picks the shortest UTF-8 form by range, with six bits in each byte after the first: U+0391
// becomes CE 91, U+2591 becomes E2 96 91 and U+1F600 becomes F0 9F 98 80.
void PutUtf8(Bytes& bytes, char32_t codePoint) {
    if (codePoint < 0x80) {
        bytes.push_back(static_cast<uint8_t>(codePoint));
    } else if (codePoint < 0x800) {
        bytes.insert(bytes.end(),
                     {static_cast<uint8_t>(0xC0 | codePoint >> 6), static_cast<uint8_t>(0x80 | (codePoint & 0x3F))});
    } else if (codePoint < 0x10000) {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(0xE0 | codePoint >> 12),
                                   static_cast<uint8_t>(0x80 | (codePoint >> 6 & 0x3F)),
                                   static_cast<uint8_t>(0x80 | (codePoint & 0x3F))});
    } else {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(0xF0 | codePoint >> 18),
                                   static_cast<uint8_t>(0x80 | (codePoint >> 12 & 0x3F)),
                                   static_cast<uint8_t>(0x80 | (codePoint >> 6 & 0x3F)),
                                   static_cast<uint8_t>(0x80 | (codePoint & 0x3F))});
    }
}

struct FontDescription {
    std::size_t glyphCount = 256;
    int width = 8;
    int height = 8;
    bool withTable = true;
    std::vector<Entry> entries; // glyphs without an entry have none
};

Bytes Glyphs(const FontDescription& font) {
    Bytes bytes;
    const int rowBytes = (font.width + 7) / 8;
    for (std::size_t i = 0; i < font.glyphCount; ++i) {
        const PsfFont::Glyph pattern = Pattern(i);
        for (int row = 0; row < font.height; ++row) {
            // The modulo repeats the pattern in taller fonts, so a height of 16 does not read past
            // the pattern's end.
            bytes.push_back(pattern[row % PsfFont::GlyphHeight]);
            bytes.insert(bytes.end(), rowBytes - 1, 0);
        }
    }
    return bytes;
}

// Null means that the glyph gets nothing but a terminator in the table. Otherwise the pointer
// leads into font.entries and is valid only as long as the description is.
const Entry* EntryFor(const FontDescription& font, std::size_t glyph) {
    for (const Entry& entry : font.entries) {
        if (entry.glyph == glyph) {
            return &entry;
        }
    }
    return nullptr;
}

Bytes Psf1(const FontDescription& font) {
    // Two magic bytes, the mode and the glyph height are the whole PSF1 header. Mode bit 0 means
    // 512 glyphs instead of 256 and bit 1 a Unicode table, so MappedFont gives 03. The width has
    // no field: PSF1 fixes it at 8.
    Bytes bytes = {0x36, 0x04,
                   static_cast<uint8_t>((font.glyphCount == 512 ? 0x01 : 0x00) | (font.withTable ? 0x02 : 0x00)),
                   static_cast<uint8_t>(font.height)};
    const Bytes glyphs = Glyphs(font);
    bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
    const auto put16 = [&](uint32_t word) {
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    };
    for (std::size_t i = 0; font.withTable && i < font.glyphCount; ++i) {
        if (const Entry* entry = EntryFor(font, i)) {
            for (char32_t codePoint : entry->codePoints) {
                // Without this test put16 would drop the upper bits, and U+1F600 would turn up as
                // U+F600.
                if (codePoint <= 0xFFFF) {
                    put16(codePoint);
                }
            }
            for (const auto& sequence : entry->sequences) {
                // FFFEh opens a sequence that runs to the next FFFEh or the closing FFFFh. The
                // single code points have to come first: after a marker they would count as part
                // of a sequence.
                put16(0xFFFE);
                for (char32_t codePoint : sequence) {
                    put16(codePoint);
                }
            }
        }
        // Table entries carry no index, so a reader has to count terminators. A glyph without an
        // entry still needs one, or the mappings after it would move to the wrong glyphs.
        put16(0xFFFF);
    }
    return bytes;
}

constexpr uint32_t Psf2HeaderBytes = 40; // more than the 32 the header needs: the reader must honour it

Bytes Psf2(const FontDescription& font) {
    Bytes bytes = {0x72, 0xB5, 0x4A, 0x86};
    const uint32_t rowBytes = (font.width + 7) / 8;
    // Version, header size, flags, glyph count, bytes per glyph, height and width, at offsets 4,
    // 8, 12, 16, 20, 24 and 28. The damage cases patch words by these offsets, so the order must
    // stay.
    for (uint32_t word :
         {0u, Psf2HeaderBytes, font.withTable ? 1u : 0u, static_cast<uint32_t>(font.glyphCount), font.height * rowBytes,
          static_cast<uint32_t>(font.height), static_cast<uint32_t>(font.width)}) {
        Put32(bytes, word);
    }
    // Fills offsets 32 to 39 with a byte other than zero, so glyphs read from right behind the
    // fields would come out wrong and not merely blank.
    bytes.resize(Psf2HeaderBytes, 0xAA);
    const Bytes glyphs = Glyphs(font);
    bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
    for (std::size_t i = 0; font.withTable && i < font.glyphCount; ++i) {
        if (const Entry* entry = EntryFor(font, i)) {
            for (char32_t codePoint : entry->codePoints) {
                PutUtf8(bytes, codePoint);
            }
            for (const auto& sequence : entry->sequences) {
                // FEh and FFh occur nowhere in UTF-8, so they can mark the start of a sequence and
                // the end of an entry among the text bytes.
                bytes.push_back(0xFE);
                for (char32_t codePoint : sequence) {
                    PutUtf8(bytes, codePoint);
                }
            }
        }
        bytes.push_back(0xFF);
    }
    return bytes;
}

// A font with code points of every UTF-8 length, one glyph with two code
// points, a sequence, and a glyph past the first 256.
FontDescription MappedFont() {
    FontDescription font;
    font.glyphCount = 512;
    font.entries = {
        {1, {U'\u263A'}, {}},
        {0x41, {U'A', U'\u0391'}, {}},            // Latin and Greek capital A share a glyph
        {0x42, {U'B'}, {{U'\u1E00', U'\u0301'}}}, // the sequence's code points are no glyph alone
        {0xB0, {U'\u2591'}, {}},
        {300, {U'\uFB01', U'\U0001F600'}, {}}, // PSF1 holds no code point above FFFFh
    };
    return font;
}

Bytes Gzip(const Bytes& bytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); // 16: gzip wrapper
    // The bound is taken from the initialised stream and covers the whole output, so a single
    // deflate call with Z_FINISH has room to complete.
    Bytes compressed(deflateBound(&stream, bytes.size()));
    stream.next_in = const_cast<uint8_t*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = compressed.data();
    stream.avail_out = static_cast<uInt>(compressed.size());
    deflate(&stream, Z_FINISH);
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    return compressed;
}

class PsfFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time apart. A parameterised
        // test has a slash in its name, which adds a level to the path; create_directories makes
        // that too.
        folder_ =
            std::filesystem::temp_directory_path() / ("psf_font_tests." + std::to_string(getpid()) + "." +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = (folder_ / name).string();
        // The stream is a temporary that is destroyed at the end of the statement, which flushes
        // and closes the file before a caller loads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    std::filesystem::path folder_;
};

struct FormatCase {
    const char* name;
    Bytes (*build)(const FontDescription&);
    bool gzip;
    bool wideCodePoints;
};

void PrintTo(const FormatCase& format, std::ostream* out) { *out << format.name; }

class PsfFontFormatTest : public PsfFontTest, public ::testing::WithParamInterface<FormatCase> {
protected:
    // A failed load is reported here with its error text, but the empty result is still returned,
    // so a test must assert on it before using the font.
    std::optional<PsfFont> LoadFont(const FontDescription& description) {
        Bytes bytes = GetParam().build(description);
        if (GetParam().gzip) {
            bytes = Gzip(bytes);
        }
        std::string error;
        std::optional<PsfFont> font = PsfFont::Load(Write("font", bytes), error);
        EXPECT_TRUE(font) << error;
        return font;
    }
};

TEST_P(PsfFontFormatTest, UnicodeTableNamesEachGlyphsCodePoints) {
    const std::optional<PsfFont> font = LoadFont(MappedFont());
    ASSERT_TRUE(font);
    const struct {
        char32_t codePoint;
        std::size_t glyph;
    } mapped[] = {{U'\u263A', 1}, {U'A', 0x41}, {U'\u0391', 0x41}, {U'B', 0x42}, {U'\u2591', 0xB0}, {U'\uFB01', 300}};
    for (const auto& [codePoint, glyph] : mapped) {
        EXPECT_TRUE(font->Has(codePoint)) << std::hex << uint32_t{codePoint};
        EXPECT_EQ(font->GlyphFor(codePoint), Pattern(glyph)) << std::hex << uint32_t{codePoint};
    }
    EXPECT_EQ(font->Has(U'\U0001F600'), GetParam().wideCodePoints);
    // Neither a glyph's index nor a sequence's parts are code points of it.
    for (char32_t unmapped : {U'\u0001', U'C', U'\u1E00', U'\u0301'}) {
        EXPECT_FALSE(font->Has(unmapped)) << std::hex << uint32_t{unmapped};
    }
}

// With no table a glyph's index is its code page 437 byte. That includes 01h and 7Fh, which stand
// for pictures there and not for control characters.
TEST_P(PsfFontFormatTest, FontWithoutTableIsInCodePage437Order) {
    FontDescription description;
    description.withTable = false;
    const std::optional<PsfFont> font = LoadFont(description);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GlyphFor(U'\u263A'), Pattern(0x01));
    EXPECT_EQ(font->GlyphFor(U'A'), Pattern(0x41));
    EXPECT_EQ(font->GlyphFor(U'\u2302'), Pattern(0x7F));
    EXPECT_EQ(font->GlyphFor(U'\u2591'), Pattern(0xB0));
    EXPECT_EQ(font->GlyphFor(U'\u25A0'), Pattern(0xFE));
}

INSTANTIATE_TEST_SUITE_P(Formats, PsfFontFormatTest,
                         ::testing::Values(FormatCase{"Psf1", Psf1, false, false},
                                           FormatCase{"Psf1Gzip", Psf1, true, false},
                                           FormatCase{"Psf2", Psf2, false, true},
                                           FormatCase{"Psf2Gzip", Psf2, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PsfFontTest, MissingGlyphIsAVisibleBox) {
    std::string error;
    const std::optional<PsfFont> font = PsfFont::Load(Write("font", Psf2(MappedFont())), error);
    ASSERT_TRUE(font) << error;
    const PsfFont::Glyph& missing = font->GlyphFor(U'\u20A7');
    EXPECT_EQ(missing, font->GlyphFor(U'Z'));
    EXPECT_NE(missing, PsfFont::Glyph{});
    for (std::size_t i = 0; i < 512; ++i) {
        ASSERT_NE(missing, Pattern(i));
    }
}

TEST_F(PsfFontTest, DefaultFontDrawsThePanelCharacters) {
    if (!std::filesystem::exists(DefaultFontPath)) {
        GTEST_SKIP() << DefaultFontPath << " is not installed";
    }
    std::string error;
    const std::optional<PsfFont> font = PsfFont::Load(DefaultFontPath, error);
    ASSERT_TRUE(font) << error;
    for (char32_t codePoint : {U'0', U'1', U'A', U'─', U'│', U'┌', U'┐', U'└', U'┘', U'├', U'┤', U'┬', U'┴', U'┼'}) {
        EXPECT_TRUE(font->Has(codePoint)) << std::hex << uint32_t{codePoint};
    }
    // The top left corner: a line from the middle rightwards and down.
    EXPECT_EQ(font->GlyphFor(U'┌'), (PsfFont::Glyph{0x00, 0x00, 0x00, 0x00, 0x1F, 0x18, 0x18, 0x18}));
}

struct DamageCase {
    const char* name;
    // Called when the test runs, not when the cases are registered. The lambdas below convert to
    // this plain pointer because they capture nothing; the constants they use are at namespace
    // scope.
    Bytes (*bytes)();
    const char* says;
};

void PrintTo(const DamageCase& damage, std::ostream* out) { *out << damage.name; }

Bytes Cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

Bytes Patched(Bytes bytes, std::size_t offset, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(word >> (8 * i));
    }
    return bytes;
}

FontDescription Sized(int width, int height) {
    FontDescription font;
    font.width = width;
    font.height = height;
    return font;
}

class PsfFontDamageTest : public PsfFontTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(PsfFontDamageTest, IsAClearErrorNamingTheFile) {
    const std::string path = Write("font", GetParam().bytes());
    std::string error;
    EXPECT_FALSE(PsfFont::Load(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

const std::size_t Psf1Bytes = Psf1(MappedFont()).size();
// 4 + 512 × 8 = 4100 is the offset of the first table byte, so a cut at one less takes the last
// row of glyph 511.
const std::size_t Psf1GlyphEnd = 4 + 512 * 8;
const std::size_t Psf2GlyphEnd = Psf2HeaderBytes + 512 * 8;

// A PSF2 header size of 8 is below the 32 bytes of fields, and 9 bytes per glyph contradict 8 × 8
// pixels. A glyph count of FFFFFFFFh times 8 does not fit 32 bits, so that case also tests the
// size arithmetic. Cutting 3 bytes off the PSF1 table removes the terminator of glyph 511 and half
// of that of glyph 510.
INSTANTIATE_TEST_SUITE_P(
    Damage, PsfFontDamageTest,
    ::testing::Values(
        DamageCase{"Empty", [] { return Bytes{}; }, "not a PSF console font"},
        DamageCase{"Text", [] { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }, "not a PSF console font"},
        DamageCase{"Psf1HeaderOnly", [] { return Cut(Psf1(MappedFont()), 3); }, "not a PSF console font"},
        DamageCase{"Psf1GlyphsCut", [] { return Cut(Psf1(MappedFont()), Psf1GlyphEnd - 1); }, "cut short"},
        DamageCase{"Psf2GlyphsCut", [] { return Cut(Psf2(MappedFont()), Psf2GlyphEnd - 1); }, "cut short"},
        DamageCase{"Psf2HugeGlyphCount", [] { return Patched(Psf2(MappedFont()), 16, 0xFFFFFFFF); }, "cut short"},
        DamageCase{"Psf2NoGlyphs", [] { return Patched(Psf2(MappedFont()), 16, 0); }, "cut short"},
        DamageCase{"Psf2Version", [] { return Patched(Psf2(MappedFont()), 4, 1); }, "header is damaged"},
        DamageCase{"Psf2HeaderSize", [] { return Patched(Psf2(MappedFont()), 8, 8); }, "header is damaged"},
        DamageCase{"Psf2GlyphBytes", [] { return Patched(Psf2(MappedFont()), 20, 9); }, "header is damaged"},
        DamageCase{"Psf1TallGlyphs", [] { return Psf1(Sized(8, 16)); }, "8 × 16 pixels"},
        DamageCase{"Psf2WideGlyphs", [] { return Psf2(Sized(16, 8)); }, "16 × 8 pixels"},
        DamageCase{"Psf1TableCut", [] { return Cut(Psf1(MappedFont()), Psf1Bytes - 3); }, "Unicode table is cut short"},
        DamageCase{"Psf2TableBadUtf8",
                   [] {
                       Bytes bytes = Psf2(MappedFont());
                       // 80h continues a UTF-8 character, but no lead byte comes before it.
                       bytes[Psf2GlyphEnd] = 0x80; // glyph 0 has no entry: its separator becomes a stray byte
                       return bytes;
                   },
                   "Unicode table is damaged"},
        DamageCase{"GzipCut",
                   [] {
                       const Bytes compressed = Gzip(Psf2(MappedFont()));
                       return Cut(compressed, compressed.size() / 2);
                   },
                   "gzip data is damaged"},
        DamageCase{"GzipChecksum",
                   [] {
                       Bytes compressed = Gzip(Psf2(MappedFont()));
                       // The trailer is a 4-byte checksum and a 4-byte length, so size - 8 is the
                       // checksum's first byte. The XOR changes it whatever its value, while the
                       // compressed data itself stays intact.
                       compressed[compressed.size() - 8] ^= 0xFF; // the CRC-32 of the trailer
                       return compressed;
                   },
                   "gzip data is damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PsfFontTest, UnreadableFileSaysWhy) {
    const struct {
        std::string path;
        const char* says;
    } cases[] = {{(folder_ / "absent.psf").string(), "No such file or directory"},
                 {folder_.string(), "Is a directory"}};
    for (const auto& [path, says] : cases) {
        std::string error;
        EXPECT_FALSE(PsfFont::Load(path, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
}

// A FIFO or a device could hold the program up before its window opens:
// only a regular file is read, even one that a writer would fill with a font.
TEST_F(PsfFontTest, FifoIsNoFont) {
    const std::string path = (folder_ / "font.psf").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // On Linux, opening a FIFO with O_RDWR does not wait for another end, as O_WRONLY would. It
    // also provides the reader that the write below needs.
    const int writer = open(path.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const Bytes font = Psf2(MappedFont());
    ASSERT_EQ(write(writer, font.data(), font.size()), static_cast<ssize_t>(font.size()));
    // A read of the FIFO would wait for more data as long as a writer is open. Closing it after
    // 200 ms gives such a read its end of file, so the test fails instead of hanging.
    std::thread closer([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close(writer);
    });
    std::string error;
    const bool loaded = PsfFont::Load(path, error).has_value();
    // Joined before the checks, since destroying a thread that is still joinable ends the program.
    closer.join();
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

} // namespace
