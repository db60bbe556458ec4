import { describe, expect, it } from "vitest";
import type { Run } from "../api/types";
import { parameterPoints } from "./sweepRuns";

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
