#pragma once

// A check of an Ogg file's pages before it is decoded. The decoders skip a
// page whose checksum fails, or bytes between pages, and carry on without a
// word, so a damaged Ogg Vorbis or Opus file would lose audio silently. Here
// libogg reads every page once: none may be skipped, and the page sequence
// numbers of each logical stream must follow on without a gap.

#include <juce_core/juce_core.h>

namespace murlane::render
{

struct OggPageCheck
{
    /** Why the file must not be decoded; empty when its pages are whole. */
    juce::String refusal;

    /** Set when the file ends inside a page: it was cut short. */
    juce::String note;

    /** The first page starts a FLAC stream (Ogg FLAC). */
    bool carriesFlac = false;
};

/** True when the stream starts with an Ogg page. */
bool startsWithOggPage (juce::InputStream& stream);

OggPageCheck checkOggPages (juce::InputStream& stream);

} // namespace murlane::render
