// The stream WebKit reads a scheme reply's body from.
//
// WebKitGTK reads a reply's stream in pieces of 8 KB and sends each piece to the page's process as
// a message of its own. A message longer than 4 KB with its header does not fit the socket's
// message: each gets a shared memory region of its own, made, filled, sent and unmapped in both
// processes, and the unmapping interrupts every core the processes run on. Pieces a little
// smaller than 4 KB travel in the message itself: a body of 20 MB then reaches the page about
// four times as fast, although it takes twice as many messages.
//
// Even so, a scheme reply is not the fastest way in. The fastest is shared memory: the program
// puts the bytes in a sealed memory file and the page extension maps it as the page's ArrayBuffer
// (page_data.h, shell/shared_bytes.h), one descriptor however large the data; the
// annotation page takes its document so. This stream carries every other reply, and the data of a
// page without the extension. A reply to a page's script message is slower than both: the engine
// turns an ArrayBuffer or typed array in such a reply into an empty object, and a text (the bytes
// in Base64, or two to a character) takes the main thread longer to hand over than these pieces
// take. A 20 MB document in one text reached the page in 0.9 to 1 s; in texts of 2 MB it was
// complete in a newly opened window later than through this stream.
#pragma once

#include <gio/gio.h>

namespace brenlo::shell {

// The most a read of a scheme body answers: short of 4 KB by more than a message's header.
inline constexpr gsize kSchemeReadBytes = 3584;

// A stream of the bytes of `bytes` (it keeps a reference) whose reads, blocking or not, answer at
// most kSchemeReadBytes. Pollable and seekable as a memory stream is. Free with g_object_unref.
GInputStream* scheme_body_stream(GBytes* bytes);

// A stream of the first `length` bytes of the open file `fd` (it takes the descriptor and closes
// it with the stream), read at offsets as they are asked for, at most kSchemeReadBytes at a time:
// the file is never held whole. Reads that would block run on GIO's threads. A file shorter than
// `length` by now fails the read at its end. Free with g_object_unref.
GInputStream* scheme_file_stream(int fd, guint64 length);

}  // namespace brenlo::shell
