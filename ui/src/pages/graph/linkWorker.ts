// A link worker: draws a band of the picture of the graph's links and nodes each time the page
// asks, in the order asked, and answers its pixels; the page hands them back to be drawn into again.
import { LinkRaster } from "./linkRaster";
import { groupLinks, nodePaintOf, paintGraph, pictureSize, type LinkFrame, type LinkGroup, type LinkRequest, type NodePaint } from "./linkPainter";

let raster: LinkRaster | null = null;
let ends: Uint32Array = new Uint32Array(0);
let groups: LinkGroup[] = [];
let nodes: NodePaint = nodePaintOf({ colors: [], colorOf: new Uint8Array(0), radii: new Float32Array(0) });

function handle(request: LinkRequest): void {
  switch (request.type) {
    case "data":
      ends = request.ends;
      groups = groupLinks(request.style.links);
      nodes = nodePaintOf(request.style.nodes);
      return;
    case "style":
      groups = groupLinks(request.style.links);
      nodes = nodePaintOf(request.style.nodes);
      return;
    case "draw": {
      const { sequence, positions, view, band } = request;
      const { width } = pictureSize(view);
      if (raster?.width !== width || raster.height !== band.height) raster = new LinkRaster(width, band.height);
      const size = width * band.height * 4;
      const pixels = request.pixels?.length === size ? request.pixels : new Uint8ClampedArray(size);
      paintGraph(raster, pixels, positions, ends, groups, nodes, view, band);
      const frame: LinkFrame = { sequence, pixels };
      postMessage(frame, { transfer: [pixels.buffer] });
      return;
    }
  }
}

addEventListener("message", (event: MessageEvent<LinkRequest>) => handle(event.data));
