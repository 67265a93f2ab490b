/*
 * Converts UTF-8 to GBK with iconv, either strictly or with '?' for each character that does not
 * convert, and computes MD5 through OpenSSL's EVP interface. hashBytesMd5 joins the two: the MD5
 * of the lossy GBK bytes, or of the UTF-8 bytes themselves when no GBK converter can be opened.
 */
#include "text_codec.h"

#include <iconv.h>
#include <openssl/evp.h>

#include <cerrno>
#include <memory>

namespace qm {

namespace {

struct IconvCloser {
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Converts with iconv; `lossy` replaces each character that GBK lacks by '?'.
std::optional<std::string> convert(std::string_view utf8, bool lossy) {
    iconv_t raw = iconv_open("GBK", "UTF-8");
    if (raw == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::unique_ptr<void, IconvCloser> cd(raw);

    // GBK output is at most as long as its UTF-8 input, so this buffer leaves ample room.
    std::string out(utf8.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(raw, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1))
            continue;
        // A sequence cut off at the end of the input (EINVAL), or any error in strict mode, gives
        // nullopt.
        if (errno == EILSEQ && lossy) {
            // Skip one UTF-8 sequence and write '?'.
            unsigned char lead = static_cast<unsigned char>(*in);
            // The length comes from the lead byte alone and is clipped to what remains; bytes 80
            // to BF are treated as two-byte leads here.
            size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (len > inLeft)
                len = inLeft;
            in += len;
            inLeft -= len;
            *dst++ = '?';
            --outLeft;
            continue;
        }
        return std::nullopt;
    }
    // Trims the buffer to the bytes actually written.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::optional<std::string> utf8ToGbk(std::string_view utf8) { return convert(utf8, false); }

std::array<std::uint8_t, 16> md5(std::string_view bytes) {
    std::array<std::uint8_t, 16> digest{};
    unsigned int len = 0;
    // The returned length is not used; MD5 always fills the 16 bytes.
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_md5(), nullptr);
    return digest;
}

std::array<std::uint8_t, 16> hashBytesMd5(std::string_view utf8) {
    auto gbk = convert(utf8, true);
    return md5(gbk ? std::string_view(*gbk) : utf8);
}

} // namespace qm
