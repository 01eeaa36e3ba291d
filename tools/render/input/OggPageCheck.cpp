/*
 * Walks an Ogg stream page by page through libogg's sync state, reading 64 kB more only when
 * libogg needs more bytes. It stops at the first skipped bytes, sequence gap or failed read, and
 * states why in the result's refusal. A clean end inside a page gives a note instead. The first
 * page's body tells whether the stream carries FLAC. The offset counts the bytes of whole pages
 * accepted so far, so each message names where the bad page starts.
 */
#include "OggPageCheck.h"

#include <ogg/ogg.h>

#include <cstring>
#include <map>

namespace murlane::render
{

namespace
{

    constexpr int bytesPerRead = 1 << 16;

    /** libogg's sync state, released on every way out. */
    struct OggSync
    {
        ogg_sync_state state {};

        OggSync() { ogg_sync_init (&state); }
        ~OggSync() { ogg_sync_clear (&state); }
    };

    bool startsWithCapturePattern (juce::InputStream& stream, juce::int64 offset)
    {
        char magic[4] = {};
        // This is false when the seek fails, when fewer than four bytes are read, or when the
        // bytes differ.
        return stream.setPosition (offset) && stream.read (magic, 4) == 4 && std::memcmp (magic, "OggS", 4) == 0;
    }

} // namespace

bool startsWithOggPage (juce::InputStream& stream)
{
    return startsWithCapturePattern (stream, 0);
}

OggPageCheck checkOggPages (juce::InputStream& stream)
{
    OggPageCheck result;
    OggSync sync;
    std::map<long, long> nextSequence; // per logical stream
    juce::int64 offset = 0;            // where the next page starts
    bool firstPage = true;

    if (! stream.setPosition (0))
        return { "cannot read its Ogg pages", {}, false };

    for (;;)
    {
        ogg_page page;
        // libogg's return is positive for a whole page of that many bytes, negative for that many
        // bytes skipped, and zero when it needs more data.
        const auto seek = ogg_sync_pageseek (&sync.state, &page);

        if (seek < 0)
        {
            // libogg skips what is not a page: bytes that are no page at all,
            // or a page (it starts like one) whose checksum fails.
            result.refusal = startsWithCapturePattern (stream, offset)
                ? "it is damaged: the Ogg page at byte " + juce::String (offset) + " fails its checksum"
                : "it is damaged: byte " + juce::String (offset) + " should start an Ogg page but does not";
            break;
        }

        if (seek > 0)
        {
            const auto serial = ogg_page_serialno (&page);
            const auto sequence = ogg_page_pageno (&page);

            // A serial's first page sets what is due, and each later page must carry the next
            // number. For example, pages 0, 1, 3 of one serial are refused at page 3, where 2 was
            // due.
            if (const auto expected = nextSequence.find (serial); expected != nextSequence.end() && expected->second != sequence)
            {
                result.refusal = "it is damaged: the Ogg page at byte " + juce::String (offset) + " is number "
                    + juce::String (sequence) + " where " + juce::String (expected->second)
                    + " was due (pages are missing or out of order)";
                break;
            }

            if (firstPage)
                result.carriesFlac = page.body_len >= 5 && std::memcmp (page.body, "\x7f"
                                                                                   "FLAC",
                                                                        5)
                        == 0;

            firstPage = false;
            nextSequence[serial] = sequence + 1;
            // The offset moves past the accepted page, so it marks where the next page starts.
            offset += seek;
            continue;
        }

        // libogg needs more bytes for the page at the offset.
        auto* buffer = ogg_sync_buffer (&sync.state, bytesPerRead);
        const auto got = buffer != nullptr ? stream.read (buffer, bytesPerRead) : -1;

        if (got < 0)
        {
            result.refusal = "cannot read its Ogg page at byte " + juce::String (offset);
            break;
        }

        if (got == 0)
        {
            // A zero read with bytes left past the offset means a partial page remains; at exactly
            // the end, the file was whole.
            if (offset < stream.getTotalLength())
                result.note = "it ends inside an Ogg page (it was cut short at byte " + juce::String (stream.getTotalLength())
                    + "); the audio of the whole pages before is rendered";
            break;
        }

        ogg_sync_wrote (&sync.state, (long) got);
    }

    return result;
}

} // namespace murlane::render
