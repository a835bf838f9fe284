// The single way the pages call a back-end command.
import { shellInvoke } from "../shell/bridge";
import { toAppError } from "./appError";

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
