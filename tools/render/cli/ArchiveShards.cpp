/*
 * Assigns each key to one of count shards. The number used is the first eight bytes of the key's
 * SHA-256 digest, read big-endian, so the result depends only on the key and count.
 */
#include "ArchiveShards.h"

#include <juce_cryptography/juce_cryptography.h>

namespace murlane::render
{

std::uint64_t shardHash (const std::string& key)
{
    const auto digest = juce::SHA256 (key.data(), key.size()).getRawData();
    const auto* bytes = static_cast<const std::uint8_t*> (digest.getData());
    std::uint64_t number = 0;

    for (int i = 0; i < 8; ++i)
        number = (number << 8) | bytes[i];

    return number;
}

std::uint32_t shardOf (const std::string& key, std::uint32_t count)
{
    // count must not be zero.
    return (std::uint32_t) (shardHash (key) % count);
}

} // namespace murlane::render
