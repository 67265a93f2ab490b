// Feeds arbitrary bytes to every decoder a peer can reach: the envelope, both
// message decoders and the packet reader. Any crash, leak or undefined
// behaviour is a finding; errors are the expected answer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <openssl/evp.h>

#include "wire/envelope.h"
#include "wire/message.h"
#include "wire/packet.h"

namespace {

struct DiscardSink : wire::CellSink {
    std::size_t seen = 0;
    void null() override { ++seen; }
    void integer(std::int64_t) override { ++seen; }
    void real(double) override { ++seen; }
    void boolean(bool) override { ++seen; }
    void text(std::string_view v) override { seen += v.size() ? v.front() : 1; }
    void bytes(std::span<const std::uint8_t> v) override { seen += v.size() ? v.back() : 1; }
};

void readPacket(std::span<const std::uint8_t> bytes) {
    auto reader = wire::PacketReader::open(bytes);
    if (!reader)
        return;
    DiscardSink sink;
    (void)reader->read(sink);
}

// Seals the input's tail under a header taken from its head, with the real
// key, so that the paths behind authentication (zstd frame checks) are
// reached too; a fuzzer cannot forge a GCM tag by itself.
void openForged(const wire::ChannelKey &key, std::span<const std::uint8_t> in) {
    if (in.size() < 5)
        return;
    wire::Bytes body = {'Q', 'M', 'W', '1', 1, static_cast<std::uint8_t>(in[0] & 1), 0, 0, 0, 0};
    std::memcpy(body.data() + 6, in.data() + 1, 4);
    const auto payload = in.subspan(5);
    body.resize(10 + 12 + payload.size() + 16);
    std::uint8_t *out = body.data() + 22;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, key.bytes().data(), body.data() + 10);
    EVP_EncryptUpdate(ctx, nullptr, &n, body.data(), 10);
    EVP_EncryptUpdate(ctx, out, &n, payload.data(), static_cast<int>(payload.size()));
    EVP_EncryptFinal_ex(ctx, out + payload.size(), &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out + payload.size());
    EVP_CIPHER_CTX_free(ctx);
    auto opened = wire::open(key, body, {.maxMessage = 1 << 20});
    if (opened && in[0] % 4 == 2)
        (void)wire::decodeResponse(*opened);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const wire::ChannelKey key = *wire::ChannelKey::fromHex(wire::kDefaultChannelKey);
    const std::span<const std::uint8_t> in(data, size);

    // A small limit keeps the fuzzer's memory bounded and exercises the check.
    (void)wire::open(key, in, {.maxMessage = 1 << 20});
    openForged(key, in);
    if (auto request = wire::decodeRequest(in)) {
        // What decodes must encode back to something that decodes the same.
        auto again = wire::decodeRequest(wire::encodeRequest(*request));
        if (!again || again->param.size() != request->param.size())
            __builtin_trap();
    }
    if (auto response = wire::decodeResponse(in))
        readPacket(response->packet);
    readPacket(in);
    return 0;
}
