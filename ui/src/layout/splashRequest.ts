// Once the repository list has loaded, the frame lets the back end close the splash window and
// show the main one. The request bypasses the command wrapper and is made once per page load.
import { isDesktopShell, shellInvoke } from "../shell/bridge";

let requested = false;

export async function requestCloseSplash(): Promise<void> {
  if (requested) return;
  requested = true;
  try {
    await shellInvoke("close_splash", {});
  } catch (error) {
    console.warn("收起启动闪屏失败", error);
  }
}

/**
 * Waits two animation frames and 60 ms, so the first full frame is painted behind the splash,
 * then asks for the close. Returns a cancel function for the frames still pending.
 */
export function scheduleCloseSplash(): () => void {
  if (!isDesktopShell()) return () => {};
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => {
      frame = 0;
      timer = setTimeout(() => void requestCloseSplash(), 60);
    });
  });
  return () => {
    if (frame) cancelAnimationFrame(frame);
    if (timer) clearTimeout(timer);
  };
}
