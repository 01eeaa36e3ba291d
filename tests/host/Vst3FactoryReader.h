// Reads a built VST3 plug-in's factory the way a host scans it: dlopen the
// binary inside the bundle, ModuleEntry, GetPluginFactory, IPluginFactory2.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hosttest
{

struct Vst3ClassEntry
{
    std::array<std::uint8_t, 16> classId {};
    std::int32_t cardinality = 0;
    std::string category, name;
    std::uint32_t classFlags = 0;
    std::string subCategories, vendor, version, sdkVersion;
};

struct Vst3FactoryContents
{
    std::string error; // empty when the factory was read
    std::string vendor, url, email;
    std::int32_t flags = 0;
    std::vector<Vst3ClassEntry> classes;

    const Vst3ClassEntry* findCategory (const std::string& category) const
    {
        for (auto& entry : classes)
            if (entry.category == category)
                return &entry;

        return nullptr;
    }
};

/** Loads the bundle's binary (it stays loaded) and reads its factory. */
Vst3FactoryContents readVst3Factory (const std::string& bundlePath);

} // namespace hosttest
