/*
 * Builds the path of the shared library inside a Linux VST3 bundle.
 */
#pragma once

#include <string>

namespace murlane::test
{

/** The binary inside a Linux VST3 bundle: <bundle>/Contents/<arch>-linux/<name>.so */
inline std::string vst3BinaryInBundle (const std::string& bundlePath)
{
#if defined(__aarch64__)
    const std::string architecture = "aarch64-linux";
#else
    const std::string architecture = "x86_64-linux";
#endif
    auto name = bundlePath.substr (bundlePath.find_last_of ('/') + 1);
    // A name without ".vst3" stays whole, because rfind then returns npos and substr keeps
    // everything.
    name = name.substr (0, name.rfind (".vst3"));
    return bundlePath + "/Contents/" + architecture + "/" + name + ".so";
}

} // namespace murlane::test
