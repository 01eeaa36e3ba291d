/*
    The VST 2 extended interface for the plug-in wrapper: Debian's fst
    definitions, plus the numbers of the few opcodes that fst leaves
    unnumbered (it gives them placeholder values far outside the real range)
    but that the wrapper needs to answer or send.

    Without these, a host's soft-bypass request (opcode 44) and tail-size
    query (opcode 52) would reach the wrapper as unknown opcodes, and the
    wrapper's display-update, I/O-changed and vendor-specific calls would
    reach the host under numbers it does not know.

    Newer wrappers also answer the host's MIDI key-name query (opcode 66),
    which fst knows only by a name of its own and without its record.

    This header is included inside a namespace by its user: it must not
    include anything but the fst header it completes.
*/
#ifndef MURLANE_COMPAT_AEFFECTX_H
#define MURLANE_COMPAT_AEFFECTX_H

#include <pluginterfaces/fst/aeffectx.h>

static constexpr int murlaneEffSetBypass = 44;
static constexpr int murlaneEffGetTailSize = 52;
static constexpr t_fstHostOpcode murlaneAudioMasterIOChanged = (t_fstHostOpcode) 13;
static constexpr t_fstHostOpcode murlaneAudioMasterVendorSpecific = (t_fstHostOpcode) 35;
static constexpr t_fstHostOpcode murlaneAudioMasterUpdateDisplay = (t_fstHostOpcode) 42;

static constexpr int murlaneEffGetMidiKeyName = 66;

/* Names longer than the short labels: 64 bytes with the terminating zero. */
static constexpr int murlaneVstMaxNameLen = 64;

/* The record of the MIDI key-name query: the host fills in the program and
   key, the plug-in writes the key's name (empty for the regular name). */
struct MurlaneMidiKeyName
{
    int thisProgramIndex;
    int thisKeyNumber;
    char keyName[murlaneVstMaxNameLen];
    int reserved;
    int flags;
};

#define effSetBypass murlaneEffSetBypass
#define effGetTailSize murlaneEffGetTailSize
#define audioMasterIOChanged murlaneAudioMasterIOChanged
#define audioMasterVendorSpecific murlaneAudioMasterVendorSpecific
#define audioMasterUpdateDisplay murlaneAudioMasterUpdateDisplay
#define effGetMidiKeyName murlaneEffGetMidiKeyName
#define kVstMaxNameLen murlaneVstMaxNameLen
#define MidiKeyName MurlaneMidiKeyName

#endif
