// How a node's label and a link's arrow are drawn on the canvas, and the tooltip texts.
import { translateCurrent } from "../../i18n/locales";
import type { GraphLink, GraphNode } from "./graphData";

const HTML_ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

/**
 * The canvas library shows a node's tooltip as HTML. Labels are note titles, front-matter values
 * and service data, so every one is escaped to show as the text it is.
 */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (character) => HTML_ESCAPES[character]);
}

/** A node's tooltip: its label with its degree in brackets, in the current language. */
export const nodeTooltip = (node: GraphNode) =>
  escapeHtml(translateCurrent("graph.page.nodeTooltip", { label: node.label, degree: node.degree }));

/** Whether a link shows a tooltip: only one with a label, and only from the label zoom on. */
export const linkHasTooltip = (link: Pick<GraphLink, "label">, zoom: number, labelZoomThreshold: number) =>
  zoom >= labelZoomThreshold && !!link.label;

export interface Point {
  x: number;
  y: number;
}

/** A node's label, centred below its circle of `radius` around `center`. */
export function drawLabel(context: CanvasRenderingContext2D, center: Point, radius: number, label: { text: string; color: string; zoom: number }): void {
  context.font = `${Math.max(12 / label.zoom, 1)}px Sans-Serif`;
  context.textAlign = "center";
  context.textBaseline = "top";
  context.fillStyle = label.color;
  context.fillText(label.text, center.x, center.y + radius + 1.5);
}

const ARROW_LENGTH = 8;
const ARROW_WIDTH = 8;
const ARROW_NOTCH = 1.6;

/**
 * A filled triangle pointing from `from` to `to`, its tip on the circle of radius `targetRadius`
 * around `to`, its back notched towards the tip. Nothing is drawn for ends closer than 1.
 */
export function drawArrow(context: CanvasRenderingContext2D, from: Point, to: Point, targetRadius: number, color: string): void {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const length = Math.hypot(dx, dy);
  if (length < 1) return;
  const ux = dx / length;
  const uy = dy / length;
  const tipX = to.x - ux * targetRadius;
  const tipY = to.y - uy * targetRadius;
  const backX = tipX - ux * ARROW_LENGTH;
  const backY = tipY - uy * ARROW_LENGTH;
  const half = ARROW_WIDTH / 2;
  context.beginPath();
  context.moveTo(tipX, tipY);
  context.lineTo(backX - uy * half, backY + ux * half);
  context.lineTo(backX + ux * ARROW_NOTCH, backY + uy * ARROW_NOTCH);
  context.lineTo(backX + uy * half, backY - ux * half);
  context.closePath();
  context.fillStyle = color;
  context.fill();
}
