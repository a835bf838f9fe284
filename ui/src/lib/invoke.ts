// The single way the pages call a back-end command.
import { shellInvoke, shellInvokeText } from "../shell/bridge";
import { toAppError } from "./appError";
import { jsonParseSteps } from "./jsonInSlices";
import { runInSlices } from "./slicedWork";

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
 * As invokeCommand, for a reply of megabytes: its text is read in slices of the page's thread,
 * so frames and input go on meanwhile.
 */
export async function invokeCommandInSlices<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await runInSlices(jsonParseSteps(await shellInvokeText(command, args)))) as T;
  } catch (thrown) {
    throw toAppError(command, thrown);
  }
}
