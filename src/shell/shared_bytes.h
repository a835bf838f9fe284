// The page extension: a module the web engine loads into each of the program's web processes,
// through which the program hands its own pages bytes in shared memory. A scheme reply crosses
// into the page in thousands of small messages, and a reply to a script message only as text; a
// memory file crosses as one descriptor, however large, and the page's process reads it directly.
//
// The program finds the module in the folder kPageExtensionFolder beside its executable and gives
// that folder to the engine before it makes the first web view.
//
// What the program and the module agree on:
// - The program sends a page the message kSharedBytesMessage with the parameters "(tt)"
//   (the page's request number, the length in bytes) and one descriptor: a read-only descriptor
//   of a memory file of exactly that length, sealed against shrinking, growing and writing
//   (platform/sealed_memory.h). It may be the very file the program keeps the data in (a window's
//   document, downloaded into it), which the program then no longer copies.
// - In a page whose main frame is on the application's origin, and in no other page or frame,
//   the module defines the global kSharedBytesGlobal before the page's scripts run: a sealed
//   object whose one property, "receive", the page sets to a function. On the message the module
//   maps the memory file (privately, read-only) and calls receive(request, buffer) in the main
//   frame: `buffer` is a new ArrayBuffer of the file's bytes that the page may transfer to a
//   worker, or null when the file is not as described (another size, missing seals, no
//   descriptor) or the page cannot hold that much. A message that reaches a page on any other
//   origin is dropped unread.
//   The bytes are copied twice within the web process, the engine's due: it keeps every array
//   buffer's memory in a region of its own and ends the process rather than make an array buffer
//   over memory outside it (a mapping), and a buffer written through its C interface stays pinned,
//   so that the page could not transfer it.
#pragma once

namespace brenlo::page_extension {

inline constexpr const char* kPageExtensionFolder = "page-extensions";
inline constexpr const char* kSharedBytesMessage = "brenlo.shared-bytes";
inline constexpr const char* kSharedBytesParameters = "(tt)";
inline constexpr const char* kSharedBytesGlobal = "__BRENLO_SHARED_BYTES__";

}  // namespace brenlo::page_extension
