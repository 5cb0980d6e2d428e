#include "download/IsalCrc32.h"

#include <isa-l/crc.h>

void IsalCrc32::Update(const CryptoPP::byte* input, size_t length) {
    // Chaining: the running value goes back in as the initial CRC, as with zlib's crc32.
    m_crc = crc32_gzip_refl(m_crc, input, length);
}

void IsalCrc32::TruncatedFinal(CryptoPP::byte* digest, size_t size) {
    ThrowIfInvalidTruncatedSize(size);
    for (size_t i = 0; i < size; ++i) {
        digest[i] = static_cast<CryptoPP::byte>(m_crc >> (8 * i));
    }
    m_crc = 0;
}
