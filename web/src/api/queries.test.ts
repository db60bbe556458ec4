import { describe, expect, it } from "vitest";
import { apiUrl } from "./client";
import type { StepRange } from "../lib/scale";
import { comparisonSeriesOptions, seriesRequest } from "./queries";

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
