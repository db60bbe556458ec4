import { describe, expect, it } from "vitest";
import { changeValueText, configChanges } from "./configChanges";

describe("configChanges", () => {
  it("lists added and modified keys ordered by key", () => {
    expect(configChanges({ X: 0.1 }, { X: 0.01, Y: 32 })).toEqual([
      { key: "X", kind: "modified", before: 0.1, after: 0.01 },
      { key: "Y", kind: "added", after: 32 },
    ]);
  });

  it("lists removed keys and ignores equal values, nested ones compared as JSON", () => {
    expect(
      configChanges({ a: 1, b: { c: [1, 2] }, z: "gone" }, { a: 1, b: { c: [1, 2] } }),
    ).toEqual([{ key: "z", kind: "removed", before: "gone" }]);
    expect(configChanges({ b: { c: [1, 2] } }, { b: { c: [1, 3] } })[0].kind).toBe("modified");
  });

  it("treats a missing side as empty", () => {
    expect(configChanges(undefined, { k: 1 })).toEqual([{ key: "k", kind: "added", after: 1 }]);
    expect(configChanges(null, null)).toEqual([]);
  });

  it("sorts by key with a locale-aware comparison", () => {
    const keys = configChanges({}, { b: 1, B: 2, a: 3, "é": 4, e: 5, f: 6 }).map((c) => c.key);
    expect(keys).toEqual(["a", "b", "B", "e", "é", "f"]);
  });

  it("compares null with a value as a change", () => {
    expect(configChanges({ k: null }, { k: 0 })).toEqual([{ key: "k", kind: "modified", before: null, after: 0 }]);
  });
});

describe("changeValueText", () => {
  it.each([
    [undefined, "null"],
    [null, "null"],
    [{ a: 1 }, '{"a":1}'],
    [[1, "x"], '[1,"x"]'],
    [0.01, "0.01"],
    ["adam", "adam"],
    [false, "false"],
  ])("%j -> %s", (v, want) => expect(changeValueText(v)).toBe(want));
});
