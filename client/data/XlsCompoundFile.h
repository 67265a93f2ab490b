#pragma once
// The little-endian byte buffer the .xls writer builds records in, and the compound file
// (OLE2, version 3) that wraps the finished Workbook stream. Private to the writer.

#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

namespace xls {

class Bytes {
public:
    void u8(std::uint8_t v) { m_b.push_back(v); }
    void u16(std::uint16_t v) { u8(v & 0xFF); u8(v >> 8); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(std::uint32_t(bits));
        u32(std::uint32_t(bits >> 32));
    }
    void utf16(const QString &s)
    {
        for (QChar c : s)
            u16(c.unicode());
    }
    void zeros(std::size_t n) { m_b.insert(m_b.end(), n, 0); }
    void fill(std::size_t n, std::uint8_t v) { m_b.insert(m_b.end(), n, v); }
    void append(const Bytes &o) { m_b.insert(m_b.end(), o.m_b.begin(), o.m_b.end()); }
    void put32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_b[at + i] = std::uint8_t(v >> (8 * i));
    }
    std::size_t size() const { return m_b.size(); }
    const std::vector<std::uint8_t> &data() const { return m_b; }

private:
    std::vector<std::uint8_t> m_b;
};

// The compound file holding `stream` as its one stream "Workbook". The stream's size must be
// a multiple of 512 and at least 4096 bytes, so that it lives in normal sectors.
Bytes compoundFile(const Bytes &stream);

} // namespace xls
