// Reading JSON of unknown shape (command replies, stored records) without trusting it.

/** True for a JSON object: not null, not an array. */
export const isJsonObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

// Lenient reading, for replies whose every member has a default: a member of the wrong type
// reads as its default instead of being refused.

/** The members of a JSON object; anything else has none. */
export const membersOf = (value: unknown): Record<string, unknown> => (isJsonObject(value) ? value : {});

/** `value` when it is a text, otherwise `fallback`. */
export const textOr = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);

/** `value` when it is a finite number, otherwise 0. */
export const finiteOrZero = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
