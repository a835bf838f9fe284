// Writes small PDFs for the tests and benchmarks: Letter-size pages of Helvetica text lines, each
// page padded with comment lines in its content stream when a larger file is wanted.

function escapeText(text) {
  return text.replace(/[\\()]/g, (char) => `\\${char}`);
}

// pages: number of pages; lines(page) -> the text lines of a page (1-based); padBytes: bytes of
// padding per page.
export function makePdf({ pages, lines = (page) => [`Page ${page}`], padBytes = 0 }) {
  const objects = [];
  const add = (body) => {
    objects.push(body);
    return objects.length;
  };
  const catalog = add(null);
  const pageTree = add(null);
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const kids = [];
  for (let page = 1; page <= pages; page += 1) {
    const text = lines(page)
      .map((line, index) => `BT /F1 18 Tf 72 ${720 - index * 28} Td (${escapeText(line)}) Tj ET`)
      .join("\n");
    const padding = padBytes > 0 ? `\n${"% padding ".repeat(Math.ceil(padBytes / 10)).slice(0, padBytes)}` : "";
    const stream = `${text}${padding}\n`;
    const content = add(`<< /Length ${Buffer.byteLength(stream, "latin1")} >>\nstream\n${stream}endstream`);
    kids.push(add(`<< /Type /Page /Parent ${pageTree} 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R >>`));
  }
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${pageTree} 0 R >>`;
  objects[pageTree - 1] = `<< /Type /Pages /Kids [${kids.map((kid) => `${kid} 0 R`).join(" ")}] /Count ${pages} >>`;

  const parts = ["%PDF-1.4\n"];
  let offset = Buffer.byteLength(parts[0], "latin1");
  const offsets = [];
  objects.forEach((body, index) => {
    const text = `${index + 1} 0 obj\n${body}\nendobj\n`;
    offsets.push(offset);
    parts.push(text);
    offset += Buffer.byteLength(text, "latin1");
  });
  const xref = [`xref\n0 ${objects.length + 1}\n`, "0000000000 65535 f \n", ...offsets.map((at) => `${String(at).padStart(10, "0")} 00000 n \n`)].join("");
  parts.push(xref, `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${offset}\n%%EOF\n`);
  return Buffer.from(parts.join(""), "latin1");
}
