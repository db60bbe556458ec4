// Records as the server's JSON API sends them. Every field is optional on purpose: the pages must
// cope with whatever a local or cloud server answers, so readers check before they use a value.

export type JsonObject = Record<string, unknown>;

export interface ProjectEntry {
  slug: string;
  name?: string;
  run_count?: number;
  last_updated?: string;
  source?: string;
  team_slug?: string;
}

export interface GitInfo {
  commit?: string;
  branch?: string;
  remote?: string;
  dirty?: boolean;
  message?: string;
}

export interface SystemInfo {
  hostname?: string;
  os?: string;
  python_version?: string;
  gpu_info?: string[] | null;
  cpu_count?: number;
  memory_gb?: number;
}

export interface Run {
  id: string;
  project?: string;
  name?: string;
  description?: string;
  status?: string;
  tags?: string[] | null;
  git_info?: GitInfo | null;
  system_info?: SystemInfo | null;
  config?: JsonObject | null;
  started_at?: string;
  ended_at?: string;
  duration_seconds?: number | null;
  latest_metrics?: Record<string, number> | null;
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

/** One metric's statistics in a run's metrics summary. */
export interface MetricSummary {
  name: string;
  count: number;
  /** null where the values include infinity or NaN, which JSON cannot carry */
  min_value: number | null;
  max_value: number | null;
  avg_value: number | null;
  last_value: number | null;
  first_step: number;
  last_step: number;
}

export interface Continuation {
  id?: string;
  run_id?: string;
  step?: number;
  timestamp?: string;
  config_before?: JsonObject | null;
  config_after?: JsonObject | null;
  note?: string | null;
  git_info?: GitInfo | null;
  system_info?: SystemInfo | null;
}

export interface ParameterSpec {
  name: string;
  type?: string;
  min?: number;
  max?: number;
  values?: unknown[] | null;
}

export interface EarlyStopping {
  method?: string;
  min_steps?: number;
  warmup?: number;
}

export interface Sweep {
  id: string;
  name?: string;
  status?: string;
  method?: string;
  metric_name?: string;
  metric_goal?: string;
  search_space?: { parameters?: ParameterSpec[] | null } | null;
  config?: JsonObject | null;
  max_runs?: number | null;
  early_stopping?: EarlyStopping | null;
  best_run_id?: string | null;
  best_value?: number | null;
  run_count?: number;
  started_at?: string;
  ended_at?: string | null;
}

export interface MetricPoint {
  step: number;
  value: number;
  time?: string;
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
