/*
    Bank-file record of the VST 2 program/bank format, as far as the VST3
    wrapper's VST2-compatible state header needs it.

    All multi-byte fields are stored big-endian in files; the record itself
    holds them as written. Layout (byte offsets):

        0   chunkMagic      "CcnK"
        4   byteSize        size of the rest of the bank
        8   fxMagic         "FBCh" for an opaque chunk bank
       12   version
       16   fxID            the plug-in's unique ID
       20   fxVersion       the plug-in's version
       24   numPrograms
       28   currentProgram
       32   future          reserved, zero
      156   content.data.size
      160   content.data.chunk  the opaque chunk

    This header is included inside a namespace by its user: it must not
    include other headers.
*/
#ifndef MURLANE_COMPAT_VSTFXSTORE_H
#define MURLANE_COMPAT_VSTFXSTORE_H

struct fxBank
{
    int chunkMagic;
    int byteSize;
    int fxMagic;
    int version;
    int fxID;
    int fxVersion;
    int numPrograms;
    int currentProgram;
    char future[124];

    union
    {
        struct
        {
            int size;
            char chunk[1];
        } data;
    } content;
};

#endif
