#pragma once

// Splitting an archive into N shards (--shard K/N), the same way on every
// machine and whatever the order of the list: an input belongs to the shard
//
//   first 8 bytes of SHA-256 (its path relative to the base, as bytes),
//   read as a big-endian unsigned 64-bit number, modulo N
//
// (the path lexically normal, see BatchInputs.h: "a/b.wav", never
// "./a//b.wav"). In a shell, for a name without a newline:
//
//   printf '%s' "$name" | sha256sum | cut -c1-16   # then the number modulo N
//
// Each input lands in exactly one shard, so the N shards together render
// every input once.

#include <cstdint>
#include <string>

namespace murlane::render
{

/** The number the shard comes from: the first 8 bytes of the key's SHA-256, big-endian. */
std::uint64_t shardHash (const std::string& key);

/** The shard (0 to count - 1) of an input whose path relative to the base is key. */
std::uint32_t shardOf (const std::string& key, std::uint32_t count);

} // namespace murlane::render
