import { describe, expect, it } from "vitest";
import { NotInReport, reportAnswer, type ReportData } from "./embedded";

describe("reportAnswer: importance", () => {
  const body = { metric: "loss", agg: "latest", runs: 3, params: [], reason: "too_few_runs" };
  const data: ReportData = { generated: "2026-12-16T00:00:00Z", runs: [], diff: null, diff_all: null, importance: { loss: body } };
  const ask = (query: string, d = data) => reportAnswer(d, "/projects/vision/importance", new URLSearchParams(query));

  it("answers the latest values' importance of a metric the report carries", () => {
    expect(ask("metric=loss")).toBe(body);
    expect(ask("metric=loss&agg=latest")).toBe(body);
  });

  it.each(["metric=acc", "metric=loss&agg=min", "metric=loss&filter=tag%3Dx"])("holds no answer for %s", (query) => {
    expect(() => ask(query)).toThrow(NotInReport);
  });

  it("holds none in a report without importance", () => {
    expect(() => ask("metric=loss", { ...data, importance: null })).toThrow(NotInReport);
  });
});
