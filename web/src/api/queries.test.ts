import { describe, expect, it } from "vitest";
import { apiUrl } from "./client";
import type { StepRange } from "../lib/scale";
import { comparisonSeriesOptions, groupsRequest, importanceRequest, seriesRequest } from "./queries";

describe("seriesRequest", () => {
  it.each<[string, StepRange, unknown[], string]>([
    [
      "the whole run",
      null,
      ["metrics", "series", "r1", "train/loss", "all"],
      "/api/v1/runs/r1/metrics/train%2Floss?downsample=minmax&max_points=1000",
    ],
    [
      "a zoomed step range",
      { min: 39_500, max: 40_250 },
      ["metrics", "series", "r1", "train/loss", [39_500, 40_250]],
      "/api/v1/runs/r1/metrics/train%2Floss?downsample=minmax&max_points=1000&min_step=39500&max_step=40250",
    ],
    [
      "a zoom starting at step 0",
      { min: 0, max: 9 },
      ["metrics", "series", "r1", "train/loss", [0, 9]],
      "/api/v1/runs/r1/metrics/train%2Floss?downsample=minmax&max_points=1000&min_step=0&max_step=9",
    ],
  ])("%s", (_, range, key, url) => {
    const r = seriesRequest("r1", "train/loss", range);
    expect(r.queryKey).toEqual(key);
    expect(apiUrl(r.path, r.params)).toBe(url);
  });
});

describe("comparisonSeriesOptions", () => {
  it("refreshes the whole run; a zoom loads once and keeps the previous data meanwhile", () => {
    const whole = comparisonSeriesOptions("r1", "loss", null);
    const zoomed = comparisonSeriesOptions("r1", "loss", { min: 1, max: 2 });
    expect([whole.refetchInterval, whole.placeholderData]).toEqual([5000, undefined]);
    expect(zoomed.refetchInterval).toBe(false);
    expect(zoomed.placeholderData?.({ points: [] })).toEqual({ points: [] });
  });
});

describe("groups and importance requests", () => {
  it("ask the project's endpoints with the filter only when there is one", () => {
    const g = groupsRequest({ project: "my proj", metric: "val/loss", by: "config.opt", filter: 'id = "a" or id = "b"' });
    expect(apiUrl(g.path, g.params)).toBe(
      "/api/v1/projects/my%20proj/groups?metric=val%2Floss&by=config.opt&filter=id+%3D+%22a%22+or+id+%3D+%22b%22&max_points=500",
    );
    const i = importanceRequest({ project: "p", metric: "acc", agg: "max", filter: "" });
    expect(apiUrl(i.path, i.params)).toBe("/api/v1/projects/p/importance?metric=acc&agg=max");
    expect(i.queryKey).toEqual(["importance", "p", "acc", "max", "", undefined, undefined]);
  });
  it("name chosen runs or a sweep by parameter, not by a filter of ids", () => {
    const g = groupsRequest({ project: "p", metric: "m", by: "tag", filter: "", runs: ["a", "b"] });
    expect(apiUrl(g.path, g.params)).toBe("/api/v1/projects/p/groups?metric=m&by=tag&max_points=500&runs=a%2Cb");
    const i = importanceRequest({ project: "p", metric: "m", agg: "min", filter: "", sweep: "s 1" });
    expect(apiUrl(i.path, i.params)).toBe("/api/v1/projects/p/importance?metric=m&agg=min&sweep=s+1");
  });
});
