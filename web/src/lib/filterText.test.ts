import { describe, expect, it } from "vitest";
import { allOf, valueCondition } from "./filterText";

describe("valueCondition", () => {
  it.each<[unknown, string]>([
    [0.001, "config.x = 0.001"],
    [1e-7, "config.x = 1e-7"],
    [-2, "config.x = -2"],
    [true, "config.x = true"],
    ["adam", 'config.x = "adam"'],
    ['say "hi" \\ bye', 'config.x = "say \\"hi\\" \\\\ bye"'],
    // The pattern ^\["flip","crop"\]$, its backslashes and quotes escaped once more inside the quotes.
    [["flip", "crop"], String.raw`config.x ~ "^\\[\"flip\",\"crop\"\\]$"`],
    [{ a: 1.5 }, String.raw`config.x ~ "^\\{\"a\":1\\.5\\}$"`],
  ])("%j", (v, want) => {
    expect(valueCondition("config.x", v)).toBe(want);
  });
});

describe("allOf", () => {
  it.each<[string[], string]>([
    [[], ""],
    [["", "config.lr > 1"], "config.lr > 1"],
    [["resnet", "config.lr >= 0.001 and config.lr <= 0.01"], "resnet and config.lr >= 0.001 and config.lr <= 0.01"],
    [["tag = a or tag = b", "config.lr > 1"], "(tag = a or tag = b) and config.lr > 1"],
    [["OR_name", "x > 1"], "OR_name and x > 1"],
  ])("%j", (parts, want) => {
    expect(allOf(parts)).toBe(want);
  });
});
