// The compound file around the Workbook stream: header, the stream's sectors, one directory
// sector, the FAT, and DIFAT sectors when the FAT outgrows the 109 places in the header.

#include "data/XlsCompoundFile.h"

namespace xls {

namespace {

// These are the FAT's special entries: a free sector, the end of a chain, a sector holding the
// FAT, and a sector holding the DIFAT.
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;

// Writes one 128-byte entry: the 64-byte UTF-16 name field with terminator, the name length, type,
// colour, no siblings, the child, a zero CLSID, state and times, the start sector, and the size
// with a zero high word.
void dirEntry(Bytes &d, const QString &name, std::uint8_t type, std::uint32_t child,
              std::uint32_t start, std::uint32_t size)
{
    const std::size_t at = d.size();
    if (!name.isEmpty()) {
        d.utf16(name);
        d.u16(0);
    }
    d.zeros(64 - (d.size() - at));
    // The length counts the terminator in bytes: "Root Entry" gives (10+1)*2 = 22.
    d.u16(name.isEmpty() ? 0 : std::uint16_t((name.size() + 1) * 2));
    d.u8(type);
    d.u8(name.isEmpty() ? 0 : 1);
    d.u32(kFree);
    d.u32(kFree);
    d.u32(child);
    d.zeros(16 + 4 + 8 + 8);
    d.u32(start);
    d.u32(size);
    d.u32(0);
}

} // namespace

// Stream sectors, one directory sector, FAT sectors, then DIFAT sectors when more than 109
// FAT sectors are needed (streams past roughly 7 MB).
Bytes compoundFile(const Bytes &stream)
{
    const std::uint32_t streamSectors = std::uint32_t(stream.size() / 512);
    std::uint32_t fat = 1, difat = 0;
    // The FAT must also map its own sectors and the DIFAT sectors, so the counts are iterated
    // until stable. One FAT sector holds 128 entries. Example: 1000 stream sectors give a total of
    // 1002, which needs 8 FAT sectors; the new total of 1009 still needs 8.
    for (;;) {
        const std::uint32_t total = streamSectors + 1 + fat + difat;
        const std::uint32_t needFat = (total + 127) / 128;
        const std::uint32_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = needFat;
        difat = needDifat;
    }
    // The layout is the stream from sector 0, then the directory sector, then the FAT sectors,
    // then the DIFAT sectors.
    const std::uint32_t dirSector = streamSectors;
    const std::uint32_t firstFat = dirSector + 1;
    const std::uint32_t firstDifat = firstFat + fat;

    Bytes out;
    const std::uint8_t sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (auto c : sig)
        out.u8(c);
    out.zeros(16);
    // The version 3 header: minor 0x3E, major 3, byte order FFFE, 512-byte sectors (shift 9),
    // 64-byte mini sectors, zero directory-sector count, and a 4096-byte mini-stream cutoff.
    out.u16(0x003E);
    out.u16(0x0003);
    out.u16(0xFFFE);
    out.u16(9);
    out.u16(6);
    out.zeros(6);
    out.u32(0);
    out.u32(fat);
    out.u32(dirSector);
    out.u32(0);
    out.u32(4096);
    out.u32(kEnd);
    out.u32(0);
    out.u32(difat ? firstDifat : kEnd);
    out.u32(difat);
    for (std::uint32_t i = 0; i < 109; ++i)
        out.u32(i < fat ? firstFat + i : kFree);

    out.append(stream);

    Bytes dir;
    // The root's child is entry 1, the Workbook. The root has no mini stream, hence kEnd and size
    // 0. The two empty entries fill the 512-byte directory sector (4 × 128).
    dirEntry(dir, QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    dirEntry(dir, QStringLiteral("Workbook"), 2, kFree, 0, std::uint32_t(stream.size()));
    dirEntry(dir, {}, 0, kFree, 0, 0);
    dirEntry(dir, {}, 0, kFree, 0, 0);
    out.append(dir);

    Bytes fatBytes;
    // Stream sectors are chained in order, and the last one ends the chain.
    for (std::uint32_t s = 0; s < streamSectors; ++s)
        fatBytes.u32(s + 1 < streamSectors ? s + 1 : kEnd);
    fatBytes.u32(kEnd); // directory
    for (std::uint32_t i = 0; i < fat; ++i)
        fatBytes.u32(kFatSect);
    for (std::uint32_t i = 0; i < difat; ++i)
        fatBytes.u32(kDifSect);
    // The FAT is padded with free entries to whole sectors.
    while (fatBytes.size() < std::size_t(fat) * 512)
        fatBytes.u32(kFree);
    out.append(fatBytes);

    for (std::uint32_t d = 0; d < difat; ++d) {
        // Each DIFAT sector continues the FAT list after the header's 109 places with 127 entries.
        // Its last word chains to the next DIFAT sector, or ends the chain.
        for (std::uint32_t k = 0; k < 127; ++k) {
            const std::uint32_t idx = 109 + d * 127 + k;
            out.u32(idx < fat ? firstFat + idx : kFree);
        }
        out.u32(d + 1 < difat ? firstDifat + d + 1 : kEnd);
    }
    return out;
}

} // namespace xls
