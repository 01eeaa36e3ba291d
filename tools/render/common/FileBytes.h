#pragma once

// A whole file's bytes, for the small text files the renderer reads (lists of
// inputs, reports): by the name's bytes (see FilePath), or from a stream
// already open (standard input).

#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>

namespace murlane::render
{

/** Reads the stream to its end; on failure the system's reason. */
juce::Result readAllBytes (std::FILE* stream, std::string& bytes);

/** Reads the file; a folder or a file that cannot be read fails with the system's reason. */
juce::Result readFileBytes (const std::string& path, std::string& bytes);

} // namespace murlane::render
