#pragma once

// The File Manager calls the program makes: a reference to an item made from
// its URL, and the move of a referenced item to the Trash (the freedesktop
// Trash of the item's volume).

#include "MacTypes.h"
#include "ObjcRuntime.h"

#include <cstdint>

using OptionBits = std::uint32_t;

// A reference to an existing file or folder. Opaque: only the calls below
// read it. A reference stays bound to the item it was made for: when another
// item takes that place, the reference no longer finds it.
struct FSRef
{
    std::uint8_t hidden[80];
};
static_assert(sizeof(FSRef) == 80);

inline constexpr OptionBits kFSFileOperationDefaultOptions = 0x00;
inline constexpr OptionBits kFSFileOperationDoNotMoveAcrossVolumes = 0x04;
inline constexpr OptionBits kFSFileOperationSkipPreflight = 0x08;

inline constexpr OSErr fnfErr = -43;
inline constexpr OSErr permErr = -54;
inline constexpr OSErr errFSBadFSRef = -1401;

// Fills ref for the item of a "file://" URL (an NSURL) when the item exists;
// a symbolic link is referenced itself. false, and ref untouched, otherwise.
[[nodiscard]] bool CFURLGetFSRef(const id &url, FSRef *ref);

// Moves the referenced item into its volume's Trash. The Trash never lies on
// another volume, so kFSFileOperationDoNotMoveAcrossVolumes always holds;
// there is no preflight to skip. target, when given, is cleared: the item's
// new place is not tracked. Results: noErr moved; -120 the volume has no
// Trash; fnfErr the item is no longer where it was referenced; -54 no
// permission; errFSBadFSRef a reference this call did not make; another
// nonzero code for any other failure.
[[nodiscard]] OSStatus FSMoveObjectToTrashSync(const FSRef *source, FSRef *target, OptionBits options);
