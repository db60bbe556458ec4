import type { ChartSettings, ChartSettingsState } from "../hooks/useChartSettings";
import { Toggle } from "./ui/Toggle";

type Choice = "band" | "xMode" | "yScale";

const CHOICES: { [K in Choice]: { label: string; options: { value: ChartSettings[K]; label: string }[] } } = {
  band: {
    label: "Band:",
    options: [
      { value: "range", label: "Min–max" },
      { value: "sd", label: "±1 SD" },
    ],
  },
  xMode: {
    label: "X:",
    options: [
      { value: "step", label: "Step" },
      { value: "time", label: "Time" },
    ],
  },
  yScale: {
    label: "Y:",
    options: [
      { value: "linear", label: "Linear" },
      { value: "log", label: "Log" },
    ],
  },
};

function ChoiceToggle<K extends Choice>({ state, name }: { state: ChartSettingsState; name: K }) {
  const { label, options } = CHOICES[name];
  const change = (v: ChartSettings[K]) => state.change({ [name]: v });
  return <Toggle label={label} value={state.settings[name]} onChange={change} options={options} />;
}

/**
 * The controls of a page's chart settings, in this order: the band of grouped charts (with `band`),
 * the x axis (unless `xMode` is false: grouped charts run over steps), the y scale, and the smoothing
 * of single-run charts (with `smoothing`).
 */
export function ChartToggles({
  state,
  band = false,
  xMode = true,
  smoothing = false,
}: {
  state: ChartSettingsState;
  band?: boolean;
  xMode?: boolean;
  smoothing?: boolean;
}) {
  return (
    <>
      {band && <ChoiceToggle state={state} name="band" />}
      {xMode && <ChoiceToggle state={state} name="xMode" />}
      <ChoiceToggle state={state} name="yScale" />
      {smoothing && <SmoothingSlider state={state} />}
    </>
  );
}

function SmoothingSlider({ state: { settings, change } }: { state: ChartSettingsState }) {
  return (
    <label className="flex items-center gap-2 text-xs">
      <span className="text-muted-foreground">Smoothing</span>
      <input
        type="range"
        min={0}
        max={0.99}
        step={0.01}
        value={settings.smoothing}
        onChange={(e) => change({ smoothing: Number(e.target.value) })}
        aria-label="Smoothing"
        className="w-24 accent-[var(--primary)]"
      />
      <span className="w-8 tabular-nums" data-testid="smoothing-value">
        {settings.smoothing.toFixed(2)}
      </span>
    </label>
  );
}
