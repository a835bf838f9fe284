// Typed readers of command replies. A reader checks the type of every member it reads and refuses
// a reply of another shape with an AppError of its command, so no page ever holds a field whose
// value is not of its declared type.
import { AppError, invokeCommand } from "../invoke";
import { isJsonObject } from "../jsonObject";

export type ReplyRecord = Record<string, unknown>;

export interface ReplyReader {
  /** Throws the command's AppError "<heading>：<what>". */
  malformed(what: string): never;
  /** `value` as a JSON object; otherwise refused, naming it as `what`. */
  record(value: unknown, what?: string): ReplyRecord;
  /** `value` as a list; otherwise refused, naming it as `what`. */
  array(value: unknown, what: string): unknown[];
  text(record: ReplyRecord, key: string): string;
  /** A text that is one of `allowed`. */
  oneOf<T extends string>(record: ReplyRecord, key: string, allowed: readonly T[]): T;
  /** A text member that may be null or absent, which reads as null. */
  optionalText(record: ReplyRecord, key: string): string | null;
  flag(record: ReplyRecord, key: string): boolean;
  /** A flag that may be null or absent, which reads as null. */
  optionalFlag(record: ReplyRecord, key: string): boolean | null;
  /** A non-negative integer. */
  count(record: ReplyRecord, key: string): number;
  list(record: ReplyRecord, key: string): unknown[];
  /** A list that may be null or absent, which reads as empty. */
  optionalList(record: ReplyRecord, key: string): unknown[];
  /** A list whose every item is a text. */
  texts(record: ReplyRecord, key: string): string[];
}

const isAbsent = (value: unknown) => value === null || value === undefined;

/** The readers of `command`'s replies; their refusals read "<heading>：<what is wrong>". */
export function replyReader(command: string, heading = `${command} 返回格式异常`): ReplyReader {
  const malformed = (what: string): never => {
    throw new AppError(command, `${heading}：${what}`);
  };
  const array = (value: unknown, what: string): unknown[] => (Array.isArray(value) ? value : malformed(what));
  const list = (record: ReplyRecord, key: string): unknown[] => array(record[key], `${key} 不是数组`);
  const text = (record: ReplyRecord, key: string): string => {
    const value = record[key];
    return typeof value === "string" ? value : malformed(`${key} 不是文本`);
  };
  const flag = (record: ReplyRecord, key: string): boolean => {
    const value = record[key];
    return typeof value === "boolean" ? value : malformed(`${key} 不是布尔值`);
  };
  return {
    malformed,
    record: (value, what = "响应不是 JSON 对象") => (isJsonObject(value) ? value : malformed(what)),
    array,
    text,
    oneOf: <T extends string>(record: ReplyRecord, key: string, allowed: readonly T[]): T => {
      const value = text(record, key);
      return allowed.includes(value as T) ? (value as T) : malformed(`${key} 的值 ${value} 未知`);
    },
    optionalText: (record, key) => (isAbsent(record[key]) ? null : text(record, key)),
    flag,
    optionalFlag: (record, key) => (isAbsent(record[key]) ? null : flag(record, key)),
    count: (record, key) => {
      const value = record[key];
      return typeof value === "number" && Number.isInteger(value) && value >= 0 ? value : malformed(`${key} 不是非负整数`);
    },
    list,
    optionalList: (record, key) => (isAbsent(record[key]) ? [] : list(record, key)),
    texts: (record, key) => {
      const items = list(record, key);
      return items.every((item) => typeof item === "string") ? (items as string[]) : malformed(`${key} 含有非文本项`);
    },
  };
}

/** Calls `command` with `args` and reads its reply with `read`, given the command's readers. */
export async function invokeAndRead<T>(
  command: string,
  args: Record<string, unknown>,
  read: (reply: unknown, reader: ReplyReader) => T,
): Promise<T> {
  return read(await invokeCommand(command, args), replyReader(command));
}
