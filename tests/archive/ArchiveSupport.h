// What the archive tests share: small generated recordings written under
// any name (bytes, not text), lists of them, the renderer run with its
// arguments and environment as bytes, and every file below a folder with its
// contents (hidden ones too: that is where temporaries would show).
#pragma once

#include "tools/RenderToolSupport.h"

#include <map>
#include <string>
#include <vector>

namespace murlane::test
{

/** Runs murlane-render; environment entries ("NAME=value", or "-u NAME")
    go to env(1) first. SLURM_CPUS_PER_TASK of the test's own environment is
    always left out. */
RunResult renderArchive (const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                         double timeoutSeconds = 60.0);

/** A short recording (different for each seed; mono for even seeds) at the
    path, with its folders made: FLAC for a .flac name, 16-bit WAV otherwise. */
void writeRecording (const std::string& path, int seed, int frames = 4800);

/** The names, each followed by the separator. */
void writeList (const std::string& path, const std::vector<std::string>& names, char separator = '\n');

/** Every regular file below the folder by its path relative to it, with its bytes. */
std::map<std::string, std::string> filesBelow (const std::string& folder);

/** How two sets of files differ, by name ("" when they are the same, byte for byte). */
std::string differences (const std::map<std::string, std::string>& actual, const std::map<std::string, std::string>& expected);

/** The files below the folder whose names start with ".murlane-render-". */
std::vector<std::string> temporariesBelow (const std::string& folder);

/** A file's bytes ("" when it cannot be read). */
std::string bytesOf (const std::string& path);

/** The inode of a file (0 when it does not exist): a file rendered again is a new one. */
unsigned long inodeOf (const std::string& path);

/** A test with a scratch folder of its own; at() names a path in it. */
class ArchiveTest : public RenderFolderTest
{
public:
    std::string at (const std::string& relative) const { return directory.getFullPathName().toStdString() + "/" + relative; }
};

} // namespace murlane::test
