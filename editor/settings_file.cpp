#include "editor/settings_file.h"

#include <algorithm>

#include "editor/program_end.h"
#include "editor/register_model.h"
#include "editor/settings_format.h"
#include "pc/pc.h"

namespace {

constexpr std::size_t UsedCellCount = GlobalRowCount * BitCount + VoiceCount * GroupCount * BitCount;
constexpr uint16_t ReadChunkBytes = 32768;
constexpr const char* PastEnd = "Input past end of file";

// What a report says for each DOS error of the file services. A locked file
// and a write-protected disk both refuse the program's access outright;
// an error DOS has no message for is a device failure.
const char* ErrorMessage(DosError error) {
    switch (error) {
    case DosError::FileNotFound: return "File not found";
    case DosError::AccessDenied: return "Path/File access error";
    case DosError::LockViolation:
    case DosError::WriteProtected: return "Permission denied";
    case DosError::TooManyOpenFiles: return "Too many files";
    case DosError::InsufficientSpace: return "Disk full";
    case DosError::DriveNotReady: return "Disk not ready";
    case DosError::UnknownMedia: return "Disk-media error";
    default: return "Device I/O error";
    }
}

// The used cells in file order: global rows 01..BD, then voices 1..18 group
// by group, every row from D7 to D0.
template <typename Visit>
void ForEachUsedCell(Visit visit) {
    for (int r = 1; r <= GlobalRowCount; ++r) {
        for (int b = 1; b <= BitCount; ++b) visit(GlobalCells[r][b]);
    }
    for (int v = 1; v <= VoiceCount; ++v) {
        for (int g = 1; g <= GroupCount; ++g) {
            for (int b = 1; b <= BitCount; ++b) visit(VoiceCells[v][g][b]);
        }
    }
}

} // namespace

void LoadSettings() {
    DosServices& dos = ThePc().dos;
    const auto opened = dos.Function3DOpenForReading(SettingsFileName);
    if (opened.error != DosError::None) ReportRunTimeError(ErrorMessage(opened.error));

    // Read a chunk at a time, and no further than the 1,200th item.
    const SettingsSource source = [&dos, &opened](char* buffer, std::size_t size) -> std::size_t {
        const auto read = dos.Function3FRead(opened.value, reinterpret_cast<uint8_t*>(buffer),
                                             static_cast<uint16_t>(std::min<std::size_t>(size, ReadChunkBytes)));
        if (read.error != DosError::None) ReportRunTimeError(ErrorMessage(read.error));
        return read.value;
    };
    const auto items = ReadSettingsItems(source, UsedCellCount);
    if (!items) ReportRunTimeError(PastEnd);
    const DosError closed = dos.Function3EClose(opened.value);
    if (closed != DosError::None) ReportRunTimeError(ErrorMessage(closed));

    auto item = items->begin();
    ForEachUsedCell([&item](Cell& cell) { cell = *item++; });
}

void SaveSettings() {
    std::string text;
    text.reserve(UsedCellCount * SettingsLineBytes);
    ForEachUsedCell([&text](const Cell& cell) { text += SettingsLine(cell.Character()); });

    DosServices& dos = ThePc().dos;
    const auto created = dos.Function3CCreate(SettingsFileName);
    if (created.error != DosError::None) ReportRunTimeError(ErrorMessage(created.error));
    const auto written = dos.Function40Write(created.value, reinterpret_cast<const uint8_t*>(text.data()),
                                             static_cast<uint16_t>(text.size()));
    if (written.error != DosError::None) ReportRunTimeError(ErrorMessage(written.error));
    if (written.value != text.size()) ReportRunTimeError(ErrorMessage(DosError::InsufficientSpace));
    // The new file takes the old one's place only when it is closed complete.
    const DosError closed = dos.Function3EClose(created.value);
    if (closed != DosError::None) ReportRunTimeError(ErrorMessage(closed));
}
