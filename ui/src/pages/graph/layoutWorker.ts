// The layout worker: ticks the graph's force simulation off the page's thread and posts every
// node's position after each tick, so that the page draws while the simulation computes. Like the
// canvas library's own loop it ticks at most once a display frame, and stops once the simulation
// has cooled, or at the latest 15 seconds after it was last heated up (new data, new forces, a
// drag); its last frame says so.
import { LayoutSimulation, type LayoutFrame, type LayoutRequest } from "./layoutSimulation";

const FRAME_MS = 1000 / 60;
const COOL_DOWN_MS = 15000;

let simulation: LayoutSimulation | null = null;
let generation = 0;
let heatedAt = 0;
let timer: ReturnType<typeof setTimeout> | null = null;

function step(): void {
  timer = null;
  if (!simulation) return;
  const began = performance.now();
  simulation.tick();
  const rested = simulation.cooled() || began - heatedAt > COOL_DOWN_MS;
  const frame: LayoutFrame = { generation, positions: simulation.positions(), rested };
  postMessage(frame, { transfer: [frame.positions.buffer] });
  if (!rested) timer = setTimeout(step, Math.max(0, FRAME_MS - (performance.now() - began)));
}

function heat(): void {
  heatedAt = performance.now();
  timer ??= setTimeout(step, 0);
}

function handle(request: LayoutRequest): void {
  switch (request.type) {
    case "data":
      simulation = new LayoutSimulation(request);
      generation = request.generation;
      return heat();
    case "forces":
      simulation?.setForces(request.forces);
      return heat();
    case "radii":
      return simulation?.setRadii(request.radii);
    case "pin":
      simulation?.pin(request.index, request.x, request.y, request.dragging);
      return heat();
  }
}

addEventListener("message", (event: MessageEvent<LayoutRequest>) => handle(event.data));
