import { useEffect, useRef, useState, type PointerEvent } from "react";
import { formatConfigValue, formatSignificant } from "../../lib/format";
import { brushOf, passesBrushes, position, type Axis, type Brush } from "../../lib/parallel";
import { logTicks, niceTicks } from "../../lib/ticks";

/** One run's line: its value on each axis, in the axes' order. */
export interface ParallelLine {
  id: string;
  name: string;
  values: unknown[];
}

const MARGIN = { top: 34, bottom: 16, left: 84, right: 64 };
/** Longest tick label, in characters; a longer one is cut short (the whole text shows on hover). */
const TICK_CHARS = 12;
const HIT = 28;
/** A drag shorter than this (in pixels) is a click, which clears the axis's brush. */
const CLICK = 4;

// The metric's colours, low to high: blue, violet, rose, amber, each readable on the light and the
// dark background.
const STOPS: [number, number, number][] = [
  [59, 130, 246],
  [168, 85, 247],
  [244, 63, 94],
  [245, 158, 11],
];

/** The colour of a position 0..1 along the metric's scale. */
export function scaleColor(t: number): string {
  const x = Math.min(1, Math.max(0, t)) * (STOPS.length - 1);
  const i = Math.min(STOPS.length - 2, Math.floor(x));
  const f = x - i;
  const [r, g, b] = STOPS[i].map((c, k) => Math.round(c + f * (STOPS[i + 1][k] - c)));
  return `rgb(${r}, ${g}, ${b})`;
}

const GRADIENT = STOPS.map((_, i) => scaleColor(i / (STOPS.length - 1)));

function useWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = ref.current!;
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    setWidth(el.clientWidth);
    return () => ro.disconnect();
  }, []);
  return [ref, width] as const;
}

/** `s` cut to `n` characters, the cut marked with an ellipsis. */
function shorten(s: string, n: number): string {
  return s.length <= n ? s : `${s.slice(0, Math.max(1, n - 1))}…`;
}

/** Ticks of an axis as positions 0..1 with their labels. */
function axisTicks(axis: Axis, room: number): { p: number; label: string }[] {
  const label = (v: number) => formatSignificant(v, 3);
  if (axis.kind === "categorical") return axis.categories.map((c) => ({ p: position(axis, c)!, label: formatConfigValue(c, 4) }));
  const values = axis.lo === axis.hi ? [axis.lo] : axis.kind === "log" ? logTicks(axis.lo, axis.hi, label, room) : niceTicks(axis.lo, axis.hi, label, room);
  return values.map((v) => ({ p: position(axis, v)!, label: label(v) })).filter((t) => t.p !== null && t.p >= -1e-9 && t.p <= 1 + 1e-9);
}

/** The stretches of an axis a brush covers, as position ranges (one per brushed label on a categorical axis). */
function brushSpans(axis: Axis, brush: Brush): [number, number][] {
  if ("values" in brush) {
    const half = 0.5 / Math.max(1, axis.categories.length);
    return brush.values.flatMap((v) => {
      const p = position(axis, v);
      return p === null ? [] : [[p - half, p + half] as [number, number]];
    });
  }
  const clamp = (p: number | null, end: number) => (p === null ? end : Math.min(1, Math.max(0, p)));
  return [[clamp(position(axis, brush.lo), 0), clamp(position(axis, brush.hi), 1)]];
}

/**
 * Runs as lines across one vertical axis per key, the last axis the metric that colours them. A drag
 * along an axis brushes it (a click clears its brush); lines outside any brush fade.
 */
export function ParallelCoordinates({
  axes,
  lines,
  brushes,
  onBrushes,
  height = 380,
}: {
  axes: Axis[];
  lines: ParallelLine[];
  brushes: Record<string, Brush>;
  onBrushes: (b: Record<string, Brush>) => void;
  height?: number;
}) {
  const [box, width] = useWidth();
  const [drag, setDrag] = useState<{ axis: number; from: number; to: number; y0: number } | null>(null);
  const plotH = height - MARGIN.top - MARGIN.bottom;
  const span = Math.max(1, width - MARGIN.left - MARGIN.right);
  const xOf = (i: number) => MARGIN.left + (axes.length === 1 ? span / 2 : (i * span) / (axes.length - 1));
  const yOf = (p: number) => MARGIN.top + (1 - p) * plotH;
  const pOf = (e: PointerEvent<SVGRectElement>) => {
    const top = e.currentTarget.ownerSVGElement!.getBoundingClientRect().top;
    return 1 - (e.clientY - top - MARGIN.top) / plotH;
  };
  const metric = axes[axes.length - 1];
  // An axis's name fits in the space between axes (about 6.5 pixels a character at 11 px).
  const labelChars = Math.max(4, Math.floor((axes.length > 1 ? span / (axes.length - 1) : span) / 6.5) - 1);

  const selected = (l: ParallelLine) => passesBrushes(axes, brushes, l.values);
  const pathOf = (l: ParallelLine) => {
    let d = "";
    let pen = "M";
    axes.forEach((a, i) => {
      const p = position(a, l.values[i]);
      if (p === null) {
        pen = "M";
        return;
      }
      d += `${pen}${xOf(i).toFixed(1)},${yOf(p).toFixed(1)}`;
      pen = "L";
    });
    return d;
  };
  const ordered = [...lines].sort((a, b) => Number(selected(a)) - Number(selected(b)));

  const finish = (e: PointerEvent<SVGRectElement>) => {
    if (!drag) return;
    const axis = axes[drag.axis];
    setDrag(null);
    if (axis.operand === null) return;
    const next = { ...brushes };
    const brush = Math.abs(e.clientY - drag.y0) < CLICK ? null : brushOf(axis, drag.from, drag.to);
    if (brush) next[axis.operand] = brush;
    else delete next[axis.operand];
    onBrushes(next);
  };

  return (
    <div ref={box} className="w-full" data-testid="parallel-coordinates">
      {width > 0 && (
        <svg width={width} height={height} className="block touch-none select-none" role="img" aria-label="Parallel coordinates">
          <g fill="none" strokeWidth={1.5}>
            {ordered.map((l) => {
              const on = selected(l);
              const p = position(metric, l.values[axes.length - 1]);
              return (
                <path
                  key={l.id}
                  d={pathOf(l)}
                  stroke={on && p !== null ? scaleColor(p) : "var(--muted-foreground)"}
                  strokeOpacity={on ? (p !== null ? 0.85 : 0.5) : 0.15}
                  data-selected={on}
                >
                  <title>{l.name}</title>
                </path>
              );
            })}
          </g>
          {axes.map((a, i) => {
            const x = xOf(i);
            const brush = a.operand !== null ? brushes[a.operand] : undefined;
            const live = drag?.axis === i ? ([Math.min(drag.from, drag.to), Math.max(drag.from, drag.to)] as [number, number]) : null;
            return (
              <g key={`${i}\n${a.label}`} data-testid="parallel-axis" data-kind={a.kind}>
                <line x1={x} x2={x} y1={MARGIN.top} y2={MARGIN.top + plotH} stroke="var(--foreground)" strokeOpacity={0.5} />
                {axisTicks(a, Math.max(2, Math.floor(plotH / 40))).map((t) => (
                  <g key={t.label}>
                    <line x1={x - 4} x2={x} y1={yOf(t.p)} y2={yOf(t.p)} stroke="var(--foreground)" strokeOpacity={0.5} />
                    <text x={x - 6} y={yOf(t.p)} dy="0.32em" textAnchor="end" fontSize={10} fill="var(--chart-text)" style={{ paintOrder: "stroke" }} stroke="var(--card)" strokeWidth={3}>
                      {shorten(t.label, TICK_CHARS)}
                      {t.label.length > TICK_CHARS && <title>{t.label}</title>}
                    </text>
                  </g>
                ))}
                <text x={x} y={MARGIN.top - 18} textAnchor="middle" fontSize={11} fontWeight={600} fill="var(--foreground)">
                  {shorten(a.label, labelChars)}
                  <title>{a.label}</title>
                </text>
                {a.kind === "log" && (
                  <text x={x} y={MARGIN.top - 6} textAnchor="middle" fontSize={9} fill="var(--chart-text)">
                    log
                  </text>
                )}
                {(live ? [live] : brush ? brushSpans(a, brush) : []).map(([lo, hi], k) => (
                  <rect
                    key={k}
                    x={x - 8}
                    width={16}
                    y={yOf(Math.min(1, hi))}
                    height={Math.max(2, (Math.min(1, hi) - Math.max(0, lo)) * plotH)}
                    fill="var(--primary)"
                    fillOpacity={0.25}
                    stroke="var(--primary)"
                    data-testid="parallel-brush"
                  />
                ))}
                {a.operand !== null && (
                  <rect
                    x={x - HIT / 2}
                    width={HIT}
                    y={MARGIN.top - 4}
                    height={plotH + 8}
                    fill="transparent"
                    className="cursor-ns-resize"
                    data-testid="parallel-hit"
                    onPointerDown={(e) => {
                      e.currentTarget.setPointerCapture(e.pointerId);
                      const p = pOf(e);
                      setDrag({ axis: i, from: p, to: p, y0: e.clientY });
                    }}
                    onPointerMove={(e) => drag?.axis === i && setDrag({ ...drag, to: pOf(e) })}
                    onPointerUp={finish}
                  >
                    <title>Drag to select a range of {a.label}; click to clear</title>
                  </rect>
                )}
              </g>
            );
          })}
        </svg>
      )}
      <ColorLegend axis={metric} />
    </div>
  );
}

/** The metric's colour scale from its lowest to its highest value. */
function ColorLegend({ axis }: { axis: Axis | undefined }) {
  if (!axis || axis.kind === "categorical") return null;
  return (
    <div className="mt-2 flex items-center justify-center gap-2 text-xs text-muted-foreground" data-testid="parallel-legend">
      <span className="tabular-nums">{formatSignificant(axis.lo, 4)}</span>
      <span className="h-2.5 w-40 rounded-sm" style={{ background: `linear-gradient(to right, ${GRADIENT.join(", ")})` }} aria-hidden />
      <span className="tabular-nums">{formatSignificant(axis.hi, 4)}</span>
      <span className="font-medium text-foreground">{axis.label}</span>
    </div>
  );
}
