import { describe, expect, it } from "vitest";
import { readPins, togglePin, writePins, type PinStore } from "./pins";

function memory(items: Record<string, string> = {}): PinStore & { items: Record<string, string> } {
  return { items, getItem: (k) => items[k] ?? null, setItem: (k, v) => void (items[k] = v) };
}

describe("pins", () => {
  it("keeps one list per project across pages", () => {
    const store = memory();
    writePins(store, "vision", togglePin(togglePin([], "val/loss"), "lr"));
    writePins(store, "nlp", ["ppl"]);
    expect([readPins(store, "vision"), readPins(store, "nlp"), readPins(store, "other")]).toEqual([["val/loss", "lr"], ["ppl"], []]);
  });

  it("unpins a pinned name and pins a new one last", () => {
    expect(togglePin(["a", "b", "c"], "b")).toEqual(["a", "c"]);
    expect(togglePin(["a"], "b")).toEqual(["a", "b"]);
  });

  it.each([
    ["not JSON", "[oops", []],
    ["not a list", '{"a": 1}', []],
    ["entries that are not names", '["a", 3, null, "b"]', ["a", "b"]],
  ])("reads %s as what it can", (_, stored, want) => {
    expect(readPins(memory({ "ovk.pinned-metrics.p": stored }), "p")).toEqual(want);
  });

  it("survives a store that refuses to write", () => {
    const full: PinStore = { getItem: () => null, setItem: () => { throw new Error("quota"); } };
    expect(() => writePins(full, "p", ["a"])).not.toThrow();
  });
});
