// Records as the server's JSON API sends them. The records of the store come from
// ./wire.gen.ts, printed from their C++ tables (see tools/wire-types): every member there is
// optional on purpose, since the pages must cope with whatever a local or cloud server
// answers, so readers check before they use a value. The interfaces below add the members a
// page cannot do without (which the guards in ./guards.ts check) and the API's own answers.
import type * as Wire from "./wire.gen";

export type JsonObject = Record<string, unknown>;
export type { Continuation, GitInfo, SystemInfo } from "./wire.gen";
export type EarlyStopping = Wire.EarlyStoppingConfig;

/** A project of the local store, or an app of the cloud. */
export interface ProjectEntry extends Wire.Project {
  slug: string;
  source?: string;
  team_slug?: string;
}

export interface Run extends Wire.Run {
  id: string;
  /** The values of the columns a run list asked for, keyed by each column's expression. */
  columns?: Record<string, unknown> | null;
}

/** One page of a project's runs and how many runs matched in all. */
export interface RunPage {
  runs: Run[];
  total: number;
}

/** Config keys and metric values of several runs side by side; each list has one entry per run. */
export interface RunDiff {
  runs: string[];
  config: { key: string; values: unknown[] }[];
  metrics: { name: string; latest: (number | null)[]; min: (number | null)[]; max: (number | null)[] }[];
}

/** One metric's statistics in a run's metrics summary; a value is null where the samples
 * include infinity or NaN, which JSON cannot carry. */
export interface MetricSummary extends Wire.MetricSummary {
  name: string;
  count: number;
  min_value: number | null;
  max_value: number | null;
  avg_value: number | null;
  last_value: number | null;
  first_step: number;
  last_step: number;
}

export interface ParameterSpec extends Wire.ParameterSpec {
  name: string;
}

export interface Sweep extends Wire.Sweep {
  id: string;
  search_space?: { parameters?: ParameterSpec[] | null } | null;
}

export interface MetricPoint extends Wire.MetricPoint {
  step: number;
  value: number;
}

export interface MetricSeries {
  metric?: string;
  name?: string;
  points?: MetricPoint[] | null;
}

/** How far the server has read a run's samples while it builds the run's metrics index. */
export interface IndexProgress {
  samples_read: number;
  samples_total: number;
}

/** The body of a 202 answer: the run's metrics are not readable yet. */
export interface IndexingBody {
  indexing: IndexProgress;
}

/** One step of a group's curve: its runs' values there, over the `n` runs whose series cover it. */
export interface GroupPoint {
  step: number;
  mean: number;
  median: number;
  min: number;
  max: number;
  std: number;
  n: number;
}

/** Runs sharing a value of the grouping key, and their curve on the common step grid. */
export interface RunGroup {
  /** The key's value (null for runs without it). */
  key: unknown;
  runs: string[];
  points: GroupPoint[];
}

/** The answer of a project's groups: one metric of the runs a filter selects, grouped by a key. */
export interface GroupsAnswer {
  metric: string;
  by: string;
  groups: RunGroup[];
}

/**
 * How much one config key mattered: its share of the model's gain (null where the server has no
 * model) and its signed rank correlation with the metric (null with too few runs or a constant side).
 */
export interface ParamImportance {
  key: string;
  importance: number | null;
  correlation: number | null;
}

/** Why an importance answer has no numbers. */
export type ImportanceShortfall = "no_metric" | "too_few_runs";

/** The answer of a project's parameter importance; `params` is empty when `reason` (or a `message`) says why. */
export interface ImportanceAnswer {
  metric: string;
  agg: string;
  runs: number;
  params: ParamImportance[];
  reason?: ImportanceShortfall;
  message?: string;
}
