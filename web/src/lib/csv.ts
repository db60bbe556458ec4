// CSV as `ovk export` writes it (RFC 4180): CRLF after every line, the header included; a field
// holding a comma, a double quote, CR or LF in double quotes with its quotes doubled.

/** One cell's text: empty for null or undefined, numbers as JavaScript writes them, lists and objects as JSON. */
function cellText(v: unknown): string {
  if (v === null || v === undefined) return "";
  if (typeof v === "object") return JSON.stringify(v);
  return String(v);
}

function field(text: string): string {
  return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

/** The table as CSV text: the header line, then one line per row. */
export function csvText(header: string[], rows: unknown[][]): string {
  return [header, ...rows].map((r) => r.map((v) => field(cellText(v))).join(",") + "\r\n").join("");
}
