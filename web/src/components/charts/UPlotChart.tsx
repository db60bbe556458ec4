import { useEffect, useRef } from "react";
import uPlot from "uplot";

/**
 * Hosts one uPlot canvas chart. A new `options` object rebuilds the chart; new `data` alone is
 * handed to the existing chart. The width follows the container; the height is fixed.
 */
export function UPlotChart({
  options,
  data,
  height,
  testId,
  redrawOn,
  rescaleOn,
}: {
  options: Omit<uPlot.Options, "width" | "height">;
  data: uPlot.AlignedData;
  height: number;
  testId?: string;
  /** Anything drawn by hooks from outside the data (markers); a new value redraws the chart. */
  redrawOn?: unknown;
  /** Anything the x scale's range reads from outside the data (the zoom); a new value ranges it again. */
  rescaleOn?: unknown;
}) {
  const box = useRef<HTMLDivElement>(null);
  const chart = useRef<uPlot | null>(null);
  const dataRef = useRef(data);
  dataRef.current = data;

  useEffect(() => {
    const el = box.current!;
    const width = Math.max(el.clientWidth, 200);
    const started = performance.now();
    let measured = false;
    const opts: uPlot.Options = {
      ...options,
      width,
      height,
      hooks: {
        ...options.hooks,
        draw: [
          ...(options.hooks?.draw ?? []),
          () => {
            // Time from building the chart to its first complete drawing, for performance checks.
            if (measured) return;
            measured = true;
            performance.measure("ovk-chart-draw", { start: started, end: performance.now() });
          },
        ],
      },
    };
    const u = new uPlot(opts, dataRef.current, el);
    chart.current = u;
    const ro = new ResizeObserver(() => {
      const w = Math.max(el.clientWidth, 200);
      if (w !== u.width) u.setSize({ width: w, height });
    });
    ro.observe(el);
    return () => {
      ro.disconnect();
      u.destroy();
      chart.current = null;
    };
  }, [options, height]);

  useEffect(() => {
    const u = chart.current;
    if (u && u.data !== data) u.setData(data);
  }, [data]);

  useEffect(() => {
    chart.current?.redraw(false);
  }, [redrawOn]);

  useEffect(() => {
    const u = chart.current;
    // The scale's range function replaces these bounds with the ones it reads.
    if (u) u.setScale("x", { min: u.scales.x.min!, max: u.scales.x.max! });
  }, [rescaleOn]);

  return <div ref={box} data-testid={testId} className="w-full overflow-hidden" style={{ height }} />;
}

/** Width of the y axis from its longest label, so long labels are not cut. */
export function axisSize(u: uPlot, values: string[] | null): number {
  const longest = (values ?? []).reduce((m, v) => Math.max(m, String(v).length), 0);
  void u;
  return Math.max(40, longest * 7 + 18);
}

export interface TooltipRow {
  color?: string;
  label?: string;
  value: string;
}

export interface TooltipContent {
  header: string;
  rows: TooltipRow[];
}

/**
 * A tooltip that follows the cursor inside the plot. `content` gives what to show for the hovered
 * data index, or null to hide it. Built from DOM nodes (text is never parsed as HTML).
 */
export function tooltipPlugin(content: (u: uPlot, idx: number) => TooltipContent | null): uPlot.Plugin {
  let tip: HTMLDivElement;
  const hide = () => {
    tip.style.display = "none";
  };
  return {
    hooks: {
      init: (u) => {
        tip = document.createElement("div");
        tip.setAttribute("role", "tooltip");
        tip.className =
          "pointer-events-none absolute z-10 rounded-md border bg-card px-2.5 py-1.5 text-xs shadow-md whitespace-nowrap";
        tip.style.display = "none";
        u.over.appendChild(tip);
        u.over.addEventListener("mouseleave", hide);
      },
      setCursor: (u) => {
        const { idx, left, top } = u.cursor;
        if (idx == null || left == null || left < 0 || top == null) return hide();
        const c = content(u, idx);
        if (!c) return hide();
        const header = document.createElement("div");
        header.className = "mb-1 font-medium";
        header.textContent = c.header;
        const nodes: Node[] = [header];
        for (const r of c.rows) {
          const line = document.createElement("div");
          line.className = "flex items-center gap-1.5";
          if (r.color) {
            const dot = document.createElement("span");
            dot.className = "inline-block size-2 shrink-0 rounded-full";
            dot.style.background = r.color;
            line.appendChild(dot);
          }
          if (r.label !== undefined) {
            // The name is cut to 120 pixels; its colon stays visible after it.
            const named = document.createElement("span");
            named.className = "inline-flex min-w-0 text-muted-foreground";
            const name = document.createElement("span");
            name.className = "inline-block max-w-[120px] truncate";
            name.textContent = r.label;
            named.append(name, ":");
            line.appendChild(named);
          }
          const val = document.createElement("span");
          val.className = "font-medium tabular-nums";
          val.textContent = r.value;
          line.appendChild(val);
          nodes.push(line);
        }
        tip.replaceChildren(...nodes);
        tip.style.display = "block";
        // Keep the box inside the plot: flip to the left of the cursor near the right edge.
        const w = tip.offsetWidth;
        const h = tip.offsetHeight;
        const plotW = u.over.clientWidth;
        const plotH = u.over.clientHeight;
        const x = left + 12 + w > plotW ? Math.max(0, left - 12 - w) : left + 12;
        const y = Math.min(Math.max(0, top - h / 2), Math.max(0, plotH - h));
        tip.style.transform = `translate(${x}px, ${y}px)`;
        tip.style.left = "0";
        tip.style.top = "0";
      },
    },
  };
}
