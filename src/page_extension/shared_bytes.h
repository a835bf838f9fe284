// The page extension: a module the web engine loads into each of the program's web processes,
// through which the program hands its own pages bytes in shared memory. A scheme reply or a
// reply to a script message crosses into the page in small messages or as text; a memory file
// crosses as one descriptor, and the page's ArrayBuffer is a mapping of it, so the bytes are never
// copied on the way.
//
// The program finds the module in the folder kPageExtensionFolder beside its executable and gives
// that folder to the engine before it makes the first web view.
//
// What the program and the module agree on:
// - The program sends a page the message kSharedBytesMessage with the parameters "(tt)"
//   (the page's request number, the length in bytes) and one descriptor: a memory file of exactly
//   that length, sealed against shrinking, growing and writing (platform/sealed_memory.h).
// - In a page whose main frame is on the application's origin, and in no other page or frame,
//   the module defines the global kSharedBytesGlobal before the page's scripts run: a sealed
//   object whose one property, "receive", the page sets to a function. On the message it calls
//   receive(request, buffer) in the main frame: `buffer` is an ArrayBuffer over a private mapping
//   of the memory file (writes to it stay in the page; unmapped when the buffer is collected), or
//   null when the file is not as described (another size, missing seals, no descriptor). A
//   message that reaches a page on any other origin is dropped unread.
#pragma once

namespace brenlo::page_extension {

inline constexpr const char* kPageExtensionFolder = "page-extensions";
inline constexpr const char* kSharedBytesMessage = "brenlo.shared-bytes";
inline constexpr const char* kSharedBytesParameters = "(tt)";
inline constexpr const char* kSharedBytesGlobal = "__BRENLO_SHARED_BYTES__";

}  // namespace brenlo::page_extension
