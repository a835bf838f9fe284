// The single way the pages call a back-end command.
import { shellInvoke, shellInvokeInMemory } from "../shell/bridge";
import { toAppError } from "./appError";
import { parseJsonOffThread } from "./jsonOffThread";

export { AppError, errorMessage, toAppError } from "./appError";
export { isDesktopShell } from "../shell/bridge";

/** Calls `command` with named arguments; resolves to the reply as sent, rejects with an AppError. */
export async function invokeCommand<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await shellInvoke(command, args)) as T;
  } catch (thrown) {
    throw toAppError(command, thrown);
  }
}

/**
 * As invokeCommand, for a reply of megabytes: it comes as bytes in shared memory and is read in a
 * worker, so the page's thread neither receives its text nor parses it.
 */
export async function invokeCommandOffThread<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await parseJsonOffThread(await shellInvokeInMemory(command, args))) as T;
  } catch (thrown) {
    throw toAppError(command, thrown);
  }
}
