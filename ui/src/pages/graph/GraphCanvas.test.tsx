import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { GraphData, GraphNode } from "./graphData";
import { defaultGraphOptions, type GraphAppearance } from "./graphOptions";
import type { LayoutFrame, LayoutRequest } from "./layoutSimulation";
import type { LinkFrame, LinkRequest } from "./linkPainter";


// jsdom has no canvas: the contexts asked for are recorded, and the one given only keeps, for
// each canvas, the first byte of the pixels last put on it (the link workers' answers).
const contextRequests: unknown[][] = [];
const shownOn = new Map<HTMLCanvasElement, number>();

// The canvas library needs a real 2D context, which jsdom lacks: a stand-in records what the
// component configures, so the test can call the accessors as the library would.
const instances: FakeGraph[] = [];
class FakeGraph {
  config = new Map<string, unknown>();
  forces = new Map<string, unknown>([
    ["charge", chainable()],
    ["link", chainable()],
    ["center", chainable()],
  ]);
  destroyed = false;
  /** Times the library was asked for another frame. */
  redraws = 0;
  /** The context options the library's canvases were made with. */
  contextOptions: unknown;
  constructor() {
    // As the library does while it is built.
    document.createElement("canvas").getContext("2d");
    this.contextOptions = contextRequests.at(-1)?.[1];
    const proxy: FakeGraph = new Proxy(this, {
      get: (target, name: string) =>
        name in target
          ? target[name as keyof FakeGraph]
          : (...args: unknown[]) => {
              if (args.length === 0) return target.config.get(name);
              target.config.set(name, args[0]);
              return proxy;
            },
    });
    instances.push(proxy);
    return proxy;
  }
  d3Force(name: string, force?: unknown) {
    if (force === undefined) return this.forces.get(name);
    this.forces.set(name, force);
    return instances.find((graph) => graph.forces === this.forces);
  }
  /** The canvas shows the graph plane from (-50, -50), one unit a pixel. */
  screen2GraphCoords(x: number, y: number) {
    return { x: x - 50, y: y - 50 };
  }
  d3ReheatSimulation() {
    this.redraws++;
  }
  _destructor() {
    this.destroyed = true;
  }
  call<T>(name: string, ...args: unknown[]): T {
    return (this.config.get(name) as (...values: unknown[]) => T)(...args);
  }
}
/** A d3 force whose every setter answers the force again. */
function chainable(): Record<string, () => unknown> {
  const force: Record<string, () => unknown> = new Proxy({}, { get: () => () => force });
  return force;
}

vi.mock("force-graph", () => ({ default: FakeGraph }));

/** jsdom has no workers: the stand-in of the layout and the link workers keeps what the page sends it. */
const workers: FakeWorker<LayoutRequest | LinkRequest>[] = [];
class FakeWorker<Request extends { type: string }> extends EventTarget {
  requests: Request[] = [];
  terminated = false;
  constructor() {
    super();
    workers.push(this as unknown as FakeWorker<LayoutRequest | LinkRequest>);
  }
  postMessage(request: Request) {
    this.requests.push(request);
  }
  terminate() {
    this.terminated = true;
  }
  /** The drawings answered, by sequence. */
  answered = new Set<number>();
  /** Answers as the worker does: positions after a tick, or the links drawn. */
  answer(frame: LayoutFrame | LinkFrame) {
    if ("sequence" in frame) this.answered.add(frame.sequence);
    this.dispatchEvent(new MessageEvent("message", { data: frame }));
  }
  last<Type extends Request["type"]>(type: Type) {
    return this.requests.findLast((request): request is Extract<Request, { type: Type }> => request.type === type);
  }
}

beforeAll(() => {
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal("ImageData", class { constructor(readonly data: Uint8ClampedArray, readonly width: number, readonly height: number) {} });
  // Four cores: two link workers, each drawing half of the rows of a canvas of 100 × 80 pixels.
  Object.defineProperty(navigator, "hardwareConcurrency", { configurable: true, value: 4 });
  Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 100 });
  Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 80 });
});
beforeEach(() => {
  contextRequests.length = 0;
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement, ...request: unknown[]) {
    contextRequests.push(request);
    const putImageData = (image: ImageData) => shownOn.set(this, image.data[0]);
    return { putImageData } as unknown as CanvasRenderingContext2D;
  });
});
afterEach(() => {
  cleanup();
  instances.length = 0;
  workers.length = 0;
});

const nodesOf = (count: number, label = (index: number) => `n${index}`): GraphData => ({
  nodes: Array.from({ length: count }, (_, index) => ({ id: `n${index}.md`, label: label(index), kind: "note", degree: 1, orphan: false, x: 0, y: 0 })),
  links: [],
});

async function mount(
  data: GraphData,
  handlers: { onSelect?: (node: GraphNode) => void; onZoomChange?: (zoom: number) => void } = {},
  appearance: Partial<GraphAppearance> = {},
) {
  const { GraphCanvas } = await import("./GraphCanvas");
  const options = defaultGraphOptions();
  // One appearance for every render, as the page's store keeps it.
  const shownAppearance = { ...options.appearance, ...appearance };
  const canvasOf = (shown: GraphData) => (
    <GraphCanvas
      data={shown}
      appearance={shownAppearance}
      forces={options.forces}
      onSelect={handlers.onSelect ?? (() => {})}
      onZoomChange={handlers.onZoomChange ?? (() => {})}
    />
  );
  const view = render(canvasOf(data));
  const graph = instances[0];
  await handedOver(graph, data);
  // The page starts the layout worker first, then the link workers.
  const [worker, ...linkWorkers] = workers as [FakeWorker<LayoutRequest>, ...FakeWorker<LinkRequest>[]];
  /** Shows `shown` at once; resolves once it has been handed over. */
  const show = (shown: GraphData) => {
    view.rerender(canvasOf(shown));
    return handedOver(graph, shown);
  };
  return { graph, worker, linkWorkers, view, show };
}

/** Once the library draws all of `data`'s nodes: the data of these tests is handed over in one part. */
async function handedOver(graph: FakeGraph, data: GraphData): Promise<void> {
  await vi.waitFor(() => expect((graph.config.get("graphData") as GraphData | undefined)?.nodes).toBe(data.nodes));
}

/** The drawings a link worker was asked for and has not answered, oldest first. */
const unanswered = (linkWorker: FakeWorker<LinkRequest>) =>
  linkWorker.requests.filter((request): request is Extract<LinkRequest, { type: "draw" }> => request.type === "draw").filter((request) => !linkWorker.answered.has(request.sequence));

/**
 * Each link worker answers the oldest drawing it has not answered: its band's pixels, every byte
 * `mark` plus the worker's index. Answers the pixels.
 */
function drawBands(linkWorkers: FakeWorker<LinkRequest>[], mark: number): Uint8ClampedArray[] {
  return linkWorkers.map((linkWorker, index) => {
    const [request] = unanswered(linkWorker);
    const pixels = new Uint8ClampedArray(100 * (request?.band.height ?? 0) * 4).fill(mark + index);
    linkWorker.answer({ sequence: request?.sequence ?? 0, pixels });
    return pixels;
  });
}

/** The link workers answer until no drawing is left to answer. */
function drawAll(linkWorkers: FakeWorker<LinkRequest>[]): void {
  while (unanswered(linkWorkers[0]).length > 0) drawBands(linkWorkers, 200);
}

const drawings = (linkWorker: FakeWorker<LinkRequest>) => linkWorker.requests.filter((request) => request.type === "draw").length;

/** A context that records the calls made on it, by name with their arguments. */
function recordingContext() {
  const calls: [string, ...unknown[]][] = [];
  const context = new Proxy({} as Record<string, unknown>, {
    get: (_target, name: string) => (...args: unknown[]) => calls.push([name, ...args]),
    set: (_target, name: string, value) => (calls.push([`set ${name}`, value]), true),
  });
  return { calls, context };
}

function drawnTexts(graph: FakeGraph, node: GraphNode): string[] {
  const texts: string[] = [];
  const context = new Proxy({} as Record<string, unknown>, {
    get: (target, name: string) => (name === "fillText" ? (text: string) => texts.push(text) : name in target ? target[name] : () => {}),
    set: (target, name: string, value) => ((target[name] = value), true),
  });
  graph.call("nodeCanvasObject", node, context, 1);
  return texts;
}

describe("GraphCanvas", () => {
  it.each([
    [200, true],
    [201, false],
  ])("with %i shown nodes draws labels: %s", async (count, labelled) => {
    const data = nodesOf(count);
    const { graph } = await mount(data);
    expect(drawnTexts(graph, data.nodes[0]).length > 0).toBe(labelled);
  });

  it.each([
    [1500, true],
    [1501, false],
  ])("with %i shown nodes gives the layout collision radii: %s", async (count, collides) => {
    const { worker } = await mount(nodesOf(count));
    expect(worker.last("data")?.radii !== null).toBe(collides);
  });

  it("leaves the library's own simulation without forces", async () => {
    const { graph } = await mount(nodesOf(2));
    expect(["link", "charge", "center"].map((name) => graph.forces.get(name))).toEqual([null, null, null]);
  });

  it("draws the layout's positions in bands, two drawings at a time, and moves the nodes there once every band is drawn", async () => {
    const data: GraphData = { ...nodesOf(3), links: [{ source: "n2.md", target: "n0.md", kind: "wiki", weight: 1 }] };
    const { graph, worker, linkWorkers } = await mount(data);
    const request = worker.last("data");
    const generation = request?.generation ?? 0;
    expect(Array.from(request?.links ?? [])).toEqual([2, 0]);
    // The first positions are drawn at once, half of the rows each.
    drawAll(linkWorkers);
    expect(linkWorkers.map((linkWorker) => linkWorker.last("draw")?.band)).toEqual([
      { top: 0, height: 40 },
      { top: 40, height: 40 },
    ]);

    // Two sets of positions are drawn while the layout moves on; then only its newest.
    const asked = linkWorkers.map(drawings);
    const ticks = [1, 2, 3, 4].map((tick) => Float32Array.of(tick, 0, tick, 0, tick, 0));
    for (const positions of ticks) worker.answer({ generation, positions, rested: false });
    worker.answer({ generation: generation - 1, positions: Float32Array.of(9, 9, 9, 9, 9, 9), rested: false });
    expect(linkWorkers.map(drawings)).toEqual(asked.map((count) => count + 2));
    const redraws = graph.redraws;
    drawBands(linkWorkers.slice(0, 1), 10);
    expect([graph.redraws, data.nodes[0].x]).toEqual([redraws, 0]);
    drawBands(linkWorkers.slice(1), 10);
    expect([graph.redraws, data.nodes[0].x]).toEqual([redraws + 1, 1]);
    expect(unanswered(linkWorkers[0]).map((drawing) => drawing.positions[0])).toEqual([2, 4]);
    drawAll(linkWorkers);
    expect(data.nodes.map((node) => [node.x, node.y])).toEqual([[4, 0], [4, 0], [4, 0]]);
    expect(graph.redraws).toBe(redraws + 3);
  });

  it("keeps the nodes of each shown data in view while its layout moves and when it rests, until the user moves the view", async () => {
    const { graph, worker, linkWorkers, view, show } = await mount(nodesOf(3));
    const container = view.getByTestId("graph-canvas");
    const fits = vi.fn();
    (graph as unknown as { zoomToFit: typeof fits }).zoomToFit = fits;
    const move = (rested: boolean) => {
      worker.answer({ generation: worker.last("data")?.generation ?? 0, positions: Float32Array.of(5, 5, 6, 6, 7, 7), rested });
      drawAll(linkWorkers);
    };
    const fitsAfter = (step: () => void) => {
      const before = fits.mock.calls.length;
      step();
      return fits.mock.calls.length - before;
    };
    // The first positions drawn, each move of the layout and its rest are brought into view.
    expect(fitsAfter(() => drawAll(linkWorkers))).toBeGreaterThan(0);
    expect([fitsAfter(() => move(false)) > 0, container.dataset.settledNodes]).toEqual([true, undefined]);
    expect([fitsAfter(() => move(true)) > 0, container.dataset.settledNodes]).toEqual([true, "3"]);

    // Zoomed or panned: the layout moves on where the user put the view.
    container.dispatchEvent(new Event("wheel"));
    expect(fitsAfter(() => move(false))).toBe(0);

    // A filter shows other data: it is followed again, whatever the user did before.
    await show(nodesOf(2));
    expect(container.dataset.settledNodes).toBeUndefined();
    expect([fitsAfter(() => move(true)) > 0, container.dataset.settledNodes]).toEqual([true, "2"]);

    await show(nodesOf(1));
    container.dispatchEvent(new Event("pointerdown"));
    expect([fitsAfter(() => move(true)), container.dataset.settledNodes]).toEqual([0, "1"]);
  });

  it("hands the link workers the view and each link's and node's style", async () => {
    const data: GraphData = {
      ...nodesOf(3),
      links: [
        { source: "n0.md", target: "n1.md", kind: "wiki", weight: 1 },
        { source: "n1.md", target: "n2.md", kind: "tag", weight: 0.6 },
      ],
    };
    const { graph, linkWorkers } = await mount(data, {}, { linkWidthScale: 2 });
    const [linkWorker] = linkWorkers;
    expect(Array.from(linkWorker.last("data")?.ends ?? [])).toEqual([0, 1, 1, 2]);
    drawAll(linkWorkers);

    graph.call("onRenderFramePre", recordingContext().context, 2);
    expect(linkWorker.last("draw")?.view).toEqual({ left: -50, top: -50, zoom: 2, width: 100, height: 80, pixelRatio: window.devicePixelRatio });
    drawBands(linkWorkers, 10);
    // An unchanged view is not drawn again.
    const asked = linkWorkers.map(drawings);
    graph.call("onRenderFramePre", recordingContext().context, 2);
    expect(linkWorkers.map(drawings)).toEqual(asked);

    const styleOf = () => {
      // The latest style, with new data or on its own.
      const style = linkWorker.requests.findLast((request) => request.type === "style" || request.type === "data")?.style;
      return (
        style && {
          colors: Array.from(style.links.colorOf, (index) => style.links.colors[index]),
          widths: Array.from(style.links.widths),
          nodeColors: Array.from(style.nodes.colorOf, (index) => style.nodes.colors[index]),
          radii: Array.from(style.nodes.radii),
        }
      );
    };
    // Degree 1 with the default sizes: radius √(2 + 0.8) × 1.8.
    const radius = expect.closeTo(Math.sqrt(2.8) * 1.8);
    expect(styleOf()).toEqual({
      colors: ["rgba(148,163,184,0.45)", "rgba(244,114,182,0.45)"],
      widths: [2, expect.closeTo(1.2)],
      nodeColors: ["#60a5fa", "#60a5fa", "#60a5fa"],
      radii: [radius, radius, radius],
    });
    // Hovering n0 highlights n0 and n1: the link between them keeps its colour, the other fades,
    // n2 is dimmed; the links and nodes are drawn again.
    act(() => graph.call("onNodeHover", data.nodes[0]));
    expect(styleOf()).toMatchObject({
      colors: ["rgba(148,163,184,0.45)", "rgba(148,163,184,0.08)"],
      nodeColors: ["#60a5fa", "#60a5fa", "rgba(148,163,184,0.25)"],
    });
    expect(linkWorkers.map(drawings)).toEqual(asked.map((count) => count + 1));
  });

  it("lays the latest pictures of the current links beneath each frame, band under band", async () => {
    const data = nodesOf(2);
    const { graph, linkWorkers, show } = await mount(data);
    const drawnImages = () => {
      const { calls, context } = recordingContext();
      graph.call("onRenderFramePre", context, 1.000001);
      return calls.filter(([call]) => call === "drawImage").map(([, image, x, y]) => [shownOn.get(image as HTMLCanvasElement), x, y]);
    };
    expect(drawnImages()).toEqual([]);
    drawBands(linkWorkers, 10);
    expect(drawnImages()).toEqual([[10, 0, 0], [11, 0, 40]]);
    drawAll(linkWorkers);

    // Other data while the old is drawn again: that drawing is not shown, and the pictures shown
    // stay until the new links are drawn.
    act(() => graph.call("onNodeHover", data.nodes[0]));
    const shown = drawnImages();
    await show(nodesOf(3));
    drawBands(linkWorkers, 20);
    expect(drawnImages()).toEqual(shown);
    drawBands(linkWorkers, 30);
    expect(drawnImages()).toEqual([[30, 0, 0], [31, 0, 40]]);
  });

  it("hands each link worker the pixels it answered to draw into again", async () => {
    const { graph, linkWorkers } = await mount(nodesOf(2));
    drawAll(linkWorkers);
    graph.call("onRenderFramePre", recordingContext().context, 3);
    const answered = drawBands(linkWorkers, 10);
    graph.call("onRenderFramePre", recordingContext().context, 4);
    expect(linkWorkers.map((linkWorker, index) => linkWorker.last("draw")?.pixels === answered[index])).toEqual([true, true]);
  });

  it("marks the container only once a frame has drawn every node over the links", async () => {
    const data = nodesOf(2);
    const { graph, linkWorkers, view, show } = await mount(data);
    const container = view.getByTestId("graph-canvas");
    const frame = (nodes: GraphNode[]) => {
      graph.call("onRenderFramePre", recordingContext().context, 1.000001);
      nodes.forEach((node) => graph.call("nodeCanvasObject", node, recordingContext().context, 1));
      graph.call("onRenderFramePost");
    };
    frame(data.nodes);
    expect(container.dataset.drawnNodes).toBeUndefined();
    drawBands(linkWorkers, 10);
    frame(data.nodes);
    expect(container.dataset.drawnNodes).toBe("2");

    // Other data of as many nodes: a frame of the old, its links drawn, while the new is still
    // being handed over is not the new data's.
    const next = nodesOf(2);
    const handed = show(next);
    frame(data.nodes);
    expect(container.dataset.drawnNodes).toBeUndefined();
    await handed;
    drawAll(linkWorkers);
    frame(next.nodes);
    expect(container.dataset.drawnNodes).toBe("2");
  });

  it("holds a dragged node in the layout and lets it go on release", async () => {
    const data = nodesOf(2);
    const { graph, worker } = await mount(data);
    graph.call("onNodeDrag", { ...data.nodes[1], fx: 7, fy: 8 });
    expect(worker.last("pin")).toBeUndefined();
    graph.call("onNodeDrag", Object.assign(data.nodes[1], { fx: 7, fy: 8 }));
    expect(worker.last("pin")).toEqual({ type: "pin", index: 1, x: 7, y: 8, dragging: true });
    graph.call("onNodeDragEnd", data.nodes[1]);
    expect(worker.last("pin")).toEqual({ type: "pin", index: 1, x: null, y: null, dragging: false });
  });

  it("shows a title with markup in its tooltip as text", async () => {
    const data = nodesOf(1, () => `<img src=x onerror="window.injected=1">`);
    const { graph } = await mount(data);
    const tooltip = document.createElement("div");
    tooltip.innerHTML = graph.call<string>("nodeLabel", data.nodes[0]);
    expect(tooltip.querySelector("*")).toBeNull();
    expect(tooltip.textContent).toBe(`<img src=x onerror="window.injected=1">（1）`);
  });

  it("hands the library the nodes and none of the links", async () => {
    const data: GraphData = { ...nodesOf(2), links: [{ source: "n0.md", target: "n1.md", kind: "wiki", weight: 1 }] };
    const { graph } = await mount(data);
    expect(graph.config.get("graphData")).toEqual({ nodes: data.nodes, links: [] });
  });

  it("draws the arrows of the links crossing the window while they are switched on, their tips on the targets' circles", async () => {
    const at = (index: number, x: number, y: number) => ({ id: `n${index}.md`, label: `n${index}`, kind: "note" as const, degree: 0, orphan: false, x, y });
    const data: GraphData = {
      nodes: [at(0, 0, 0), at(1, 30, 0), at(2, 400, 0), at(3, 400, 300)],
      links: [
        { source: "n0.md", target: "n1.md", kind: "wiki", weight: 1 },
        { source: "n2.md", target: "n3.md", kind: "wiki", weight: 1 },
      ],
    };
    const arrowTips = async (arrows: boolean) => {
      const { graph } = await mount(data, {}, { arrows });
      graph.config.set("width", 100).set("height", 100);
      const { calls, context } = recordingContext();
      graph.call("onRenderFramePre", context, 1);
      cleanup();
      instances.length = 0;
      workers.length = 0;
      return calls.filter(([call]) => call === "moveTo").map(([, x, y]) => [x, y]);
    };
    // The window shows the plane from (-50, -50) to (50, 50): only the first link crosses it.
    // Degree 0 with the default sizes: radius √2 × 1.8.
    const tips = await arrowTips(true);
    expect(tips).toHaveLength(1);
    expect(tips[0][0]).toBeCloseTo(30 - Math.sqrt(2) * 1.8);
    expect(tips[0][1]).toBe(0);
    expect(await arrowTips(false)).toEqual([]);
  });

  it("shows a labelled link's label as text under the pointer from the label zoom on, unless a node is under it", async () => {
    const data: GraphData = { ...nodesOf(2), links: [{ source: "n0.md", target: "n1.md", label: "<b>x</b>", kind: "wiki", weight: 1 }] };
    Object.assign(data.nodes[1], { x: 40 });
    const { graph, view } = await mount(data);
    const container = view.getByTestId("graph-canvas");
    const tooltip = () => {
      const element = view.queryByTestId("graph-link-tooltip");
      return element && element.style.display !== "none" ? { text: element.textContent, elements: element.querySelectorAll("*").length } : null;
    };
    // The canvas shows the plane from (-50, -50): the link runs from (50, 50) to (90, 50) on screen.
    const pointAt = (clientX: number, clientY: number) => act(() => void container.dispatchEvent(new MouseEvent("pointermove", { clientX, clientY })));
    pointAt(70, 50);
    expect(tooltip()).toBeNull();
    act(() => graph.call("onZoom", { k: 1.2 }));
    expect(tooltip()).toEqual({ text: "<b>x</b>", elements: 0 });
    // The hover area is the link's width and 4 pixels, at zoom 1.2 some 2.1 units to each side.
    pointAt(70, 52);
    expect(tooltip()).not.toBeNull();
    pointAt(70, 53);
    expect(tooltip()).toBeNull();
    pointAt(70, 50);
    act(() => graph.call("onNodeHover", data.nodes[0]));
    expect(tooltip()).toBeNull();
    act(() => graph.call("onNodeHover", null));
    expect(tooltip()).not.toBeNull();
    act(() => void container.dispatchEvent(new MouseEvent("pointerleave")));
    expect(tooltip()).toBeNull();
  });

  it("makes the library's canvases in memory, and leaves other canvases as they were", async () => {
    const { graph } = await mount(nodesOf(1));
    expect(graph.contextOptions).toEqual({ willReadFrequently: true });
    document.createElement("canvas").getContext("2d");
    expect(contextRequests.at(-1)).toEqual(["2d"]);
  });

  it("leaves what lies outside the window out of the hit test, and the nodes' circles to the link workers", async () => {
    // Without labels (over 200 nodes) the library draws nothing of a node, and hit-tests it only
    // where it can be seen.
    const data = nodesOf(201);
    const { graph } = await mount(data);
    graph.config.set("width", 100).set("height", 100);
    graph.call("onRenderFramePre", recordingContext().context, 1);
    const inside = { ...data.nodes[0], x: 10, y: -20 };
    const outside = { ...data.nodes[1], x: 400, y: 0 };
    const painted = (name: string, node: GraphNode) => {
      const { calls, context } = recordingContext();
      graph.call(name, node, ...(name === "nodePointerAreaPaint" ? ["#000001"] : []), context, 1);
      return calls.some(([call]) => call === "fill");
    };
    expect(["nodeCanvasObject", "nodePointerAreaPaint"].map((name) => [painted(name, inside), painted(name, outside)])).toEqual([
      [false, false],
      [true, false],
    ]);
  });

  it("starts at zoom 1, reports clicks, and destroys the instance on unmount", async () => {
    const onSelect = vi.fn();
    const onZoomChange = vi.fn();
    const data = nodesOf(1);
    const { graph, view } = await mount(data, { onSelect, onZoomChange });
    expect(graph.config.get("zoom")).toBe(1.000001);
    expect(onZoomChange).toHaveBeenCalledWith(1);
    graph.call("onNodeClick", data.nodes[0]);
    expect(onSelect).toHaveBeenCalledWith(data.nodes[0]);
    view.unmount();
    expect(graph.destroyed).toBe(true);
    expect(workers.map((worker) => worker.terminated)).toEqual([true, true, true]);
  });
});
