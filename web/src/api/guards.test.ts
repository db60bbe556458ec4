import { describe, expect, it } from "vitest";
import { groupsAnswer, importanceAnswer } from "./guards";

const point = (step: number) => ({ step, mean: 1, median: 1, min: 0.5, max: 1.5, std: 0.25, n: 2 });

describe("groupsAnswer", () => {
  it("keeps whole groups and points, whatever the key's type", () => {
    const body = {
      metric: "loss",
      by: "config.optimizer",
      groups: [
        { key: "adam", runs: ["a", "b"], points: [point(0), point(10)] },
        { key: 0.001, runs: ["c"], points: [point(0)] },
        { key: null, runs: ["d"], points: [] },
      ],
    };
    expect(groupsAnswer(body)).toEqual(body);
  });

  it("drops what a page cannot draw", () => {
    const body = {
      metric: "loss",
      by: "tag",
      groups: [
        { key: "x", runs: ["a", 7, null], points: [point(0), { ...point(1), std: null }, { step: 2 }, "junk"] },
        { runs: ["no key"], points: [point(0)] },
        { key: "no lists", runs: null, points: null },
        "junk",
      ],
    };
    expect(groupsAnswer(body)).toEqual({
      metric: "loss",
      by: "tag",
      groups: [
        { key: "x", runs: ["a"], points: [point(0)] },
        { key: "no lists", runs: [], points: [] },
      ],
    });
  });

  it.each([null, [], "text", { groups: null }, { groups: {} }])("%j is no answer", (body) => {
    expect(groupsAnswer(body)).toBeNull();
  });
});

describe("importanceAnswer", () => {
  it("keeps the parameters in the server's order, an importance or correlation that is not a number as null", () => {
    const body = {
      metric: "val/loss",
      agg: "min",
      runs: 12,
      params: [
        { key: "config.lr", importance: 0.7, correlation: -0.9 },
        { key: "config.opt", importance: 0.2, correlation: null },
        { key: "config.no_model", importance: null, correlation: 0.1 },
        { importance: 0.1, correlation: 0.1 },
      ],
    };
    expect(importanceAnswer(body)).toEqual({
      metric: "val/loss",
      agg: "min",
      runs: 12,
      params: [
        { key: "config.lr", importance: 0.7, correlation: -0.9 },
        { key: "config.opt", importance: 0.2, correlation: null },
        { key: "config.no_model", importance: null, correlation: 0.1 },
      ],
      reason: undefined,
      message: undefined,
    });
  });

  it.each<[Record<string, unknown>, unknown, unknown]>([
    [{ reason: "too_few_runs" }, "too_few_runs", undefined],
    [{ reason: "no_metric" }, "no_metric", undefined],
    [{ reason: "something else" }, undefined, undefined],
    [{ message: "fewer than 5 runs have m" }, undefined, "fewer than 5 runs have m"],
  ])("carries the server's reason for giving no numbers: %j", (extra, reason, message) => {
    expect(importanceAnswer({ metric: "m", agg: "latest", runs: 3, params: [], ...extra })).toEqual({
      metric: "m",
      agg: "latest",
      runs: 3,
      params: [],
      reason,
      message,
    });
  });

  it.each([null, [], "text"])("%j is no answer", (body) => {
    expect(importanceAnswer(body)).toBeNull();
  });

  it("a body without parameters or a count has none", () => {
    expect(importanceAnswer({ metric: "m" })).toEqual({ metric: "m", agg: "", runs: 0, params: [], reason: undefined, message: undefined });
  });
});
