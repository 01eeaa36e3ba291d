#pragma once

// The renderer's --help and --version texts. The manual page is made from
// --help by help2man: the "Usage:" lines first, prose paragraphs, then
// "Options:" with every option, "Exit status:" and "Examples:".

#include <cstdio>

namespace murlane::render
{

void printUsage (std::FILE* stream);

/** "murlane-render 1.0.0" */
void printVersion (std::FILE* stream);

} // namespace murlane::render
