// Reads the pixels of a PNG as canvases write them (8 bits per channel, grey or colour, with or
// without alpha, not interlaced), so that a test can look at what an exported picture shows.
import { inflateSync } from "node:zlib";

const CHANNELS = { 0: 1, 2: 3, 4: 2, 6: 4 };

// Undoes one scanline's filter in place, given the line above (unfiltered) or null.
function unfilter(type, line, above, bpp) {
  for (let i = 0; i < line.length; i++) {
    const left = i >= bpp ? line[i - bpp] : 0;
    const up = above ? above[i] : 0;
    const upLeft = above && i >= bpp ? above[i - bpp] : 0;
    let predictor = 0;
    if (type === 1) predictor = left;
    else if (type === 2) predictor = up;
    else if (type === 3) predictor = (left + up) >> 1;
    else if (type === 4) {
      const estimate = left + up - upLeft;
      const [a, b, c] = [Math.abs(estimate - left), Math.abs(estimate - up), Math.abs(estimate - upLeft)];
      predictor = a <= b && a <= c ? left : b <= c ? up : upLeft;
    }
    line[i] = (line[i] + predictor) & 0xff;
  }
}

/** The picture's size and its pixels: `rgba(x, y)` answers [r, g, b, a]. */
export function decodePng(bytes) {
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  const [depth, colourType, interlace] = [bytes[24], bytes[25], bytes[28]];
  const channels = CHANNELS[colourType];
  if (depth !== 8 || channels === undefined || interlace !== 0) throw new Error(`unsupported PNG: depth ${depth}, colour type ${colourType}, interlace ${interlace}`);
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    if (bytes.toString("latin1", at + 4, at + 8) === "IDAT") data.push(bytes.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    unfilter(raw[y * (stride + 1)], line, y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : null, channels);
    line.copy(pixels, y * stride);
  }
  const rgba = (x, y) => {
    const at = y * stride + x * channels;
    const value = [...pixels.subarray(at, at + channels)];
    if (channels <= 2) return [value[0], value[0], value[0], channels === 2 ? value[1] : 255];
    return channels === 3 ? [...value, 255] : value;
  };
  return { width, height, rgba };
}
