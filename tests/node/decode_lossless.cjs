// Decodes a lossless JPEG stream with jpeg-lossless-decoder-js: node decode_lossless.cjs IN OUT writes the
// decoder's output samples to OUT as they come (little-endian 16-bit samples above 8 bits).
'use strict';
const fs = require('fs');
const { Decoder } = require('jpeg-lossless-decoder-js');

const input = fs.readFileSync(process.argv[2]);
const buffer = input.buffer.slice(input.byteOffset, input.byteOffset + input.byteLength);
const output = new Decoder().decompress(buffer);
const bytes = ArrayBuffer.isView(output) ? Buffer.from(output.buffer, output.byteOffset, output.byteLength) : Buffer.from(output);
fs.writeFileSync(process.argv[3], bytes);
