/*
 * Loads a VST3 binary from its bundle and reads what its factory reports, without creating a
 * plug-in instance: the factory's vendor, URL, email and flags, then the IPluginFactory2
 * information of each class. The steps run in a fixed order: dlopen, look up the three entry
 * points, ModuleEntry, GetPluginFactory, read, release the interfaces, ModuleExit. Each failure
 * stores a message in contents.error and returns whatever was gathered up to that point. The
 * library handle is never closed.
 */
#include "host/Vst3FactoryReader.h"

#include "support/Vst3Bundle.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <algorithm>
#include <iterator>

namespace hosttest
{

Vst3FactoryContents readVst3Factory (const std::string& bundlePath)
{
    using namespace Steinberg;

    Vst3FactoryContents contents;
    const auto binary = murlane::test::vst3BinaryInBundle (bundlePath);

    // Never unloaded: the plug-in's statics may be shared with other hosts in this process.
    auto* handle = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        // dlerror can return null; the binary's path then stands as the message.
        const char* message = dlerror();
        contents.error = "dlopen failed: " + std::string (message != nullptr ? message : binary);
        return contents;
    }

    using ModuleEntryProc = bool (*) (void*);
    using ModuleExitProc = bool (*)();
    using GetFactoryProc = IPluginFactory*(PLUGIN_API*) ();

    auto moduleEntry = reinterpret_cast<ModuleEntryProc> (dlsym (handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ModuleExitProc> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory"));

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
    {
        contents.error = "ModuleEntry, ModuleExit or GetPluginFactory is missing";
        return contents;
    }

    // ModuleEntry gets the handle and must succeed before the factory is used; if it fails,
    // ModuleExit is not called.
    if (! moduleEntry (handle))
    {
        contents.error = "ModuleEntry failed";
        return contents;
    }

    if (auto* factory = getFactory())
    {
        PFactoryInfo factoryInfo;

        // When the factory info cannot be read, its fields keep their defaults and no error is
        // set.
        if (factory->getFactoryInfo (&factoryInfo) == kResultOk)
        {
            contents.vendor = factoryInfo.vendor;
            contents.url = factoryInfo.url;
            contents.email = factoryInfo.email;
            contents.flags = factoryInfo.flags;
        }

        IPluginFactory2* factory2 = nullptr;

        // A successful queryInterface adds a reference, which release below drops; factory's own
        // reference is released separately afterwards.
        if (factory->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)) == kResultOk
            && factory2 != nullptr)
        {
            for (int32 i = 0; i < factory2->countClasses(); ++i)
            {
                PClassInfo2 info;

                // A failed class read stops the loop but keeps the classes already read, alongside
                // the error.
                if (factory2->getClassInfo2 (i, &info) != kResultOk)
                {
                    contents.error = "getClassInfo2 failed for class " + std::to_string (i);
                    break;
                }

                Vst3ClassEntry entry;
                // The class ID is copied byte for byte into the entry's fixed array.
                std::copy (std::begin (info.cid), std::end (info.cid), entry.classId.begin());
                entry.cardinality = info.cardinality;
                entry.category = info.category;
                entry.name = info.name;
                entry.classFlags = info.classFlags;
                entry.subCategories = info.subCategories;
                entry.vendor = info.vendor;
                entry.version = info.version;
                entry.sdkVersion = info.sdkVersion;
                contents.classes.push_back (entry);
            }

            factory2->release();
        }
        else
        {
            contents.error = "the factory does not implement IPluginFactory2";
        }

        factory->release();
    }
    else
    {
        contents.error = "GetPluginFactory returned nothing";
    }

    // ModuleExit runs on every path that got past ModuleEntry, including a null factory and a
    // failed class read.
    moduleExit();
    return contents;
}

} // namespace hosttest
