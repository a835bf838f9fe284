// Wrappers of the back end's own status, locale and configuration-notice commands.
import { invokeCommand } from "../invoke";

export interface PingReply {
  message: string;
  receivedAt: string;
}

export interface AppInfo {
  name: string;
  version: string;
  platform: string;
  arch: string;
}

export async function ping(): Promise<PingReply> {
  const reply = await invokeCommand<{ message: string; received_at: string }>("ping");
  return { message: reply.message, receivedAt: reply.received_at };
}

export async function appInfo(): Promise<AppInfo> {
  const reply = await invokeCommand<AppInfo>("app_info");
  return { name: reply.name, version: reply.version, platform: reply.platform, arch: reply.arch };
}

/** The locale stored by the back end, as it sends it. */
export async function getAppLocale(): Promise<string> {
  return (await invokeCommand<{ locale: string }>("get_app_locale")).locale;
}

export async function setAppLocale(locale: string): Promise<void> {
  await invokeCommand("set_app_locale", { locale });
}

/**
 * The file name under which the back end kept a damaged settings file aside since it was last
 * asked, or null. The back end answers a name once.
 */
export async function takeConfigNotice(): Promise<string | null> {
  const reply = await invokeCommand<{ damaged_file: string | null }>("take_config_notice");
  return typeof reply.damaged_file === "string" ? reply.damaged_file : null;
}
