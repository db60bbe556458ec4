import type { Band } from "../lib/grouping";
import type { XMode, YScale } from "../lib/scale";
import { Toggle } from "./ui/Toggle";

export function XModeToggle({ value, onChange }: { value: XMode; onChange: (v: XMode) => void }) {
  return (
    <Toggle
      label="X:"
      value={value}
      onChange={onChange}
      options={[
        { value: "step", label: "Step" },
        { value: "time", label: "Time" },
      ]}
    />
  );
}

export function YScaleToggle({ value, onChange }: { value: YScale; onChange: (v: YScale) => void }) {
  return (
    <Toggle
      label="Y:"
      value={value}
      onChange={onChange}
      options={[
        { value: "linear", label: "Linear" },
        { value: "log", label: "Log" },
      ]}
    />
  );
}

export function BandToggle({ value, onChange }: { value: Band; onChange: (v: Band) => void }) {
  return (
    <Toggle
      label="Band:"
      value={value}
      onChange={onChange}
      options={[
        { value: "range", label: "Min–max" },
        { value: "sd", label: "±1 SD" },
      ]}
    />
  );
}
