// The system's default program for an address: the shell's opener inside the desktop shell, a
// new browser window without opener or referrer outside it.
import { invokeCommand, isDesktopShell } from "../invoke";

/** Opens `address` outside the app. Inside the shell a refusal rejects with an `AppError`. */
export async function openAddressExternally(address: string): Promise<void> {
  if (!isDesktopShell()) {
    window.open(address, "_blank", "noopener,noreferrer");
    return;
  }
  await invokeCommand("opener|open_url", { url: address });
}
