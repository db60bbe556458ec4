import { describe, expect, it } from "vitest";
import { allOf, idsFilter, textLiteral, valueLiteral } from "./filterText";

describe("literals", () => {
  it.each<[unknown, string]>([
    [0.001, "0.001"],
    [1e-7, "1e-7"],
    [-2, "-2"],
    [true, "true"],
    ["adam", '"adam"'],
    ['say "hi" \\ bye', '"say \\"hi\\" \\\\ bye"'],
    [[1, 2], '"[1,2]"'],
    [null, '"null"'],
  ])("%j", (v, want) => {
    expect(valueLiteral(v)).toBe(want);
  });
});

describe("idsFilter and allOf", () => {
  it("names runs by id", () => {
    expect(idsFilter(["a1", 'b"2'])).toBe(`id = "a1" or id = ${textLiteral('b"2')}`);
  });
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
