import { useCallback, useMemo, useState } from "react";
import type { Band } from "../lib/groupCurves";
import type { XMode, YScale } from "../lib/scale";

/**
 * How a page draws its charts. Every chart of the page shares them; they last while the page is
 * shown (across its tabs) and are not kept beyond it.
 */
export interface ChartSettings {
  xMode: XMode;
  yScale: YScale;
  /** Smoothing of a single run's line, 0 (none) to 0.99. */
  smoothing: number;
  /** What the band around a group's mean spans. */
  band: Band;
}

const FIRST_SETTINGS: ChartSettings = { xMode: "step", yScale: "linear", smoothing: 0, band: "range" };

/** A page's chart settings and the change of some of them, handed down as one value. */
export interface ChartSettingsState {
  settings: ChartSettings;
  change: (c: Partial<ChartSettings>) => void;
}

export function useChartSettings(): ChartSettingsState {
  const [settings, setSettings] = useState(FIRST_SETTINGS);
  const change = useCallback((c: Partial<ChartSettings>) => setSettings((s) => ({ ...s, ...c })), []);
  return useMemo(() => ({ settings, change }), [settings, change]);
}
