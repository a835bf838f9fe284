// Deflate64 ("enhanced deflate", ZIP method 9), which no system library decodes. It is deflate
// with a 64 KiB window: length code 285 carries 16 extra bits (lengths 3 to 65538) and distance
// codes 30 and 31 reach back up to 65536 bytes.
#pragma once

#include "convert/zip/zip_decoders.h"

namespace brenlo::zip {

// Decodes until the final block ends or the output is full (see decode_zip_data). The whole
// output serves as the window, so it needs no buffer of its own.
Result<void> inflate64(CompressedInput& input, DecodedOutput& output);

}  // namespace brenlo::zip
