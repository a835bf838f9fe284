// A link worker: draws a band of the picture of the graph's links each time the page asks, and
// answers the picture. The page asks again only once it has the answer, so every request gets
// one: a band that could not be made into a bitmap is answered without a picture.
import { LinkRaster } from "./linkRaster";
import { groupLinks, paintLinks, pictureSize, type LinkFrame, type LinkGroup, type LinkRequest } from "./linkPainter";

let raster: LinkRaster | null = null;
let ends: Uint32Array = new Uint32Array(0);
let groups: LinkGroup[] = [];

async function handle(request: LinkRequest): Promise<void> {
  switch (request.type) {
    case "data":
      ends = request.ends;
      groups = groupLinks(request.style);
      return;
    case "style":
      groups = groupLinks(request.style);
      return;
    case "draw": {
      const { sequence, positions, view, band } = request;
      const { width } = pictureSize(view);
      if (raster?.width !== width || raster.height !== band.height) raster = new LinkRaster(width, band.height);
      const pixels = paintLinks(raster, positions, ends, groups, view, band);
      const bitmap = await createImageBitmap(new ImageData(pixels, width, band.height)).catch(() => null);
      const frame: LinkFrame = { sequence, picture: bitmap && { bitmap, view, band } };
      postMessage(frame, { transfer: bitmap ? [bitmap] : [] });
      return;
    }
  }
}

addEventListener("message", (event: MessageEvent<LinkRequest>) => void handle(event.data));
