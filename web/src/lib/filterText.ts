// Pieces of filter expressions written by the dashboard, in the server's filter language (see
// src/store/run_filter.h): what the dashboard writes is what `ovk ls --filter` reads.

// Characters that end a bare name: spaces, parentheses, quotes and the operator characters.
const NAME_BREAK = /[\s()"'`=!<>~\p{Cc}]/u;

/**
 * A configuration key as an operand: `config.lr`, or `` config.`learning rate` `` when the key holds
 * a character that ends a bare name. Null for a key no operand can name (empty, or with a backtick or
 * a control character).
 */
export function configOperand(key: string): string | null {
  if (key === "" || /[`\p{Cc}]/u.test(key)) return null;
  return NAME_BREAK.test(key) ? `config.\`${key}\`` : `config.${key}`;
}

/** Text in double quotes, a backslash before each quote and backslash. */
export function textLiteral(s: string): string {
  return `"${s.replace(/["\\]/g, (c) => `\\${c}`)}"`;
}

const isScalar = (v: unknown) => typeof v === "string" || typeof v === "boolean" || (typeof v === "number" && Number.isFinite(v));

/**
 * Runs whose configuration value under `operand` is `v`: `=` with a number or boolean bare and text
 * quoted; a list or object (which `=` never matches) by its JSON text, with `~` and the whole text as
 * the pattern.
 */
export function valueCondition(operand: string, v: unknown): string {
  if (!isScalar(v)) return `${operand} ~ ${textLiteral(`^${JSON.stringify(v ?? null).replace(/[\\^$.*+?()[\]{}|]/g, "\\$&")}$`)}`;
  return `${operand} = ${typeof v === "string" ? textLiteral(v) : String(v)}`;
}

/** Expressions that must all hold; one holding an `or` goes in parentheses (`and` binds tighter). Empty ones are left out. */
export function allOf(parts: string[]): string {
  const given = parts.filter((p) => p.trim() !== "");
  if (given.length <= 1) return given[0] ?? "";
  return given.map((p) => (/\bor\b/i.test(p) ? `(${p})` : p)).join(" and ");
}
