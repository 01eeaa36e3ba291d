#include "SettingsWriter.h"

#include <cstring>

namespace murlane::settings
{

namespace
{
    // The magic number at the start of JUCE's binary XML framing.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    // The characters JUCE's XML writer copies into a value as they are; it
    // writes every other one as an entity or a character reference.
    bool isWrittenAsItIs (juce::uint32 c) noexcept
    {
        static constexpr char punctuation[] = " .,;:-()_+=?!$#@[]/|*%~{}'\\";

        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || (c != 0 && c < 128 && std::strchr (punctuation, static_cast<int> (c)) != nullptr);
    }

    void writeEscaped (juce::MemoryOutputStream& out, const juce::String& value)
    {
        for (auto p = value.getCharPointer();;)
        {
            const auto c = static_cast<juce::uint32> (p.getAndAdvance());

            if (c == 0)
                return;

            if (isWrittenAsItIs (c))
            {
                out.writeByte (static_cast<char> (c));
                continue;
            }

            switch (c)
            {
                case '&': out << "&amp;"; break;
                case '"': out << "&quot;"; break;
                case '>': out << "&gt;"; break;
                case '<': out << "&lt;"; break;
                default: out << "&#" << static_cast<int> (c) << ';'; break; // line breaks too
            }
        }
    }
}

void writeBlock (const juce::String& tagName, const std::vector<std::pair<juce::String, juce::String>>& attributes,
                 juce::MemoryBlock& destination)
{
    {
        juce::MemoryOutputStream out (destination, false);
        out.writeInt (static_cast<int> (binaryXmlMagic));
        out.writeInt (0); // the text's length, written below
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" << tagName;

        for (const auto& [name, value] : attributes)
        {
            out.writeByte (' ');
            out << name;
            out.write ("=\"", 2);
            writeEscaped (out, value);
            out.writeByte ('"');
        }

        out.write ("/>", 2);
        out.writeByte (0);
    }

    // The length of the text: all but the 8 bytes before it and the zero after it.
    constexpr size_t framingBytes = 9;
    const auto length = static_cast<juce::uint32> (destination.getSize() - framingBytes);
    static_cast<juce::uint32*> (destination.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
}

} // namespace murlane::settings
