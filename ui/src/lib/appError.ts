// The front end's one error type for command calls. It carries the command's name and the
// text to show; the text is never parsed, only shown.

export class AppError extends Error {
  readonly command: string;

  constructor(command: string, message: string) {
    super(message);
    this.name = "AppError";
    this.command = command;
  }
}

/**
 * Turns whatever a command call threw into an AppError. An AppError passes unchanged (it keeps
 * the command it was made for); a text is the back end's refusal as sent; an error object gives
 * its message; anything else is described with the command's name.
 */
export function toAppError(command: string, thrown: unknown): AppError {
  if (thrown instanceof AppError) return thrown;
  if (typeof thrown === "string") return new AppError(command, thrown);
  if (thrown instanceof Error) return new AppError(command, thrown.message);
  return new AppError(command, `调用 ${command} 失败：${String(thrown)}`);
}

/** The text to show for a failure: an error's message, otherwise the value as text. */
export function errorMessage(value: unknown): string {
  if (value instanceof Error) return value.message;
  return String(value);
}
