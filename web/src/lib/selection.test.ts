import { describe, expect, it } from "vitest";
import { pagePicked, pickedInOrder, togglePage, toggleRun, type Picked } from "./selection";

const run = (id: string, name = id) => ({ id, name });
const pick = (...runs: { id: string; name: string }[]): Picked<{ id: string; name: string }> => new Map(runs.map((r) => [r.id, r]));

describe("picked runs", () => {
  it("lists the shown page's picks in table order, then the others in the order picked", () => {
    const shown = [run("a", "a now"), run("b"), run("c")];
    const picked = pick(run("z"), run("c"), run("a", "a then"), run("y"));
    expect(pickedInOrder(shown, picked).map((r) => r.name)).toEqual(["a now", "c", "z", "y"]);
  });

  it("picks a run and drops it on the second toggle", () => {
    const once = toggleRun(run("a"), pick(run("b")));
    expect([...once.keys()]).toEqual(["b", "a"]);
    expect([...toggleRun(run("a"), once).keys()]).toEqual(["b"]);
  });

  it("picks the whole page, and drops only its runs when all were picked", () => {
    const shown = [run("a"), run("b")];
    const all = togglePage(shown, pick(run("a"), run("x")));
    expect([...all.keys()].sort()).toEqual(["a", "b", "x"]);
    expect([...togglePage(shown, all).keys()]).toEqual(["x"]);
    expect(togglePage([], pick(run("x"))).size).toBe(1);
    expect([pagePicked(shown, all), pagePicked(shown, pick(run("a"))), pagePicked([], all)]).toEqual([true, false, false]);
  });
});
