#pragma once

// For each function, the inputs whose exact results came closest to a
// rounding boundary (a point halfway between two floats) in the full run of
// murlane-mathcheck, closest first; the CI subset checks them and their
// neighbours. Renew with: murlane-mathcheck --full --boundaries FILE.

#include <cstdint>
#include <vector>

namespace mathcheck::boundaryInputs
{
inline const std::vector<std::uint32_t> atan { 0x3d8d6b23u, 0x3ad637fau, 0x3b7c1bc9u, 0x4c700518u, 0x40357f1du, 0x4c700517u, 0x3a27ba3bu, 0x3aac434bu, 0x3ee06db1u, 0x48b90f72u, 0x4a2367a3u, 0x4c700519u };
inline const std::vector<std::uint32_t> sin { 0x4371ade3u, 0x3ef3830fu, 0x3dcf5597u, 0x42d44528u, 0x3d0650eau, 0x3a1285ffu, 0x401f2100u, 0x3ef32001u, 0x3fa0fa4eu, 0x3a852018u, 0x4384f128u, 0x439774afu };
inline const std::vector<std::uint32_t> cos { 0x3c107fe6u, 0x39800000u, 0x424790ceu, 0x3a544395u, 0x42378db8u, 0x3a0f1bbdu, 0x3e5fa70eu, 0x4010a4bfu, 0x3fdb3c0eu, 0x3faa2672u, 0x4475404cu, 0x3b434e12u };
inline const std::vector<std::uint32_t> exp10 { 0xbac4c65cu, 0x417d7f60u, 0xb326c4e3u, 0xbf230886u, 0x35b1311fu, 0xb25e5bd9u, 0xb7d171cdu, 0xbaac4a50u, 0x34d07615u, 0x32de5bd8u, 0x3772c43eu, 0xbd6181f7u };
inline const std::vector<std::uint32_t> sinh { 0x3a1285ffu, 0x3b36aa1fu, 0x3f7df258u, 0x3d09c4d8u, 0x3f99144cu, 0x4288942bu, 0x3e9eafacu, 0x41cbf87bu, 0x39e89768u, 0x3fcb2f73u, 0x3c46f746u, 0x3e9e10e9u };
} // namespace mathcheck::boundaryInputs
