import { useCallback, useRef, useState, type ReactNode } from "react";
import type uPlot from "uplot";
import type { StepRange } from "../../lib/scale";
import { Button } from "../ui/Button";

/** A chart's zoom: the x range in view and the steps loaded for it. */
export interface Zoom {
  x: [number, number];
  steps: NonNullable<StepRange>;
}

/**
 * The chart's zoom, null for the whole run; forgotten when `scope` (the metric, the x mode) changes.
 * The setter never changes, so a chart built once can keep it.
 */
export function useZoom(scope: string): [Zoom | null, (z: Zoom | null) => void] {
  const [state, setState] = useState<{ scope: string; zoom: Zoom } | null>(null);
  const current = useRef(scope);
  current.current = scope;
  const set = useCallback((z: Zoom | null) => setState(z && { scope: current.current, zoom: z }), []);
  return [state?.scope === scope ? state.zoom : null, set];
}

/** Cursor of a zoomable chart: a drag across x selects a range (at least 5 pixels wide); no y line. */
export const zoomCursor: uPlot.Cursor = {
  y: false,
  drag: { x: true, y: false, setScale: false, dist: 5 },
  points: { show: false },
};

/**
 * The chart sets its own x scale from the zoom, so uPlot only reports the selection: a finished
 * drag zooms onto the x range under it, loading the steps `stepsOf` gives for it (none: no zoom);
 * a double click returns to the whole run.
 */
export function zoomPlugin(stepsOf: (lo: number, hi: number) => StepRange, setZoom: (z: Zoom | null) => void): uPlot.Plugin {
  return {
    hooks: {
      init: (u) => u.over.addEventListener("dblclick", () => setZoom(null)),
      setSelect: (u) => {
        const { left, width } = u.select;
        if (width <= 0) return;
        u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
        const x: [number, number] = [u.posToVal(left, "x"), u.posToVal(left + width, "x")];
        const steps = stepsOf(...x);
        if (steps) setZoom({ x, steps });
      },
    },
  };
}

/** Holds a chart; while it is zoomed, a button over its corner returns it to the whole run. */
export function ZoomFrame({ zoom, setZoom, children }: { zoom: Zoom | null; setZoom: (z: null) => void; children: ReactNode }) {
  return (
    <div className="relative">
      {zoom && (
        <Button variant="outline" size="sm" className="absolute top-1 right-1 z-10 h-7" onClick={() => setZoom(null)}>
          Reset zoom
        </Button>
      )}
      {children}
    </div>
  );
}
