import { describe, expect, it } from "vitest";
import type { Run } from "../api/types";
import { pageSummary, parameterPoints } from "./sweepRuns";

describe("pageSummary", () => {
  it.each([
    [0, 25, "Showing 1-10 of 25 runs"],
    [1, 25, "Showing 11-20 of 25 runs"],
    [2, 25, "Showing 21-25 of 25 runs"],
    [0, 11, "Showing 1-10 of 11 runs"],
    [1, 20, "Showing 11-20 of 20 runs"],
  ])("page %d of %d runs", (page, total, want) => expect(pageSummary(page, total)).toBe(want));
});

describe("parameterPoints", () => {
  const run = (id: string, config: Run["config"], latest: Run["latest_metrics"]): Run => ({ id, config, latest_metrics: latest });
  const runs = [
    run("a", { lr: 0.1 }, { loss: 1 }),
    run("b", { lr: "high" }, { loss: 2 }),
    run("c", { lr: [1, 2] }, { loss: 3 }),
    run("d", { other: 1 }, { loss: 4 }),
    run("e", { lr: 0.2 }, { acc: 5 }),
    run("f", null, null),
  ];

  it("keeps runs with the parameter and the metric, marking the best", () => {
    expect(parameterPoints(runs, "lr", "loss", "b")).toEqual([
      { x: 0.1, y: 1, best: false },
      { x: "high", y: 2, best: true },
      { x: "[1,2]", y: 3, best: false },
    ]);
  });

  it("gives nothing for an unknown parameter", () => {
    expect(parameterPoints(runs, "momentum", "loss", null)).toEqual([]);
  });
});
