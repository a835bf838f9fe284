// Wrappers of the back end's own status, locale and configuration-notice commands.
import { invokeCommand } from "../invoke";
import { invokeAndRead } from "./replyReader";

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
  return invokeAndRead("ping", {}, (reply, reader) => {
    const raw = reader.record(reply);
    return { message: reader.text(raw, "message"), receivedAt: reader.text(raw, "received_at") };
  });
}

export async function appInfo(): Promise<AppInfo> {
  return invokeAndRead("app_info", {}, (reply, reader) => {
    const raw = reader.record(reply);
    return {
      name: reader.text(raw, "name"),
      version: reader.text(raw, "version"),
      platform: reader.text(raw, "platform"),
      arch: reader.text(raw, "arch"),
    };
  });
}

/** The locale stored by the back end, as it sends it. */
export async function getAppLocale(): Promise<string> {
  return invokeAndRead("get_app_locale", {}, (reply, reader) => reader.text(reader.record(reply), "locale"));
}

export async function setAppLocale(locale: string): Promise<void> {
  await invokeCommand("set_app_locale", { locale });
}

/**
 * The file name under which the back end kept a damaged settings file aside since it was last
 * asked, or null. The back end answers a name once.
 */
export async function takeConfigNotice(): Promise<string | null> {
  return invokeAndRead("take_config_notice", {}, (reply, reader) => reader.optionalText(reader.record(reply), "damaged_file"));
}
